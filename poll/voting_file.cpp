#include "poll/voting_file.h"

#include <limits>
#include <optional>
#include <string>

#include "common/failure.h"
#include "common/files.h"
#include "common/numbers.h"
#include "settings/ini.h"
#include "settings/ini_document.h"

namespace tally {
namespace {

// A whole text as a 32-bit number. Plain digits (the form every written vote has) are read
// directly; anything else goes through the general rule with its blanks, fractions and errors.
int32_t WholeNumber(std::string_view text) {
    size_t i = text.size() > 1 && text.front() == '-' ? 1 : 0;
    if (text.size() > i && text.size() - i <= 10) {
        int64_t value = 0;
        size_t j = i;
        for (; j < text.size() && text[j] >= '0' && text[j] <= '9'; ++j)
            value = value * 10 + (text[j] - '0');
        if (j == text.size()) {
            if (i == 1)
                value = -value;
            if (value >= std::numeric_limits<int32_t>::min() &&
                value <= std::numeric_limits<int32_t>::max())
                return static_cast<int32_t>(value);
        }
    }
    return TextToInt32(text);
}

}  // namespace

void ReadResultsSection(PollState& poll, std::string_view body) {
    size_t lines = 1;
    for (char c : body)
        if (c == '\n')
            ++lines;
    poll.ReserveVotes(lines);

    size_t pos = 0;
    while (pos < body.size()) {
        std::string_view line = IniNextLine(body, pos);
        size_t equals = line.find('=');
        if (equals == std::string_view::npos)
            continue;
        int32_t citizen = WholeNumber(line.substr(0, equals));
        int32_t choice = WholeNumber(line.substr(equals + 1));
        if (choice < 0 || choice > kMaxChoiceNumber)
            throw RuntimeError::SubscriptOutOfRange();
        // A choice removed in the editor before a restart keeps its count, as it does while the
        // program runs, so the poll can always be started again from its own file.
        if (static_cast<size_t>(choice) >= poll.Tally.size())
            poll.Tally.resize(static_cast<size_t>(choice) + 1, 0.0f);
        poll.AddVote(citizen, choice);
        poll.Tally[static_cast<size_t>(choice)] += 1.0f;
    }
}

void LoadPoll(PollState& poll, const std::string& path) {
    poll.WelcomeText = IniRead(kSectionWelcome, kKeyWelcomeMessage, path);
    poll.WelcomeEnabled =
        RoundToInt16(LeadingNumber(IniRead(kSectionWelcome, kKeyWelcomeEnabled, path)));
    std::string question = IniRead(kSectionChoices, kKeyQuestion, path);
    poll.Question = question == kIniNotFound ? std::string() : std::move(question);
    if (!IsOrdinaryFile(path))
        return;

    // Choice keys are read in order up to the first one missing.
    for (long long i = 1;; ++i) {
        std::string key(kKeyChoicePrefix);
        key += DecimalText(i);
        std::string text = IniRead(kSectionChoices, key, path);
        if (text == kIniNotFound)
            break;
        poll.Choices.push_back(std::move(text));
    }
    if (poll.ChoiceCount() == 0)
        return;
    poll.Tally.assign(poll.Choices.size(), 0.0f);

    // Only a header line opens the section: "[Results]" inside a question or a choice does not.
    IniWithSectionText(kSectionResults, path, [&poll](std::optional<std::string_view> body) {
        if (body)
            ReadResultsSection(poll, *body);
    });
}

void RecordVote(PollState& poll, int32_t citizen, int16_t choice) {
    if (choice < 1 || choice > poll.ChoiceCount())
        throw RuntimeError::SubscriptOutOfRange();
    // Room first, so that nothing after the file write can fail: a vote is counted exactly when
    // it is in the file.
    poll.ReserveVotes(1);
    if (static_cast<size_t>(choice) >= poll.Tally.size())
        poll.Tally.reserve(static_cast<size_t>(choice) + 1);
    IniWrite(DecimalText(choice), kSectionResults, DecimalText(citizen), poll.ResultsFile);
    if (static_cast<size_t>(choice) >= poll.Tally.size())
        poll.Tally.resize(static_cast<size_t>(choice) + 1, 0.0f);
    poll.AddVote(citizen, choice);
    poll.Tally[static_cast<size_t>(choice)] += 1.0f;
}

}  // namespace tally
