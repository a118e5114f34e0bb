#pragma once
// The limits a world puts on a login (the reason codes it answers with are in world/reasons.h).

#include <cstddef>
#include <cstdint>

namespace tally::sim {

// Longest avatar name a world accepts.
inline constexpr size_t kMaxNameLength = 16;
// Avatar types a world knows.
inline constexpr int32_t kMinAvatarType = 0;
inline constexpr int32_t kMaxAvatarType = 255;

}  // namespace tally::sim
