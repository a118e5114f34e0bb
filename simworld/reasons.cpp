/*
 * Turns a reason code from reasons.h into the fixed English words shown for it.
 */
#include "simworld/reasons.h"

namespace tally::sim {

// A switch over the code; a new string is built on each call.
std::string ReasonWords(int32_t code) {
    switch (code) {
        case kReasonSuccess:
            return "Success";
        case kReasonNoSuchCitizen:
            return "No such citizen";
        case kReasonWorldNotRunning:
            return "World not running";
        case kReasonInvalidPrivilegePassword:
            return "Invalid privilege password";
        case kReasonNameAlreadyUsed:
            return "Name already used";
        case kReasonNameInvalidCharacter:
            return "Name contains invalid character";
        case kReasonNameTooLong:
            return "Name too long";
        case kReasonNameTooShort:
            return "Name too short";
        case kReasonTimeout:
            return "Timeout";
        case kReasonNoUniverse:
            return "Unable to contact universe";
        case kReasonMessageTooLong:
            return "Message too long";
        case kReasonNotInitialized:
            return "Not initialized";
        case kReasonOutBufferFull:
            return "Out buffer full";
        case kReasonInvalidAttribute:
            return "Invalid attribute";
        case kReasonProtocolError:
            return "Protocol error";
        case kReasonEjected:
            return "Ejected";
        case kReasonConnectionLost:
            return "Connection lost";
        // Any code without a case above, negative numbers and codes a world sends in a bye
        // included, gets this text.
        default:
            return "Undefined error";
    }
}

}  // namespace tally::sim
