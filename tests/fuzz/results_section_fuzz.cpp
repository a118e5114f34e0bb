// The votes of a voting file as the poll loads them: the choices counted from the [Choices]
// section, then the [Results] lines read into the poll. Every line that reads is one vote, the
// counts always add up to the votes, and a failure is one of the three the reader names, at the
// line where it happened. The reader's quick path for plain "digits=digits" lines must read
// exactly as a reading of every line through the general number rules does.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/failure.h"
#include "common/numbers.h"
#include "poll/poll_state.h"
#include "poll/voting_file.h"
#include "settings/ini_document.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

using tally::fuzz::Check;

constexpr std::string_view kFileName = "fuzz.txt";
// Choice keys looked for, as LoadPoll does up to the first one missing.
constexpr long long kMostChoices = 64;

struct Reading {
    std::vector<tally::VoteColumn> votes;
    std::optional<tally::Failure> failure;
    long long failedLine = 0;
};

// Every line through the general rules, one by one.
Reading ReadEveryLine(std::string_view body, long long firstLine) {
    Reading reading;
    size_t pos = 0;
    long long lineNumber = firstLine;
    while (pos < body.size()) {
        const size_t begin = pos;
        const std::string_view line = tally::IniNextLine(body, pos);
        const size_t equals = line.find('=');
        try {
            if (equals != std::string_view::npos) {
                const int32_t citizen = tally::TextToInt32(line.substr(0, equals));
                const int32_t choice = tally::TextToInt32(line.substr(equals + 1));
                if (choice < 0 || choice > tally::kMaxChoiceNumber)
                    throw tally::RuntimeError(tally::Failure::SubscriptOutOfRange);
                reading.votes.push_back({citizen, choice});
            }
        } catch (const tally::RuntimeError& e) {
            reading.failure = e.Number();
            reading.failedLine = lineNumber;
            return reading;
        }
        lineNumber += static_cast<long long>(tally::IniLineEnds(body.substr(begin, pos - begin)));
    }
    return reading;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const tally::IniDocument document(std::string(reinterpret_cast<const char*>(data), size));
    const auto body = document.SectionBody(tally::kSectionResults);
    if (!body)
        return 0;
    const std::string_view text = document.Text();
    const long long firstLine =
        1 + static_cast<long long>(tally::IniLineEnds(text.substr(0, body->data() - text.data())));

    tally::PollState poll;
    for (long long i = 1; i <= kMostChoices; ++i) {
        if (!document.StoredValue(tally::kSectionChoices, tally::ChoiceKey(i)))
            break;
        poll.choices.emplace_back("choice");
    }
    poll.tally.assign(poll.choices.size(), 0.0f);
    const size_t choiceSlots = poll.tally.size();

    Reading read;
    try {
        tally::ReadResultsSection(poll, *body, kFileName, firstLine);
    } catch (const tally::RuntimeError& e) {
        read.failure = e.Number();
        const std::string place = std::string(" (") + std::string(kFileName) + ", line ";
        const size_t at = e.Description().rfind(place);
        Check(at != std::string::npos, "a failure names its place");
        read.failedLine = std::stoll(e.Description().substr(at + place.size()));
    }
    read.votes.assign(poll.votes.begin() + 1, poll.votes.end());

    const Reading expected = ReadEveryLine(*body, firstLine);
    Check(read.failure == expected.failure, "the failure is the one of the line-by-line reading");
    Check(read.failedLine == expected.failedLine, "the failure names the line that failed");
    Check(read.votes.size() == expected.votes.size(), "the votes of the lines before it are kept");
    for (size_t i = 0; i < read.votes.size(); ++i)
        Check(read.votes[i].citizen == expected.votes[i].citizen &&
                  read.votes[i].choice == expected.votes[i].choice,
              "each line reads as the general number rules read it");

    Check(poll.tally.size() >= choiceSlots, "the choices keep their slots");
    double counted = 0;
    for (float count : poll.tally)
        counted += count;
    Check(counted == static_cast<double>(poll.VoteCount()), "the counts add up to the votes");
    for (const tally::VoteColumn& vote : read.votes)
        Check(vote.choice >= 0 && static_cast<size_t>(vote.choice) < poll.tally.size(),
              "every vote has its count");
    return 0;
}
