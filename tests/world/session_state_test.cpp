// The location string and the reason texts of the session state.

#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "tests/case_name.h"
#include "world/session_state.h"

namespace tally {
namespace {

// Values the state holds before each parse, so a row shows which values a parse left alone.
constexpr int32_t kBeforeX = 11;
constexpr int32_t kBeforeY = 22;
constexpr int32_t kBeforeZ = 33;
constexpr int32_t kBeforeYaw = 44;

// The expected start coordinates, yaw and location error after parsing the text.
struct LocationCase : NamedCase {
    const char* text;
    int32_t x, y, z, yaw;
    int16_t error;
};

// Prints just the quoted location text when a row fails.
void PrintTo(const LocationCase& c, std::ostream* os) {
    *os << '"' << c.text << '"';
}

class LocationTest : public testing::TestWithParam<LocationCase> {};

TEST_P(LocationTest, SetsStartValuesAndError) {
    const LocationCase& c = GetParam();
    SessionState state;
    state.startX = kBeforeX;
    state.startY = kBeforeY;
    state.startZ = kBeforeZ;
    state.startYaw = kBeforeYaw;
    // Starting at -1 shows that every parse writes the error, even 0 for success.
    state.locationError = -1;

    ParseLocation(c.text, state);

    EXPECT_EQ(state.locationError, c.error);
    EXPECT_EQ(state.startX, c.x);
    EXPECT_EQ(state.startY, c.y);
    EXPECT_EQ(state.startZ, c.z);
    EXPECT_EQ(state.startYaw, c.yaw);
}

// Degrees become thousandths and yaw tenths: "1n 2w 3a 90" gives x 2000 from west, z 1000 from
// north, y 3000 from altitude, and yaw 900; south and east make z and x negative, and a yaw of
// 0.25 becomes 2.5 and rounds to the even 2.
const LocationCase kLocations[] = {
    {"Default", "0n 0w 0a 0", 0, 0, 0, 0, 0},
    {"AllFour", "1n 2w 3a 90", 2000, 3000, 1000, 900, 0},
    {"CapitalLetters", "1N 2W 3A 90", 2000, 3000, 1000, 900, 0},
    {"SouthEastNegative", "2.5s 4e", -4000, 0, -2500, 0, 0},
    {"NoAltitudeNoYaw", "1n 2w", 2000, 0, 1000, 0, 0},
    {"LettersWithoutNumbers", "n w", 0, 0, 0, 0, 0},
    {"NegativeAltitude", "0n 0w -5a 0", 0, -5000, 0, 0, 0},
    {"AltitudeLastIsAlsoYaw", "0n 0w 5a", 0, 5000, 0, 50, 0},
    {"TokensNeedBlanks", "5n7w", 5000, 0, 5000, 0, 0},
    {"FirstWestCounts", "1n 2w 3w", 2000, 0, 1000, 0, 0},
    {"LastEastCounts", "1n 2e 3e", -3000, 0, 1000, 0, 0},
    {"LastSouthCounts", "1s 2s 3w", 3000, 0, -2000, 0, 0},
    {"FirstAltitudeCounts", "1n 2w 3a 4a 5", 2000, 3000, 1000, 50, 0},
    {"NegativeYaw", "1n 2w 3a -90", 2000, 3000, 1000, -900, 0},
    {"YawHalfToEvenDown", "1n 2w 3a 0.25", 2000, 3000, 1000, 2, 0},
    {"YawHalfToEvenUp", "1n 2w 3a 0.75", 2000, 3000, 1000, 8, 0},
    {"FractionalCoordinates", "0.5n 1.25w", 1250, 0, 500, 0, 0},
    // Refused before anything is set: the values of the previous call stay.
    {"NorthAndSouth", "1n 1s 2w", kBeforeX, kBeforeY, kBeforeZ, kBeforeYaw, 1},
    {"WestAndEast", "1n 2w 3e", kBeforeX, kBeforeY, kBeforeZ, kBeforeYaw, 1},
    // Refused after the values were cleared (and the yaw read).
    {"YawWithoutAltitude", "1n 2w 90", 0, 0, 0, 900, 1},
    {"NoWestEast", "1n", 0, 0, 0, 0, 1},
    {"WestEastEqualsMarker", "1n 30000e", 0, 0, 0, 0, 1},
    {"NorthSouthEqualsMarker", "30000s 1w", 0, 0, 0, 0, 1},
    {"Empty", "", 0, 0, 0, 0, 1},
    // Overflows end the parse with failure 6 and what the steps before it set.
    {"CoordinateBeyond32Bits", "1n 3000000w", 0, 0, 0, 0, 6},
    {"AltitudeBeyond32Bits", "1n 2w 3000000a", 2000, 0, 0, 30000000, 6},
    {"YawBeyond32Bits", "1n 2w 3a 300000000", 0, 0, 0, 0, 6},
    {"NumberBeyondDouble", "1d400n 2w", 0, 0, 0, 0, 6},
};

INSTANTIATE_TEST_SUITE_P(Table, LocationTest, testing::ValuesIn(kLocations), CaseName());

// The parse is case-blind, as the capital rows show, but the caller's own text is not changed.
TEST(ParseLocation, LeavesTheCallersTextAlone) {
    std::string typed = "1N 2W";
    SessionState state;
    ParseLocation(typed, state);
    EXPECT_EQ(typed, "1N 2W");
    EXPECT_EQ(state.locationError, 0);
}

struct ReasonCase : NamedCase {
    int64_t code;
    const char* text;
};

class ReasonTest : public testing::TestWithParam<ReasonCase> {};

TEST_P(ReasonTest, SetsLastReason) {
    SessionState state;
    // A stale text proves that every code, known or not, overwrites the last reason.
    state.lastReason = "stale";
    ReasonText(GetParam().code, state);
    EXPECT_EQ(state.lastReason, GetParam().text);
}

// Only listed codes have their own text, spelled as the table holds it; gaps such as 2 and 110,
// codes past 474, negative codes and values beyond 16 bits all give "Undefined error".
const ReasonCase kReasonCases[] = {
    {"Success", 0, "Success"},
    {"FirstCode", 1, "Citizenship expired"},
    {"InvalidPassword", 13, "Invalid password"},
    {"SpellingKept", 109, "Name contains invlalid blank"},
    {"Apostrophe", 211, "Can't change owner"},
    {"LongText", 128, "Privilege password is too short"},
    {"LastCode", 474, "Not available"},
    {"GapInTable", 2, "Undefined error"},
    {"BetweenCodes", 110, "Undefined error"},
    {"PastLastCode", 475, "Undefined error"},
    {"Negative", -1, "Undefined error"},
    {"Largest16Bit", 32767, "Undefined error"},
    // Wider codes are never folded onto a 16-bit code (65536 + 13 is not 13).
    {"WrapsOntoInvalidPassword", 65536 + 13, "Undefined error"},
    {"WrapsOntoSuccess", 65536, "Undefined error"},
    {"Smallest32Bit", INT32_MIN, "Undefined error"},
    {"Largest32Bit", INT32_MAX, "Undefined error"},
};

INSTANTIATE_TEST_SUITE_P(Table, ReasonTest, testing::ValuesIn(kReasonCases), CaseName());

}  // namespace
}  // namespace tally
