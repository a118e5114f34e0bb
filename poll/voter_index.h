#pragma once
// Which vote column holds each citizen's first vote: an open-addressing table of 8 bytes a slot,
// so a million voters cost 16 MB and a look-up costs the same for ten votes or a million.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tally {

class VoterIndex {
  public:
    // The column of the citizen's first recorded vote, or 0 when the citizen has none.
    uint32_t Find(int32_t citizen) const;
    // Notes that column holds a vote of citizen; an earlier column of the same citizen stays.
    // Columns are added in order, one after the other, starting at 1.
    void Add(int32_t citizen, uint32_t column);
    // Adds the columns from `from` to the end of a vote table (anything with a Citizen member),
    // in order. Many at once: the slots of later columns are fetched while earlier ones are
    // stored, so a large table does not wait on memory once per vote.
    template <typename Column>
    void AddColumns(const std::vector<Column>& votes, size_t from) {
        if (from >= votes.size())
            return;
        Reserve(m_voters + (votes.size() - from));
        constexpr size_t kAhead = 16;
        for (size_t column = from; column < votes.size(); ++column) {
            if (column + kAhead < votes.size())
                __builtin_prefetch(&m_slots[SlotOf(votes[column + kAhead].citizen)]);
            Add(votes[column].citizen, static_cast<uint32_t>(column));
        }
    }
    void Reserve(size_t voters);
    void Clear();
    // How many columns have been added since the last Clear.
    size_t Columns() const { return m_columns; }
    // How many different citizens they hold.
    size_t Voters() const { return m_voters; }

  private:
    struct Slot {
        int32_t citizen = 0;
        uint32_t column = 0;  // 0: a free slot
    };
    size_t SlotOf(int32_t citizen) const;
    void Grow(size_t capacity);

    std::vector<Slot> m_slots;
    size_t m_voters = 0;
    size_t m_columns = 0;
    unsigned m_shift = 64;
};

}  // namespace tally
