/*
 * Keeps avatars in arrival order in m_records, which owns them. m_byKey maps each lowercased name
 * to the same heap object, and positions count from 1. Avatars() hands out one function-local
 * instance, created on its first call.
 */
#include "world/awavatars.h"

#include <algorithm>

#include "common/failure.h"
#include "common/text.h"

namespace tally {

AWAvatar& AWAvatars::Add(const Sdk& obj) {
    auto record = std::make_unique<AWAvatar>();
    record->GetData(obj);
    // The key is lowercased, so names differing only in case collide, and the second one throws
    // before anything is stored.
    std::string key = Utf8Lower(record->avName());
    if (m_byKey.count(key) != 0)
        throw RuntimeError(kErrDuplicateKey, kDescDuplicateKey);
    // The pointer stays valid when the vector grows, because the vector moves only the unique_ptr
    // and not the avatar.
    AWAvatar& added = *record;
    m_records.push_back(std::move(record));
    m_byKey.emplace(std::move(key), &added);
    return added;
}

AWAvatar& AWAvatars::Item(std::string_view key) {
    AWAvatar* found = Find(key);
    if (found == nullptr)
        throw RuntimeError::InvalidArgument();
    return *found;
}

AWAvatar* AWAvatars::Find(std::string_view key) {
    auto it = m_byKey.find(Utf8Lower(key));
    return it == m_byKey.end() ? nullptr : it->second;
}

AWAvatar& AWAvatars::Item(int64_t position) {
    if (position < 1 || position > Count())
        throw RuntimeError::SubscriptOutOfRange();
    return *m_records[static_cast<size_t>(position - 1)];
}

// The scan returns the first match's 1-based position, so a repeated session finds the earliest
// avatar.
int32_t AWAvatars::SearchBySession(int32_t session) const {
    for (size_t i = 0; i < m_records.size(); ++i)
        if (m_records[i]->Session() == session)
            return static_cast<int32_t>(i + 1);
    return kNoPosition;
}

void AWAvatars::Remove(std::string_view avName) {
    auto it = m_byKey.find(Utf8Lower(avName));
    if (it == m_byKey.end())
        throw RuntimeError::InvalidArgument();
    // The key is erased first and then the owning entry. Later avatars each move down one
    // position.
    AWAvatar* record = it->second;
    m_byKey.erase(it);
    m_records.erase(std::find_if(m_records.begin(), m_records.end(),
                                 [record](const auto& r) { return r.get() == record; }));
}

bool AWAvatars::Contains(std::string_view key) const {
    return m_byKey.count(Utf8Lower(key)) != 0;
}

void AWAvatars::Clear() {
    m_byKey.clear();
    m_records.clear();
}

AWAvatars& Avatars() {
    static AWAvatars roster;
    return roster;
}

}  // namespace tally
