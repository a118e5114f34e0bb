#pragma once
// The reason codes that the simulated universe and the SimSdk give (their texts are the bot's
// own reason table, world/session_state.h), and the limits a world puts on a login.

#include <cstddef>
#include <cstdint>

namespace tally::sim {

inline constexpr int32_t kReasonSuccess = 0;
inline constexpr int32_t kReasonNoSuchCitizen = 3;
inline constexpr int32_t kReasonWorldNotRunning = 27;
inline constexpr int32_t kReasonInvalidPrivilegePassword = 43;
inline constexpr int32_t kReasonNameAlreadyUsed = 107;
inline constexpr int32_t kReasonNameInvalidCharacter = 108;
inline constexpr int32_t kReasonNameTooLong = 112;
inline constexpr int32_t kReasonNameTooShort = 113;
inline constexpr int32_t kReasonTimeout = 402;
inline constexpr int32_t kReasonNoUniverse = 404;
inline constexpr int32_t kReasonMessageTooLong = 426;
inline constexpr int32_t kReasonNotInitialized = 444;
inline constexpr int32_t kReasonOutBufferFull = 446;
inline constexpr int32_t kReasonInvalidAttribute = 448;
inline constexpr int32_t kReasonProtocolError = 463;
inline constexpr int32_t kReasonQueryInProgress = 464;
inline constexpr int32_t kReasonEjected = 466;
inline constexpr int32_t kReasonConnectionLost = 471;

// Longest avatar name a world accepts.
inline constexpr size_t kMaxNameLength = 16;
// Avatar types a world knows.
inline constexpr int32_t kMinAvatarType = 0;
inline constexpr int32_t kMaxAvatarType = 255;

}  // namespace tally::sim
