#pragma once
// The voting file's sections and keys, and the reader of its [Results] section.

#include <string>
#include <string_view>

#include "common/numbers.h"
#include "poll/poll_state.h"
#include "settings/ini_document.h"

namespace tally {

inline constexpr std::string_view kSectionChoices = "Choices";
inline constexpr std::string_view kKeyQuestion = "Question";
inline constexpr std::string_view kKeyChoicePrefix = "Choice";  // Choice1, Choice2, ...
inline constexpr std::string_view kSectionWelcome = "WelcomeMessage";
inline constexpr std::string_view kKeyWelcomeEnabled = "Enabled";
inline constexpr std::string_view kKeyWelcomeMessage = "Message";
// The INI component keeps this section last, so that a new vote is one appended line.
inline constexpr std::string_view kSectionResults = kIniGrowingSection;

// The key of choice number n: "Choice1", "Choice2", ...
inline std::string ChoiceKey(long long n) {
    return std::string(kKeyChoicePrefix) + DecimalText(n);
}

// The load's notice when a citizen has more than one line in [Results], after the number of
// lines that do not count.
inline constexpr std::string_view kRepeatedVotesText =
    " earlier vote lines of citizens who have a later line were not counted: each citizen counts "
    "once, by their last line";
// Between two notices of one load.
inline constexpr std::string_view kNoticeLineBreak = "\r";

// The highest choice number a vote can name (choice numbers are 16-bit).
inline constexpr int kMaxChoiceNumber = 32767;

// Adds the votes of the lines of a [Results] section (the text after its header up to the next
// header) to Votes and Tally. Each line "citizen=choice" is one vote; a line without "=" (a blank
// line, stray text) is skipped. A choice number above the slots of Tally grows Tally to hold it.
// Failures, with the votes of the lines before the bad one kept: 13 Type mismatch (a key or
// value that is no number), 6 Overflow (beyond 32 bits), 9 Subscript out of range (a choice
// number below 0 or above kMaxChoiceNumber). Each names its place after the usual description,
// "(fileName, line N)", where body's first line is line firstLine of the file.
void ReadResultsSection(PollState& poll, std::string_view body, std::string_view fileName,
                        long long firstLine);

}  // namespace tally
