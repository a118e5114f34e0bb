#pragma once
// The session state of the world link that the login and the disconnect handler share, the
// location string the operator types, and the texts of the SDK's reason codes.

#include <cstdint>
#include <string>
#include <string_view>

namespace tally {

// Values of locationError other than the number of a failure.
inline constexpr int16_t kLocationValid = 0;
inline constexpr int16_t kLocationRefused = 1;

// One coordinate unit of a location string is this many SDK units; the yaw is typed in degrees
// and kept in tenths of a degree.
inline constexpr double kCoordinateScale = 1000.0;
inline constexpr double kYawScale = 10.0;

// What a value that the string does not give keeps while parsing; a value read from the string
// that equals its marker counts as not given.
inline constexpr double kUnsetPlaneMarker = -30000.0;
inline constexpr double kUnsetAltitudeMarker = -300000.0;

// The text for every reason code that the table does not hold.
inline constexpr const char* kUndefinedReason = "Undefined error";

struct SessionState {
    std::string botName;    // as typed in the login window; set by Bot::Login
    std::string worldName;  // likewise
    int32_t startX = 0;     // west-east: west positive
    int32_t startY = 0;     // altitude
    int32_t startZ = 0;     // north-south: north positive
    int32_t startYaw = 0;   // tenths of a degree
    // 0: valid; 1: refused; any other value: the number of the failure that ended the parse.
    int16_t locationError = 0;
    std::string lastReason;  // the text ReasonText found last
};

// Parses a location such as "1n 2w 3a 90" (north-south, west-east, optional altitude, optional
// yaw in degrees; letters in either case) into startX, startY, startZ, startYaw and
// locationError of the state. The caller's text is not changed. Never throws: an overflow (a
// coordinate or yaw beyond 32 bits, or a number beyond double precision) leaves its failure
// number, 6, in locationError.
void ParseLocation(std::string_view text, SessionState& state);

// The text of an SDK reason code: the table's text, "Undefined error" for any other code. The
// codes are taken at their full width, so a code that does not fit 16 bits simply has no text
// of its own (it is never narrowed onto another code).
std::string_view ReasonTextFor(int64_t code);

// Sets lastReason to ReasonTextFor(code).
void ReasonText(int64_t code, SessionState& state);

}  // namespace tally
