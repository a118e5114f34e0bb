/*
 * Loads an AWAvatar from the SDK's current event, clamping every number to the width of the member
 * that holds it.
 */
#include "world/awavatar.h"

#include <algorithm>
#include <limits>

namespace tally {
namespace {

// Clamping happens in int64_t before the narrowing cast, so nothing wraps. For example, gesture
// 256 becomes 255 and citizen -3000000000 becomes the smallest int32_t.
template <typename Field>
Field Fit(int64_t value) {
    constexpr auto low = static_cast<int64_t>(std::numeric_limits<Field>::min());
    constexpr auto high = static_cast<int64_t>(std::numeric_limits<Field>::max());
    return static_cast<Field>(std::clamp(value, low, high));
}

}  // namespace

void AWAvatar::GetData(const Sdk& obj) {
    m_x = Fit<int32_t>(obj.AttributeNumber(kAttrX));
    m_y = Fit<int32_t>(obj.AttributeNumber(kAttrY));
    m_z = Fit<int32_t>(obj.AttributeNumber(kAttrZ));
    m_yaw = Fit<int16_t>(obj.AttributeNumber(kAttrYaw));
    m_version = Fit<int16_t>(obj.AttributeNumber(kAttrVersion));
    m_citizen = Fit<int32_t>(obj.AttributeNumber(kAttrCitizen));
    m_avType = Fit<uint8_t>(obj.AttributeNumber(kAttrType));
    m_gesture = Fit<uint8_t>(obj.AttributeNumber(kAttrGesture));
    m_privilege = Fit<int32_t>(obj.AttributeNumber(kAttrPrivilege));
    m_session = Fit<int32_t>(obj.AttributeNumber(kAttrSession));
    // The name is copied as given. AWAvatars lowercases it only when building its key.
    m_avName = obj.AttributeText(kAttrName);
}

}  // namespace tally
