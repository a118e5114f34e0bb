/*
 * Keeps a poll's votes, per-choice tallies and derived figures in step. Votes are columns from 1
 * up, with column 0 unused, each holding a citizen and a choice. m_firstColumn indexes them by
 * citizen and is brought up to date lazily by SyncIndex, which every lookup or change calls first.
 * Tallies are float slots from 1 up and move by one as votes are dropped or changed. The free
 * functions turn them into totals, truncated percentages, rounded meter levels and result lines.
 */
#include "poll/poll_state.h"

#include <algorithm>
#include <limits>
#include <unordered_set>

#include "common/failure.h"
#include "common/numbers.h"

namespace tally {

// Find gives 0 for a citizen without a vote. The pointer points into votes, so any append that
// reallocates it makes the pointer invalid.
const VoteColumn* PollState::EarlierVote(int32_t citizen) const {
    SyncIndex();
    uint32_t column = m_firstColumn.Find(citizen);
    if (column == 0 || column >= votes.size())
        return nullptr;
    return &votes[column];
}

void PollState::SyncIndex() const {
    // The index is up to date when it covers every column except the unused column 0.
    if (m_firstColumn.Columns() + 1 == votes.size())
        return;
    // Column numbers are kept as uint32, so a larger list cannot be indexed.
    if (votes.size() > std::numeric_limits<uint32_t>::max())
        throw RuntimeError::Overflow();
    // Columns appended since the index last saw them are added; if columns went away, the
    // index starts over.
    if (m_firstColumn.Columns() + 1 > votes.size())
        m_firstColumn.Clear();
    m_firstColumn.AddColumns(votes, m_firstColumn.Columns() + 1);
}

void PollState::SyncVoteIndex() {
    if (votes.empty())
        votes.push_back(VoteColumn{});
    SyncIndex();
}

int64_t PollState::DropEarlierDuplicateVotes() {
    SyncVoteIndex();
    // Quick exit when the index counts as many voters as columns.
    if (m_firstColumn.Voters() == m_firstColumn.Columns())
        return 0;
    // Rare (a file written by hand or by an old mistake): a plain pass from the end.
    std::unordered_set<int32_t> later;
    std::vector<bool> keep(votes.size(), false);
    // Going from the end keeps each citizen's latest column and drops the earlier ones. Each
    // dropped vote takes one from its choice's tally when that choice has a slot. If citizen 7
    // voted in columns 1 and 3, column 3 is kept and 1 is returned.
    for (size_t column = votes.size() - 1; column >= 1; --column)
        keep[column] = later.insert(votes[column].citizen).second;
    std::vector<VoteColumn> kept{VoteColumn{}};
    kept.reserve(later.size() + 1);
    for (size_t column = 1; column < votes.size(); ++column) {
        if (keep[column]) {
            kept.push_back(votes[column]);
        } else if (const auto choice = static_cast<size_t>(votes[column].choice);
                   choice < tally.size()) {
            tally[choice] -= 1.0f;
        }
    }
    const auto dropped = static_cast<int64_t>(votes.size() - kept.size());
    votes = std::move(kept);
    // Columns have shifted, so the index is rebuilt from scratch.
    m_firstColumn.Clear();
    SyncIndex();
    return dropped;
}

void PollState::AddVote(int32_t citizen, int32_t choice) {
    // An empty list first gets its unused column 0, so the first vote lands in column 1. The tally
    // is not changed here. The size check leaves room for the new column number to fit in uint32.
    SyncVoteIndex();
    if (votes.size() >= std::numeric_limits<uint32_t>::max())
        throw RuntimeError::Overflow();
    votes.push_back(VoteColumn{citizen, choice});
    m_firstColumn.Add(citizen, static_cast<uint32_t>(votes.size() - 1));
}

bool PollState::ChangeVote(int32_t citizen, int32_t choice) {
    SyncIndex();
    // A citizen without a vote returns false before the choice is checked, and a choice outside
    // the tally throws. The old choice loses one only when its number has a tally slot.
    const uint32_t column = m_firstColumn.Find(citizen);
    if (column == 0 || column >= votes.size())
        return false;
    if (choice < 0 || static_cast<size_t>(choice) >= tally.size())
        throw RuntimeError::SubscriptOutOfRange();
    VoteColumn& vote = votes[column];
    const auto old = static_cast<size_t>(vote.choice);
    if (old < tally.size())
        tally[old] -= 1.0f;
    tally[static_cast<size_t>(choice)] += 1.0f;
    vote.choice = choice;
    return true;
}

void PollState::ClearVotes() {
    // Goes back to the single unused column, releasing its memory and emptying the index.
    votes.assign(1, VoteColumn{});
    votes.shrink_to_fit();
    m_firstColumn.Clear();
}

void PollState::ReserveVotes(size_t more) {
    // Grows at least twofold, so repeated small reserves do not each reallocate.
    size_t wanted = votes.size() + more;
    if (wanted > votes.capacity())
        votes.reserve(std::max(wanted, votes.capacity() * 2));
    // The index only while it is up to date; otherwise its next sync sizes it.
    if (m_firstColumn.Columns() + 1 == votes.size())
        m_firstColumn.Reserve(m_firstColumn.Columns() + more);
}

void ResetPoll(PollState& poll) {
    poll.choices.assign(1, std::string());
    poll.tally.assign(1, 0.0f);
    poll.ClearVotes();
    poll.settings = PollSettings{};
}

float CountedVotes(const PollState& poll) {
    // Sums from slot 1, since slot 0 is not a choice.
    float total = 0.0f;
    for (size_t i = 1; i < poll.tally.size(); ++i)
        total += poll.tally[i];
    return total;
}

float VoteTotal(const PollState& poll) {
    const float total = CountedVotes(poll);
    // Returns 1 for an empty count so callers can divide; every percentage is then 0.
    return total == 0.0f ? 1.0f : total;
}

namespace {

// p of a choice: its share of the total, then times 100, each step rounded to single precision.
float Percentage(const PollState& poll, int choice, float total) {
    if (choice < 0 || static_cast<size_t>(choice) >= poll.tally.size())
        throw RuntimeError::SubscriptOutOfRange();
    float share = poll.tally[static_cast<size_t>(choice)] / total;
    return 100.0f * share;
}

}  // namespace

// Truncates the float percentage, while MeterLevel passes the same value through RoundHalfEven.
// With 2 votes of 3 the value is 66.66667, so the percent is 66 and the meter 67.
int VotePercent(const PollState& poll, int choice, float total) {
    return static_cast<int>(Percentage(poll, choice, total));
}

int MeterLevel(const PollState& poll, int choice, float total) {
    return static_cast<int>(RoundHalfEven(Percentage(poll, choice, total)));
}

std::string ResultLine(const PollState& poll, int choice, float total) {
    std::string line = poll.choices[static_cast<size_t>(choice)];
    line += kResultCountSeparator;
    line += DecimalText(static_cast<long long>(poll.tally[static_cast<size_t>(choice)]));
    line += kResultPercentOpen;
    line += DecimalText(VotePercent(poll, choice, total));
    line += kResultPercentClose;
    return line;
}

std::string TotalLine(float total) {
    return std::string(kTotalLinePrefix) + DecimalText(static_cast<long long>(total));
}

std::vector<std::string> ResultLines(const PollState& poll) {
    // One line per choice, then the total line, all computed from one VoteTotal.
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
