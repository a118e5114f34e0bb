/*
 * Implements the voter index as a linear-probing hash table whose slot count is a power of two.
 * SlotOf picks a starting slot from the top bits of a multiplicative hash. Find and Add walk
 * forward from that slot, wrapping through the mask, and Grow rehashes every used slot into a
 * larger table. A column of 0 marks a free slot, which is why real columns start at 1.
 */
#include "poll/voter_index.h"

namespace tally {

size_t VoterIndex::SlotOf(int32_t citizen) const {
    // Fibonacci hashing: the high bits of the product spread neighbouring numbers apart.
    uint64_t key = static_cast<uint32_t>(citizen);
    // m_shift is 64 minus log2 of the slot count, so the kept top bits always index 0..size-1;
    // with 16 slots the top 4 bits remain.
    return static_cast<size_t>((key * 0x9E3779B97F4A7C15ULL) >> m_shift);
}

uint32_t VoterIndex::Find(int32_t citizen) const {
    if (m_slots.empty())
        return 0;
    size_t mask = m_slots.size() - 1;
    for (size_t i = SlotOf(citizen);; i = (i + 1) & mask) {
        const Slot& slot = m_slots[i];
        if (slot.column == 0)
            return 0;
        if (slot.citizen == citizen)
            return slot.column;
    }
}

void VoterIndex::Add(int32_t citizen, uint32_t column) {
    ++m_columns;
    // The table is kept at most half full, so every probe loop reaches a free slot and ends.
    if ((m_voters + 1) * 2 > m_slots.size())
        Grow(m_slots.empty() ? 16 : m_slots.size() * 2);
    size_t mask = m_slots.size() - 1;
    for (size_t i = SlotOf(citizen);; i = (i + 1) & mask) {
        Slot& slot = m_slots[i];
        if (slot.column == 0) {
            slot = Slot{citizen, column};
            ++m_voters;
            return;
        }
        if (slot.citizen == citizen)
            return;
    }
}

void VoterIndex::Reserve(size_t voters) {
    size_t capacity = 16;
    while (capacity < voters * 2)
        capacity *= 2;
    if (capacity > m_slots.size())
        Grow(capacity);
}

void VoterIndex::Clear() {
    m_slots.clear();
    m_slots.shrink_to_fit();
    m_voters = 0;
    m_columns = 0;
    m_shift = 64;
}

void VoterIndex::Grow(size_t capacity) {
    std::vector<Slot> old = std::move(m_slots);
    m_slots.assign(capacity, Slot{});
    unsigned bits = 0;
    while ((size_t{1} << bits) < capacity)
        ++bits;
    m_shift = 64 - bits;
    size_t mask = capacity - 1;
    for (const Slot& slot : old) {
        if (slot.column == 0)
            continue;
        size_t i = SlotOf(slot.citizen);
        while (m_slots[i].column != 0)
            i = (i + 1) & mask;
        m_slots[i] = slot;
    }
}

}  // namespace tally
