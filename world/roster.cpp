/*
 * Each Avatar is owned by a unique_ptr in m_records, in roster order, and m_byKey holds a raw
 * pointer to the same object under its lower-cased name. Add, Remove and Clear change both
 * containers together, so every pointer in the map points at a record in the vector. Key queries
 * are lower-cased with Utf8Lower before the lookup.
 */
#include "world/roster.h"

#include <utility>

#include <algorithm>

#include "common/failure.h"
#include "common/text.h"

namespace tally {

Avatar& Roster::Add(const Sdk& sdk) {
    auto record = std::make_unique<Avatar>();
    record->ReadFrom(sdk);
    std::string key = Utf8Lower(record->Name());
    // The check comes before any insert, so a duplicate throws with nothing stored, and the
    // unique_ptr frees the unused record.
    if (m_byKey.count(key) != 0)
        throw RuntimeError(Failure::DuplicateKey);
    // The address is taken before the move; moving a unique_ptr does not move the Avatar, so the
    // pointer in the map stays valid.
    Avatar& added = *record;
    m_records.push_back(std::move(record));
    m_byKey.emplace(std::move(key), &added);
    return added;
}

Avatar& Roster::Item(std::string_view key) {
    Avatar* found = Find(key);
    if (found == nullptr)
        throw RuntimeError::InvalidArgument();
    return *found;
}

Avatar* Roster::Find(std::string_view key) {
    auto it = m_byKey.find(Utf8Lower(key));
    return it == m_byKey.end() ? nullptr : it->second;
}

Avatar& Roster::Item(int64_t position) {
    // Both overloads share the one range check in the const Item.
    return const_cast<Avatar&>(std::as_const(*this).Item(position));
}

const Avatar& Roster::Item(int64_t position) const {
    // With Count 3, positions 0 and 4 throw, and position 1 reads m_records[0].
    if (position < 1 || position > Count())
        throw RuntimeError::SubscriptOutOfRange();
    return *m_records[static_cast<size_t>(position - 1)];
}

int32_t Roster::SearchBySession(int32_t session) const {
    for (size_t i = 0; i < m_records.size(); ++i)
        if (m_records[i]->Session() == session)
            return static_cast<int32_t>(i + 1);
    return kNoPosition;
}

void Roster::Remove(std::string_view avName) {
    auto it = m_byKey.find(Utf8Lower(avName));
    if (it == m_byKey.end())
        throw RuntimeError::InvalidArgument();
    Avatar* record = it->second;
    m_byKey.erase(it);
    // The record is found by pointer identity. It is always present, because every pointer in the
    // map came from m_records.
    m_records.erase(std::find_if(m_records.begin(), m_records.end(),
                                 [record](const auto& r) { return r.get() == record; }));
}

bool Roster::Contains(std::string_view key) const {
    return m_byKey.count(Utf8Lower(key)) != 0;
}

void Roster::Clear() {
    m_byKey.clear();
    m_records.clear();
}

}  // namespace tally
