#pragma once
// The avatars in view of the bot: Avatar records kept in order of arrival (positions count
// from 1) and stored under their names, letter case ignored.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "world/avatar.h"
#include "world/sdk.h"

namespace tally {

// SearchBySession's answer when no record holds the session.
inline constexpr int32_t kNoPosition = -1;

class Roster {
  public:
    Roster() = default;
    Roster(const Roster&) = delete;
    Roster& operator=(const Roster&) = delete;

    // A new record filled by ReadFrom(sdk), appended under the key of its name. A key that is
    // already present (letter case ignored) fails with 457 and leaves the roster unchanged.
    Avatar& Add(const Sdk& sdk);

    // The record stored under a key (letter case ignored; a name made of digits is still a
    // key): fails with 5 "Invalid procedure call or argument" when there is none.
    Avatar& Item(std::string_view key);
    // The record at a 1-based position: fails with 9 "Subscript out of range" outside 1..Count.
    Avatar& Item(int64_t position);
    const Avatar& Item(int64_t position) const;

    // The position of the first record, in roster order, whose Session equals session; -1 when
    // there is none. The position is given at full width, so a roster of any size answers
    // correctly.
    int32_t SearchBySession(int32_t session) const;

    int32_t Count() const { return static_cast<int32_t>(m_records.size()); }

    // Removes the record stored under a key; later records move one position down. Fails with
    // 5 "Invalid procedure call or argument" when there is none.
    void Remove(std::string_view avName);

    // True when a record is stored under the key.
    bool Contains(std::string_view key) const;
    // The record stored under the key, or nullptr: one look-up where Contains and Item take two.
    Avatar* Find(std::string_view key);

    // Empties the roster: a new stay in the world starts with nobody known to be in view.
    void Clear();

    // Visits the records in roster order.
    class Iterator {
      public:
        using Inner = std::vector<std::unique_ptr<Avatar>>::const_iterator;
        explicit Iterator(Inner it) : m_it(it) {}
        Avatar& operator*() const { return **m_it; }
        Avatar* operator->() const { return m_it->get(); }
        Iterator& operator++() {
            ++m_it;
            return *this;
        }
        bool operator==(const Iterator& other) const = default;

      private:
        Inner m_it;
    };
    Iterator begin() const { return Iterator(m_records.begin()); }
    Iterator end() const { return Iterator(m_records.end()); }

  private:
    std::vector<std::unique_ptr<Avatar>> m_records;    // roster order
    std::unordered_map<std::string, Avatar*> m_byKey;  // lower-cased key -> record
};

}  // namespace tally
