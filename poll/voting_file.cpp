#include "poll/voting_file.h"

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/failure.h"
#include "common/files.h"
#include "common/numbers.h"
#include "poll/poll_settings.h"
#include "settings/durable_file.h"
#include "settings/ini.h"
#include "settings/ini_document.h"

namespace tally {
namespace {

// The rare case of CountVote, kept out of the loop over a million lines.
[[gnu::cold, gnu::noinline]] void MakeRoomForChoice(PollState& poll, int32_t choice) {
    if (choice < 0 || choice > kMaxChoiceNumber)
        throw RuntimeError::SubscriptOutOfRange();
    // A choice removed in the editor before a restart keeps its count, as it does while the
    // program runs, so the poll can always be started again from its own file.
    poll.tally.resize(static_cast<size_t>(choice) + 1, 0.0f);
}

[[gnu::always_inline]] inline void CountVote(PollState& poll, int32_t citizen, int32_t choice) {
    if (static_cast<uint32_t>(choice) >= poll.tally.size() || choice > kMaxChoiceNumber)
        MakeRoomForChoice(poll, choice);
    poll.votes.push_back(VoteColumn{citizen, choice});
    poll.tally[static_cast<size_t>(choice)] += 1.0f;
}

// Reads the line at p when it has the form every written vote has, plain digits "=" plain
// digits; returns the position after its line end, or nullptr for any other line.
const char* ReadPlainVote(const char* p, const char* end, int32_t& citizen, int32_t& choice) {
    constexpr int kMaxCitizenDigits = 9;  // below 10 digits nothing can overflow 32 bits
    constexpr int kMaxChoiceDigits = 5;
    int64_t key = 0;
    int digits = 0;
    // Digits beyond the most a plain vote has are counted, not added: the line is read the slow
    // way, which names its overflow.
    for (; p < end && *p >= '0' && *p <= '9'; ++p, ++digits)
        if (digits < kMaxCitizenDigits)
            key = key * 10 + (*p - '0');
    if (digits == 0 || digits > kMaxCitizenDigits || p == end || *p != '=')
        return nullptr;
    ++p;
    int64_t value = 0;
    digits = 0;
    for (; p < end && *p >= '0' && *p <= '9'; ++p, ++digits)
        if (digits < kMaxChoiceDigits)
            value = value * 10 + (*p - '0');
    if (digits == 0 || digits > kMaxChoiceDigits)
        return nullptr;
    if (p < end && *p == '\r') {
        ++p;
        if (p < end && *p == '\n')
            ++p;
    } else if (p < end && *p == '\n') {
        ++p;
    } else if (p != end) {
        return nullptr;
    }
    citizen = static_cast<int32_t>(key);
    choice = static_cast<int32_t>(value);
    return p;
}

// Returns the offset in body of the line that failed, or npos when every line was read.
size_t ReadLines(PollState& poll, std::string_view body, std::optional<RuntimeError>& failure) {
    const char* const begin = body.data();
    const char* const end = begin + body.size();
    const char* p = begin;
    const char* lineStart = p;
    try {
        while (p < end) {
            lineStart = p;
            int32_t citizen = 0;
            int32_t choice = 0;
            if (const char* next = ReadPlainVote(p, end, citizen, choice)) {
                CountVote(poll, citizen, choice);
                p = next;
                continue;
            }
            // Any other line: blanks, signs, fractions, stray text, failures.
            size_t pos = static_cast<size_t>(p - begin);
            std::string_view line = IniNextLine(body, pos);
            p = begin + pos;
            size_t equals = line.find('=');
            if (equals == std::string_view::npos)
                continue;
            int32_t key = TextToInt32(line.substr(0, equals));
            CountVote(poll, key, TextToInt32(line.substr(equals + 1)));
        }
    } catch (const RuntimeError& e) {
        failure = e;
        return static_cast<size_t>(lineStart - begin);
    }
    return std::string_view::npos;
}

}  // namespace

void ReadResultsSection(PollState& poll, std::string_view body, std::string_view fileName,
                        long long firstLine) {
    // Columns go straight into Votes; the voter index takes them afterwards in one pass (a whole
    // read builds it once, to find a citizen's earlier lines), never one vote at a time.
    if (poll.votes.empty())
        poll.votes.push_back(VoteColumn{});  // column 0 stays empty
    // Room grows by half again at least, so that a reader taking a file's new lines as they come
    // (the board's follower) does not move the columns for every few votes.
    const size_t needed =
        poll.votes.size() + static_cast<size_t>(std::count(body.begin(), body.end(), '\n')) + 1;
    if (poll.votes.capacity() < needed)
        poll.votes.reserve(std::max(needed, poll.votes.capacity() + poll.votes.capacity() / 2));
    std::optional<RuntimeError> failure;
    const size_t failedAt = ReadLines(poll, body, failure);
    if (!failure)
        return;
    // Counted only now: the lines before the bad one are read once, on the failing path alone.
    const long long line =
        firstLine + static_cast<long long>(IniLineEnds(body.substr(0, failedAt)));
    throw failure->At(fileName, line);
}

Notice LoadPoll(IniFiles& ini, PollState& poll, const std::string& path) {
    // A program killed during a rewrite of the file leaves its temporary copy behind, as large as
    // the file; nothing else would ever remove it.
    RemoveLeftoverTemporaries(path);
    return ReadPoll(ini, poll, path);
}

Notice ReadPoll(IniFiles& ini, PollState& poll, const std::string& path) {
    poll.welcomeText = ini.Read(kSectionWelcome, kKeyWelcomeMessage, path);
    poll.welcomeEnabled =
        RoundToInt16(LeadingNumber(ini.Read(kSectionWelcome, kKeyWelcomeEnabled, path)));
    std::string question = ini.Read(kSectionChoices, kKeyQuestion, path);
    poll.question = question == kIniNotFound ? std::string() : std::move(question);
    Notice notice = LoadPollSettings(ini, poll, path);
    if (!IsOrdinaryFile(path))
        return notice;

    // Choice keys are read in order up to the first one missing.
    for (long long i = 1;; ++i) {
        std::string text = ini.Read(kSectionChoices, ChoiceKey(i), path);
        if (text == kIniNotFound)
            break;
        poll.choices.push_back(std::move(text));
    }
    if (poll.ChoiceCount() == 0)
        return notice;
    poll.tally.assign(poll.choices.size(), 0.0f);

    // Only a header line opens the section: "[Results]" inside a question or a choice does not.
    ini.WithSectionText(kSectionResults, path, [&](std::optional<IniSectionText> section) {
        if (section)
            ReadResultsSection(poll, section->text, FileNameOf(path), section->firstLine);
    });
    if (const int64_t repeated = poll.DropEarlierDuplicateVotes(); repeated > 0) {
        notice.Add(DecimalText(repeated) + std::string(kRepeatedVotesText), kNoticeLineBreak);
    }
    return notice;
}

void RecordVotes(IniFiles& ini, PollState& poll, const std::vector<VoteColumn>& votes) {
    for (const VoteColumn& vote : votes)
        if (vote.choice < 1 || vote.choice > poll.ChoiceCount())
            throw RuntimeError::SubscriptOutOfRange();
    if (votes.empty())
        return;
    // Room first, so that nothing after the file write can fail: a vote is counted exactly when
    // it is in the file.
    poll.SyncVoteIndex();
    poll.ReserveVotes(votes.size());
    int32_t highest = 0;
    std::vector<std::pair<std::string, std::string>> lines;
    lines.reserve(votes.size());
    for (const VoteColumn& vote : votes) {
        highest = std::max(highest, vote.choice);
        lines.emplace_back(DecimalText(vote.citizen), DecimalText(vote.choice));
    }
    if (static_cast<size_t>(highest) >= poll.tally.size())
        poll.tally.reserve(static_cast<size_t>(highest) + 1);
    // One durable write for all of them: one sync however many votes a turn brings.
    ini.WriteKeys(kSectionResults, lines, poll.resultsFile);
    if (static_cast<size_t>(highest) >= poll.tally.size())
        poll.tally.resize(static_cast<size_t>(highest) + 1, 0.0f);
    for (const VoteColumn& vote : votes) {
        // The file replaced the citizen's line; the record moves their vote the same way.
        if (poll.ChangeVote(vote.citizen, vote.choice))
            continue;
        poll.AddVote(vote.citizen, vote.choice);
        poll.tally[static_cast<size_t>(vote.choice)] += 1.0f;
    }
}

int64_t WriteBackMissingVotes(IniFiles& ini, PollState& poll, const PollState& recorded) {
    std::vector<std::pair<std::string, std::string>> lines;
    std::vector<VoteColumn> missing;
    for (size_t column = 1; column < recorded.votes.size(); ++column) {
        const VoteColumn& vote = recorded.votes[column];
        if (poll.EarlierVote(vote.citizen) == nullptr) {
            missing.push_back(vote);
            lines.emplace_back(DecimalText(vote.citizen), DecimalText(vote.choice));
        }
    }
    if (missing.empty())
        return 0;
    ini.WriteKeys(kSectionResults, lines, poll.resultsFile);
    // As a load counts them: a choice the editor removed keeps its count, and the voter index
    // takes the new columns at its next look.
    for (const VoteColumn& vote : missing)
        CountVote(poll, vote.citizen, vote.choice);
    return static_cast<int64_t>(missing.size());
}

void RecordVote(IniFiles& ini, PollState& poll, int32_t citizen, int16_t choice) {
    RecordVotes(ini, poll, {VoteColumn{citizen, choice}});
}

}  // namespace tally
