#include "poll/poll_state.h"

#include <algorithm>
#include <limits>
#include <unordered_set>

#include "common/failure.h"
#include "common/numbers.h"

namespace tally {

const VoteColumn* PollState::EarlierVote(int32_t citizen) const {
    SyncIndex();
    uint32_t column = m_firstColumn.Find(citizen);
    if (column == 0 || column >= Votes.size())
        return nullptr;
    return &Votes[column];
}

void PollState::SyncIndex() const {
    if (m_firstColumn.Columns() + 1 == Votes.size())
        return;
    if (Votes.size() > std::numeric_limits<uint32_t>::max())
        throw RuntimeError::Overflow();
    // Columns appended since the index last saw them are added; if columns went away, the
    // index starts over.
    if (m_firstColumn.Columns() + 1 > Votes.size())
        m_firstColumn.Clear();
    m_firstColumn.AddColumns(Votes, m_firstColumn.Columns() + 1);
}

void PollState::SyncVoteIndex() {
    if (Votes.empty())
        Votes.push_back(VoteColumn{});
    SyncIndex();
}

int64_t PollState::DropEarlierDuplicateVotes() {
    SyncVoteIndex();
    if (m_firstColumn.Voters() == m_firstColumn.Columns())
        return 0;
    // Rare (a file written by hand or by an old mistake): a plain pass from the end.
    std::unordered_set<int32_t> later;
    std::vector<bool> keep(Votes.size(), false);
    for (size_t column = Votes.size() - 1; column >= 1; --column)
        keep[column] = later.insert(Votes[column].Citizen).second;
    std::vector<VoteColumn> kept{VoteColumn{}};
    kept.reserve(later.size() + 1);
    for (size_t column = 1; column < Votes.size(); ++column) {
        if (keep[column]) {
            kept.push_back(Votes[column]);
        } else if (const auto choice = static_cast<size_t>(Votes[column].Choice);
                   choice < Tally.size()) {
            Tally[choice] -= 1.0f;
        }
    }
    const auto dropped = static_cast<int64_t>(Votes.size() - kept.size());
    Votes = std::move(kept);
    m_firstColumn.Clear();
    SyncIndex();
    return dropped;
}

void PollState::AddVote(int32_t citizen, int32_t choice) {
    SyncVoteIndex();
    if (Votes.size() >= std::numeric_limits<uint32_t>::max())
        throw RuntimeError::Overflow();
    Votes.push_back(VoteColumn{citizen, choice});
    m_firstColumn.Add(citizen, static_cast<uint32_t>(Votes.size() - 1));
}

bool PollState::ChangeVote(int32_t citizen, int32_t choice) {
    SyncIndex();
    const uint32_t column = m_firstColumn.Find(citizen);
    if (column == 0 || column >= Votes.size())
        return false;
    if (choice < 0 || static_cast<size_t>(choice) >= Tally.size())
        throw RuntimeError::SubscriptOutOfRange();
    VoteColumn& vote = Votes[column];
    const auto old = static_cast<size_t>(vote.Choice);
    if (old < Tally.size())
        Tally[old] -= 1.0f;
    Tally[static_cast<size_t>(choice)] += 1.0f;
    vote.Choice = choice;
    return true;
}

void PollState::ClearVotes() {
    Votes.assign(1, VoteColumn{});
    Votes.shrink_to_fit();
    m_firstColumn.Clear();
}

void PollState::ReserveVotes(size_t more) {
    size_t wanted = Votes.size() + more;
    if (wanted > Votes.capacity())
        Votes.reserve(std::max(wanted, Votes.capacity() * 2));
    // The index only while it is up to date; otherwise its next sync sizes it.
    if (m_firstColumn.Columns() + 1 == Votes.size())
        m_firstColumn.Reserve(m_firstColumn.Columns() + more);
}

void ResetPoll(PollState& poll) {
    poll.Choices.assign(1, std::string());
    poll.Tally.assign(1, 0.0f);
    poll.ClearVotes();
    poll.Settings = PollSettings{};
}

float CountedVotes(const PollState& poll) {
    float total = 0.0f;
    for (size_t i = 1; i < poll.Tally.size(); ++i)
        total += poll.Tally[i];
    return total;
}

float VoteTotal(const PollState& poll) {
    const float total = CountedVotes(poll);
    return total == 0.0f ? 1.0f : total;
}

namespace {

// p of a choice: its share of the total, then times 100, each step rounded to single precision.
float Percentage(const PollState& poll, int choice, float total) {
    if (choice < 0 || static_cast<size_t>(choice) >= poll.Tally.size())
        throw RuntimeError::SubscriptOutOfRange();
    float share = poll.Tally[static_cast<size_t>(choice)] / total;
    return 100.0f * share;
}

}  // namespace

int VotePercent(const PollState& poll, int choice, float total) {
    return static_cast<int>(Percentage(poll, choice, total));
}

int MeterLevel(const PollState& poll, int choice, float total) {
    return static_cast<int>(RoundHalfEven(Percentage(poll, choice, total)));
}

std::string ResultLine(const PollState& poll, int choice, float total) {
    std::string line = poll.Choices[static_cast<size_t>(choice)];
    line += kResultCountSeparator;
    line += DecimalText(static_cast<long long>(poll.Tally[static_cast<size_t>(choice)]));
    line += kResultPercentOpen;
    line += DecimalText(VotePercent(poll, choice, total));
    line += kResultPercentClose;
    return line;
}

std::string TotalLine(float total) {
    return std::string(kTotalLinePrefix) + DecimalText(static_cast<long long>(total));
}

std::vector<std::string> ResultLines(const PollState& poll) {
    const float total = VoteTotal(poll);
    std::vector<std::string> lines;
    lines.reserve(static_cast<size_t>(poll.ChoiceCount()) + 1);
    for (int i = 1; i <= poll.ChoiceCount(); ++i)
        lines.push_back(ResultLine(poll, i, total));
    lines.push_back(TotalLine(total));
    return lines;
}

int VotePercent(const PollState& poll, int choice) {
    return VotePercent(poll, choice, VoteTotal(poll));
}

int MeterLevel(const PollState& poll, int choice) {
    return MeterLevel(poll, choice, VoteTotal(poll));
}

}  // namespace tally
