/*
 * Checks the number conversions. LeadingNumber reads a number at the start of a text and ignores
 * what follows. TextToInt32, TextToInt16 and ParseInt32 demand that the whole text be one number,
 * and round it half to even. PlainDigits accepts unsigned digits only, and DecimalText and
 * RoundHalfEven are checked on their edge values. Failures are told by their Failure number:
 * TypeMismatch for text that is no number, and Overflow for a value out of range.
 */
#include "common/numbers.h"

#include <gtest/gtest.h>

#include <optional>

#include "common/failure.h"
#include "tests/case_name.h"
#include "tests/failure_number.h"

namespace tally {
namespace {

struct LeadingCase : NamedCase {
    const char* text;
    double expected;
};

class LeadingNumberTest : public testing::TestWithParam<LeadingCase> {};

TEST_P(LeadingNumberTest, ReadsTheNumberAtTheStart) {
    EXPECT_DOUBLE_EQ(LeadingNumber(GetParam().text), GetParam().expected);
}

// Blanks, tabs and line feeds are skipped even between digits (" 1 2" reads 12), but a carriage
// return ends the number. "&H" reads hex and "&O" octal, and D works as an exponent letter like E.
// A lone sign, a lone "&", "#2" or "[NOT FOUND]" all read as 0.
INSTANTIATE_TEST_SUITE_P(
    Table, LeadingNumberTest,
    testing::Values(
        LeadingCase{"Empty", "", 0}, LeadingCase{"NoNumber", "abc", 0},
        LeadingCase{"Plain", "42", 42}, LeadingCase{"StopsAtLetter", "3x", 3},
        LeadingCase{"BlanksInside", " 1 2", 12}, LeadingCase{"TabsAndLineFeeds", "\t1\n5", 15},
        LeadingCase{"CarriageReturnStops", "1\r5", 1}, LeadingCase{"Negative", "-7", -7},
        LeadingCase{"Plus", "+7", 7}, LeadingCase{"Fraction", "2.5", 2.5},
        LeadingCase{"SecondPointStops", "1.2.3", 1.2}, LeadingCase{"LeadingPoint", ".5", 0.5},
        LeadingCase{"ExponentE", "1e3", 1000}, LeadingCase{"ExponentD", "2D2", 200},
        LeadingCase{"NegativeExponent", "5E-1", 0.5}, LeadingCase{"BareExponentLetter", "4e", 4},
        LeadingCase{"Hex", "&H1F", 31}, LeadingCase{"HexLower", "&hff", 255},
        LeadingCase{"Octal", "&O17", 15}, LeadingCase{"AmpersandAlone", "&", 0},
        LeadingCase{"SignAlone", "-", 0}, LeadingCase{"HashIsNoNumber", "#2", 0},
        LeadingCase{"NotFound", "[NOT FOUND]", 0}),
    CaseName());

TEST(LeadingNumber, TooLargeForDoubleIsOverflow) {
    // 1e400 is beyond the largest double, so reading it raises Overflow instead of giving
    // infinity.
    EXPECT_EQ(FailureNumber([] { LeadingNumber("1e400"); }), Failure::Overflow);
}

TEST(RoundHalfEven, HalvesGoToEven) {
    EXPECT_EQ(RoundHalfEven(2.5), 2);
    EXPECT_EQ(RoundHalfEven(3.5), 4);
    // Ties go to the even neighbour on both sides of zero, so -2.5 gives -2, not -3.
    EXPECT_EQ(RoundHalfEven(-2.5), -2);
    EXPECT_EQ(RoundHalfEven(2.4999), 2);
}

struct WholeCase : NamedCase {
    const char* text;
    int expected;                    // when there is no failure
    std::optional<Failure> failure;  // the expected failure, if any
};

class TextToInt32Test : public testing::TestWithParam<WholeCase> {};

TEST_P(TextToInt32Test, ConvertsWholeText) {
    const auto& c = GetParam();
    // The asking form agrees with the converting one on every row.
    EXPECT_EQ(ParseInt32(c.text), c.failure ? std::nullopt : std::optional<int32_t>(c.expected));
    if (!c.failure) {
        EXPECT_EQ(TextToInt32(c.text), c.expected);
        return;
    }
    try {
        TextToInt32(c.text);
        FAIL() << "no failure";
    } catch (const RuntimeError& e) {
        EXPECT_EQ(e.Number(), *c.failure);
        // Only the type mismatch's description is checked; the Overflow rows check the number
        // alone.
        if (c.failure == Failure::TypeMismatch) {
            EXPECT_EQ(e.Description(), "Type mismatch");
        }
    }
}

// "12.5" rounds to the even 12 and "13.5" to 14. "2147483647.5" would round to 2147483648, one
// past the int32 maximum, so it overflows. Blanks around the number are allowed but not inside it,
// unlike LeadingNumber.
INSTANTIATE_TEST_SUITE_P(
    Table, TextToInt32Test,
    testing::Values(WholeCase{"Plain", "812", 812, std::nullopt},
                    WholeCase{"BlanksAround", "  7 ", 7, std::nullopt},
                    WholeCase{"HalfDown", "12.5", 12, std::nullopt},
                    WholeCase{"HalfUp", "13.5", 14, std::nullopt},
                    WholeCase{"Negative", "-3", -3, std::nullopt},
                    WholeCase{"Exponent", "1e3", 1000, std::nullopt},
                    WholeCase{"Empty", "", 0, Failure::TypeMismatch},
                    WholeCase{"Blank", "   ", 0, Failure::TypeMismatch},
                    WholeCase{"Letters", "abc", 0, Failure::TypeMismatch},
                    WholeCase{"TrailingLetters", "3x", 0, Failure::TypeMismatch},
                    WholeCase{"InnerBlank", "1 2", 0, Failure::TypeMismatch},
                    WholeCase{"NotFound", "[NOT FOUND]", 0, Failure::TypeMismatch},
                    WholeCase{"Max", "2147483647", 2147483647, std::nullopt},
                    WholeCase{"BeyondMax", "2147483648", 0, Failure::Overflow},
                    WholeCase{"HalfBeyondMax", "2147483647.5", 0, Failure::Overflow}),
    CaseName());

TEST(TextToInt16, OverflowsBeyondSixteenBits) {
    EXPECT_EQ(TextToInt16("32767"), 32767);
    EXPECT_EQ(TextToInt16("-32768"), -32768);
    EXPECT_THROW(TextToInt16("32768"), RuntimeError);
    // 32767.5 rounds half to even up to 32768, which no longer fits sixteen bits.
    EXPECT_THROW(TextToInt16("32767.5"), RuntimeError);
}

// No leading blank for zero or positive values; a negative keeps its minus sign.
TEST(DecimalText, PlainDigitsWithoutLeadingBlank) {
    EXPECT_EQ(DecimalText(0), "0");
    EXPECT_EQ(DecimalText(-12), "-12");
    EXPECT_EQ(DecimalText(2147483647), "2147483647");
}

// What a person types as a count or a choice: digits only.
TEST(PlainDigitsTest, TakesDigitsOnlyWithin32Bits) {
    EXPECT_EQ(PlainDigits("7"), 7);
    EXPECT_EQ(PlainDigits("04"), 4);
    EXPECT_EQ(PlainDigits("2147483647"), 2147483647);
    // A sign, blank, point, exponent or any value above 2147483647 gives nullopt; even a value too
    // large for 64 bits gives nullopt rather than a wrapped number.
    for (const char* other :
         {"", "2.5", "2x", "+1", "-1", " 1", "1 2", "1e3", "2147483648", "99999999999999999999"})
        EXPECT_EQ(PlainDigits(other), std::nullopt) << other;
}

}  // namespace
}  // namespace tally
