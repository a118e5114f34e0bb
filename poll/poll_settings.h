#pragma once
// How a poll runs, beyond its question and choices: when it closes, whether it has closed,
// whether the running tally is hidden until then, and whether a voter may change their vote.
// Kept in the voting file's [Poll] section, written before [Results] so that votes stay appends;
// a file without the section is an open poll with none of these, exactly as before it existed,
// and a reader that knows nothing of the section still reads the file's choices and votes.
//
// Every change goes to the file first, in one atomic durable write; only then does the poll
// record change, so a failed write leaves file and record as they were.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/result.h"
#include "poll/poll_state.h"

namespace tally {

class IniFiles;

inline constexpr std::string_view kSectionPoll = "Poll";
inline constexpr std::string_view kKeyCloses = "Closes";
inline constexpr std::string_view kKeyClosed = "Closed";
inline constexpr std::string_view kKeyHideResults = "HideResults";
inline constexpr std::string_view kKeyAllowChange = "AllowChange";
inline constexpr std::string_view kKeyFrozen = "Frozen";
inline constexpr std::string_view kKeyAnnounced = "Announced";
// Announced's value while the final results wait to be said.
inline constexpr std::string_view kSwitchOff = "0";
// The value of a switch that is on; the key is left out of the file when it is off.
inline constexpr std::string_view kSwitchOn = "1";

// A closing time as the file and the windows take it: ISO-8601 date and time with "Z" or an
// offset from UTC, "2026-12-24T18:00:00Z", "2026-12-24T19:00+01:00"; seconds and a fraction of
// them optional. Seconds since 1970-01-01T00:00:00Z, or nullopt for any other text and for a
// time whose UTC form falls outside the years 1970 to 9999 (it could not be written back).
std::optional<int64_t> ParseClosingTime(std::string_view text);
// 1970-01-01T00:00:00Z and 9999-12-31T23:59:59Z: the closing times the file can hold.
inline constexpr int64_t kEarliestClosingTime = 0;
inline constexpr int64_t kLatestClosingTime = 253402300799;
bool ClosingTimeInRange(int64_t secondsUtc);
// The form written to the file: "2026-12-24T18:00:00Z".
std::string ClosingTimeText(int64_t secondsUtc);

// The [Poll] section's keys for these settings, in the order written: only the keys whose
// value differs from a file without the section.
std::vector<std::pair<std::string, std::string>> PollSection(const PollSettings& settings);

// The operator's notice of a closing time in the file that does not parse (it is ignored).
inline constexpr std::string_view kBadClosingTimePrefix = "The closing time \"";
inline constexpr std::string_view kBadClosingTimeMiddle = "\" in the voting file ";
inline constexpr std::string_view kBadClosingTimeSuffix =
    " is not a date and time such as 2026-12-24T18:00:00Z.  The poll has no closing time until "
    "one is set.";

// Reads the [Poll] section of the voting file at path into poll.settings (and the freeze into
// poll.frozen). Returns the notice for the operator when the closing time does not parse (it is
// then ignored), else none.
Notice LoadPollSettings(IniFiles& ini, PollState& poll, const std::string& path);

// Writes settings as the [Poll] section of poll.resultsFile, then takes them into the record.
// A file without the section that would get an empty one is left as it is.
void SavePollSettings(IniFiles& ini, PollState& poll, const PollSettings& settings);

// True when the poll is open and its closing time has come.
bool ClosingDue(const PollState& poll, int64_t nowUtc);
// Closed=1 written, with Announced=0 until MarkAnnounced; the closing time stays, to show when
// it closed.
void ClosePoll(IniFiles& ini, PollState& poll);
// The final results have been said: Announced=0 goes from the file.
void MarkAnnounced(IniFiles& ini, PollState& poll);
// Closed and Closes both cleared: the poll is open with no closing time.
void ReopenPoll(IniFiles& ini, PollState& poll);

// The choices' texts as the choices editor numbers them: the number, this separator, the
// wording ("2: Blue").
inline constexpr std::string_view kChoiceNumberSeparator = ": ";
std::string NumberedChoice(int number, std::string_view wording);
// The wording of a numbered choice: its text from the second character after its first colon
// on; for a text without a colon, from its second character on.
std::string ChoiceWording(std::string_view choice);
// The choices after removing choice `number` (1-based) as the editor's Remove does: every later
// choice moves up one place and takes the number of that place.
std::vector<std::string> ChoicesWithout(const PollState& poll, int number);

// The [Choices] keys for question and choices (1..n; [0] unused): "Question", then
// Choice1..Choicen.
std::vector<std::pair<std::string, std::string>> ChoicesSection(
    const std::string& question, const std::vector<std::string>& choices);

// The all-or-nothing save of the question and choices (choices[0] unused): the [Choices]
// section replaced in one atomic write, then the record. Counts stay with their choice numbers:
// the tally grows for new numbers and never shrinks, so votes for a removed number still count
// in the total.
void SaveChoices(IniFiles& ini, PollState& poll, std::string question,
                 std::vector<std::string> choices);
// The choices editor's Save: question, choices and settings together in one atomic write, then
// the record; a failure changes neither.
void SaveChoicesAndSettings(IniFiles& ini, PollState& poll, std::string question,
                            std::vector<std::string> choices, const PollSettings& settings);

}  // namespace tally
