/*
 * The reason codes are named here, and kReasonTable pairs each code the operator can see with its
 * text. The table is kept in strictly rising code order, and a compile-time check rejects any edit
 * that breaks that order. Codes missing from the table, such as 2 or 5, have no text entry.
 */
#pragma once
// The reason codes of the world's SDK: the ones the program tells apart by name, and the text
// the operator reads for every code that has one. The only place that spells a reason number;
// the SDK adapter and the simulated universe use these names.

#include <array>
#include <cstddef>
#include <cstdint>

namespace tally {

// LoginBot treats any code other than 0 from SdkLoginEnter as a refusal.
inline constexpr int32_t kReasonSuccess = 0;
// Each named constant below also appears as a code in kReasonTable, so its text comes from that
// table.
inline constexpr int32_t kReasonNoSuchCitizen = 3;
inline constexpr int32_t kReasonWorldNotRunning = 27;
inline constexpr int32_t kReasonInvalidPrivilegePassword = 43;
inline constexpr int32_t kReasonNameAlreadyUsed = 107;
inline constexpr int32_t kReasonNameInvalidCharacter = 108;
inline constexpr int32_t kReasonNameTooLong = 112;
inline constexpr int32_t kReasonNameTooShort = 113;
inline constexpr int32_t kReasonTimeout = 402;
inline constexpr int32_t kReasonNoUniverse = 404;
inline constexpr int32_t kReasonMessageTooLong = 426;
inline constexpr int32_t kReasonNotInitialized = 444;
inline constexpr int32_t kReasonOutBufferFull = 446;
inline constexpr int32_t kReasonInvalidAttribute = 448;
inline constexpr int32_t kReasonProtocolError = 463;
inline constexpr int32_t kReasonQueryInProgress = 464;
inline constexpr int32_t kReasonEjected = 466;
inline constexpr int32_t kReasonConnectionLost = 471;

// text points at a string literal that lasts for the whole program, so an entry owns nothing.
struct ReasonEntry {
    int32_t code;
    const char* text;
};

// The reason codes that the operator may see, in ascending order. The texts are shown as they
// stand, spelling included.
inline constexpr auto kReasonTable = std::to_array<ReasonEntry>({
    {kReasonSuccess, "Success"},
    {1, "Citizenship expired"},
    {kReasonNoSuchCitizen, "No such citizen"},
    {4, "Bad message length"},
    {13, "Invalid password"},
    {17, "Server out of memory"},
    {kReasonWorldNotRunning, "World not running"},
    {31, "Not logged in"},
    {32, "Unauthorized"},
    {42, "No such acting citizen"},
    {kReasonInvalidPrivilegePassword, "Invalid privilege password"},
    {58, "Must upgrade"},
    {59, "Bot limit exceeded"},
    {66, "No such ejection"},
    {67, "No such session"},
    {77, "Citizenship disabled"},
    {kReasonNameAlreadyUsed, "Name already used"},
    {kReasonNameInvalidCharacter, "Name contains invalid character"},
    {109, "Name contains invlalid blank"},
    {111, "Name ends with blank"},
    {kReasonNameTooLong, "Name too long"},
    {kReasonNameTooShort, "Name too short"},
    {114, "Name unused"},
    {115, "Password too long"},
    {116, "Password too short"},
    {117, "Password is wrong"},
    {128, "Privilege password is too short"},
    {204, "Could not find old element"},
    {211, "Can't change owner"},
    {216, "Can't build here"},
    {232, "Not allowed"},
    {300, "Encroachment"},
    {301, "No such object"},
    {302, "Not delete owner"},
    {303, "Too many bytes"},
    {306, "Unregistered object"},
    {308, "Element already exists"},
    {310, "No build rights"},
    {311, "Out of bounds"},
    {313, "Restricted object"},
    {314, "Restricted area"},
    {400, "Out of memory"},
    {401, "Not yet"},
    {kReasonTimeout, "Timeout"},
    {403, "Null pointer"},
    {kReasonNoUniverse, "Unable to contact universe"},
    {405, "Unable to contact world"},
    {406, "Invalid world name"},
    {415, "Send failed"},
    {416, "Receive failed"},
    {421, "Stream empty"},
    {422, "Stream message too long"},
    {423, "World name too long"},
    {kReasonMessageTooLong, "Message too long"},
    {429, "Unable to connect"},
    {439, "No Internet connection"},
    {442, "Unable to initialize network"},
    {443, "Incorrect message length"},
    {kReasonNotInitialized, "Not initialized"},
    {445, "No instance"},
    {kReasonOutBufferFull, "Out buffer full"},
    {447, "Invalid callback"},
    {kReasonInvalidAttribute, "Invalid attribute"},
    {449, "Type mismatch"},
    {450, "String too long"},
    {451, "Read only"},
    {453, "Invalid instance"},
    {454, "Version mismatch"},
    {461, "In buffer full"},
    {kReasonProtocolError, "Protocol error"},
    {kReasonQueryInProgress, "Query in progress"},
    {kReasonEjected, "Ejected"},
    {467, "Not welcome"},
    {kReasonConnectionLost, "Connection lost"},
    {474, "Not available"},
});

// The test is strict, so a duplicate code also fails. For example, if {13, ...} were placed before
// {4, ...}, then 13 >= 4 gives false. A table with zero or one entry counts as ascending.
constexpr bool ReasonTableAscending() {
    for (size_t i = 1; i < kReasonTable.size(); ++i)
        if (kReasonTable[i - 1].code >= kReasonTable[i].code)
            return false;
    return true;
}
// A misordered table fails the build, not the search at run time.
static_assert(ReasonTableAscending(), "the reason table is searched by halves");

}  // namespace tally
