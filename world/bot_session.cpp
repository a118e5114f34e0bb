/*
 * Two flags at file scope govern the event pump. g_inTick keeps a tick from starting inside
 * another tick, and g_pumpStopped blocks every tick after a disconnect until a later login
 * succeeds. LoginBot prepares the SDK and the aw state, PumpTick drives SdkWait, and
 * WorldDisconnected and ShutDownBot end the program.
 */
#include "world/bot_session.h"

#include "common/numbers.h"
#include "common/ui.h"

namespace tally {
namespace {

bool g_inTick = false;
bool g_pumpStopped = false;

// The destructor clears g_inTick even when an event handler throws out of SdkWait, so one
// exception cannot block every later tick; the copy operations are deleted so that only one guard
// resets the flag.
class TickGuard {
  public:
    TickGuard() { g_inTick = true; }
    ~TickGuard() { g_inTick = false; }
    TickGuard(const TickGuard&) = delete;
    TickGuard& operator=(const TickGuard&) = delete;
};

}  // namespace

bool LoginBot(Sdk& aw, std::string_view citizenText, const std::string& privilegePassword,
              const std::string& botName, const std::string& worldName,
              std::string_view avatarTypeText, AwState& state) {
    aw.SdkInit(kSdkBuild);
    state.BotName = botName;
    state.WorldName = worldName;
    // If TextToInt32 throws, SdkInit has already run and BotName and WorldName are already stored
    // in state.
    int32_t citizen = TextToInt32(citizenText);
    int32_t avatarType = TextToInt32(avatarTypeText);

    int32_t reason =
        aw.SdkLoginEnter(citizen, privilegePassword, botName, kApplicationName, worldName,
                         state.StartX, state.StartY, state.StartZ, state.StartYaw, avatarType);
    // A refusal with reason 43 shows the prefix, then botName and ":", then a carriage return,
    // then state.LastReason as ReasonText left it.
    if (reason != 0) {
        ReasonText(reason, state);
        ErrorBox(kLoginErrorPrefix + botName + kLoginErrorNameEnd + kBoxLineBreak +
                 state.LastReason);
        return false;
    }
    aw.SdkPostLogin();
    // The flag is cleared only here, after a successful login; a refused login leaves it
    // unchanged.
    g_pumpStopped = false;
    return true;
}

void PumpTick(Sdk& aw) {
    // A nested or stopped tick returns without calling SdkWait.
    if (g_inTick || g_pumpStopped)
        return;
    TickGuard guard;
    // The guard lives until SdkWait returns, so every handler raised inside this call sees
    // g_inTick set.
    aw.SdkWait(kPumpWaitMilliseconds);
}

bool PumpStopped() {
    return g_pumpStopped;
}

void WorldDisconnected(Sdk& aw, AwState& state) {
    // Before the box: its nested event loop keeps the timer firing, and the world is gone.
    g_pumpStopped = true;
    ReasonText(aw.DisconnectReason(), state);
    ErrorBox(state.BotName + kDisconnectedFromWorld + state.WorldName + kDisconnectReasonIntro +
             kBoxLineBreak + state.LastReason);
    EndProgramNow(kEndExitCode);
}

void ShutDownBot(Sdk& aw) {
    aw.SdkDestroy();
    aw.SdkTerm();
    EndProgramNow(kEndExitCode);
}

}  // namespace tally
