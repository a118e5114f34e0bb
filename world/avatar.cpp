/*
 * Fills one Avatar from the SDK's current event, narrowing each wide number into its field by
 * clamping.
 */
#include "world/avatar.h"

#include <algorithm>
#include <limits>

namespace tally {
namespace {

// Both limits are widened to int64_t so std::clamp compares values of one type. A uint8_t field
// given -5 receives 0, and an int16_t field given -70000 receives -32768.
template <typename Field>
Field Fit(int64_t value) {
    constexpr auto low = static_cast<int64_t>(std::numeric_limits<Field>::min());
    constexpr auto high = static_cast<int64_t>(std::numeric_limits<Field>::max());
    return static_cast<Field>(std::clamp(value, low, high));
}

}  // namespace

void Avatar::ReadFrom(const Sdk& sdk) {
    m_x = Fit<int32_t>(sdk.AttributeNumber(kAttrX));
    m_y = Fit<int32_t>(sdk.AttributeNumber(kAttrY));
    m_z = Fit<int32_t>(sdk.AttributeNumber(kAttrZ));
    m_yaw = Fit<int16_t>(sdk.AttributeNumber(kAttrYaw));
    m_version = Fit<int16_t>(sdk.AttributeNumber(kAttrVersion));
    m_citizen = Fit<int32_t>(sdk.AttributeNumber(kAttrCitizen));
    m_type = Fit<uint8_t>(sdk.AttributeNumber(kAttrType));
    m_gesture = Fit<uint8_t>(sdk.AttributeNumber(kAttrGesture));
    m_privilege = Fit<int32_t>(sdk.AttributeNumber(kAttrPrivilege));
    m_session = Fit<int32_t>(sdk.AttributeNumber(kAttrSession));
    // The name is stored as the SDK's text, with no clamping or case change.
    m_name = sdk.AttributeText(kAttrName);
}

}  // namespace tally
