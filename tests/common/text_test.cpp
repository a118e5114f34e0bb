// Characters of UTF-8 texts: counting, skipping and lower-casing.

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "common/text.h"
#include "tests/case_name.h"

namespace tally {
namespace {

// A text, a character position counted from 1, and the bytes expected from that character on.
struct FromCase : NamedCase {
    std::string text;
    // A position of 0 is taken as 1, and a position past the last character gives an empty text.
    size_t position;
    std::string rest;
};

class Utf8FromCharacterTest : public testing::TestWithParam<FromCase> {};

TEST_P(Utf8FromCharacterTest, SkipsWholeCharacters) {
    EXPECT_EQ(Utf8FromCharacter(GetParam().text, GetParam().position), GetParam().rest);
}

// Positions count characters, not bytes. In the voté row, the two-byte letter is the fourth
// character, so position 6 lands on "7" although it is the seventh byte. An invalid byte counts as
// one character. In a truncated or overlong sequence, the lead byte counts as one character and
// the leftover continuation byte as the next, so position 6 lands on that leftover byte.
const FromCase kFromCases[] = {
    {"Ascii", "vote 2", 6, "2"},
    {"PastTheEnd", "votes", 6, ""},
    {"FirstPosition", "vote", 1, "vote"},
    {"PositionZeroIsOne", "vote", 0, "vote"},
    {"TwoByteLetter", "vot\xc3\xa9 7", 6, "7"},  // voté 7
    {"ThreeByteCharacter",
     "vote\xe2\x82\xac"
     "3",
     6, "3"},  // vote€3
    {"FourByteCharacter",
     "vote\xf0\x9f\x98\x80"
     "4",
     6, "4"},
    {"MalformedByteIsOneCharacter",
     "vote\xff"
     "5",
     6, "5"},
    {"TruncatedSequenceIsOneCharacter",
     "vote\xe2\x82"
     "6",
     6,
     "\x82"
     "6"},
    {"OverlongFormIsNotOneCharacter",
     "vote\xc0\xaf"
     "7",
     6,
     "\xaf"
     "7"},
};

INSTANTIATE_TEST_SUITE_P(Table, Utf8FromCharacterTest, testing::ValuesIn(kFromCases), CaseName());

// A three-byte sequence followed by one invalid byte makes 2 characters.
TEST(Utf8Length, CountsCharactersNotBytes) {
    EXPECT_EQ(Utf8Length("Zo\xc3\xab"), 3u);
    EXPECT_EQ(Utf8Length("\xe2\x82\xac\xff"), 2u);
    EXPECT_EQ(Utf8Length(""), 0u);
}

// A text and what a function makes of it, named for the test's output.
struct TextCase : NamedCase {
    std::string text;
    std::string expected;
};

class Utf8LowerTest : public testing::TestWithParam<TextCase> {};

TEST_P(Utf8LowerTest, LowersLetters) {
    EXPECT_EQ(Utf8Lower(GetParam().text), GetParam().expected);
}

const TextCase kLowerCases[] = {
    {"Ascii", "VoTe 2 RESULTS", "vote 2 results"},
    {"Latin1", "\xc3\x89L\xc3\x89ONORE", "\xc3\xa9l\xc3\xa9onore"},  // ÉLÉONORE
    {"MultiplicationSignStays", "\xc3\x97", "\xc3\x97"},             // ×
    {"LatinExtendedA",
     "\xc5\x81\xc3\xb3"
     "d\xc5\xba",
     "\xc5\x82\xc3\xb3"
     "d\xc5\xba"},                                         // Łódź
    {"CapitalYWithDiaeresis", "\xc5\xb8", "\xc3\xbf"},     // Ÿ -> ÿ
    {"DottedCapitalIStays", "\xc4\xb0", "\xc4\xb0"},       // never lowered into ASCII "i"
    {"Greek", "\xce\xa9\xce\x91", "\xcf\x89\xce\xb1"},     // ΩΑ
    {"Cyrillic", "\xd0\x81\xd0\x96", "\xd1\x91\xd0\xb6"},  // ЁЖ
    {"MalformedBytesKept",
     "A\xff\xc3"
     "B",
     "a\xff\xc3"
     "b"},
};

INSTANTIATE_TEST_SUITE_P(Table, Utf8LowerTest, testing::ValuesIn(kLowerCases), CaseName());

TEST(EqualIgnoringCase, ComparesLetterCaseFree) {
    // Case is folded on accented capitals too, and a text that is only a prefix of the other does
    // not count as equal.
    EXPECT_TRUE(EqualIgnoringCase("ZO\xc3\x8b", "zo\xc3\xab"));
    EXPECT_FALSE(EqualIgnoringCase("Ann", "Anne"));
}

// A visitor's text in the log: one line that reads as it was sent.
class LogSafeTest : public testing::TestWithParam<TextCase> {};

TEST_P(LogSafeTest, EscapesWhatCouldBreakOrTurnTheLine) {
    EXPECT_EQ(LogSafe(GetParam().text), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Texts, LogSafeTest,
                         testing::ValuesIn(std::vector<TextCase>{
                             {"PlainAndAccentedStayAsTheyAre", "Zoë votes 2", "Zoë votes 2"},
                             {"LineBreaksAndEscape", "a\r\nb\x1b[2J", "a\\x0D\\x0Ab\\x1B[2J"},
                             {"DeleteAndNul", std::string("x\x7fy\0z", 5), "x\\x7Fy\\x00z"},
                             {"BackslashDoubled", "a\\x0A", "a\\\\x0A"},
                             {"RightToLeftOverride", "abc\u202Efed", "abc\\u{202E}fed"},
                             {"IsolatesAndMarks", "\u2066a\u2069\u200F\u061C",
                              "\\u{2066}a\\u{2069}\\u{200F}\\u{061C}"},
                             {"C1Control", "a\u0085b", "a\\u{0085}b"},
                             {"BrokenUtf8StaysBytes",
                              "a\xff"
                              "b",
                              "a\xff"
                              "b"},
                         }),
                         CaseName());

// Commas go every three digits counted from the right, and the minus sign stays in front of the
// first group.
TEST(GroupedNumber, SeparatesThousandsWithCommas) {
    EXPECT_EQ(GroupedNumber(0), "0");
    EXPECT_EQ(GroupedNumber(999), "999");
    EXPECT_EQ(GroupedNumber(1234), "1,234");
    EXPECT_EQ(GroupedNumber(1000000), "1,000,000");
    EXPECT_EQ(GroupedNumber(-12345), "-12,345");
}

}  // namespace
}  // namespace tally
