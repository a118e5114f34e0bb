// Reading the picks of a vote of several picks: separators, and the first problem named.

#include "poll/ballot_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/case_name.h"

namespace tally {
namespace {

using Problem = BallotReading::Problem;

// One row of the table: the ballot text, the most picks allowed, and what the reading must give.
// Rows that expect a problem still fill picks, token and choice with {}, "" and 0 for the fields
// they do not test.
struct BallotCase : NamedCase {
    std::string text;
    int32_t maxPicks;
    Problem problem;
    std::vector<int32_t> picks;  // with no problem
    std::string token;           // NoSuchChoice
    int32_t choice;              // Repeated
};
// A poll of four choices.
const BallotCase kBallotCases[] = {
    {"Blanks", "1 3", 4, Problem::None, {1, 3}, "", 0},
    {"Commas", "1,3", 4, Problem::None, {1, 3}, "", 0},
    {"BothAndRuns", " 3 ,, 1 ,4 ", 4, Problem::None, {3, 1, 4}, "", 0},
    {"VotersOrderKept", "4 2 1 3", 4, Problem::None, {4, 2, 1, 3}, "", 0},
    {"OnePick", "2", 4, Problem::None, {2}, "", 0},
    {"NothingButSeparators", " , ", 4, Problem::NoNumber, {}, "", 0},
    {"Empty", "", 4, Problem::NoNumber, {}, "", 0},
    {"AboveTheChoices", "1 7", 4, Problem::NoSuchChoice, {}, "7", 0},
    {"Zero", "0", 4, Problem::NoSuchChoice, {}, "0", 0},
    {"Fraction", "2.5", 4, Problem::NoSuchChoice, {}, "2.5", 0},
    {"Letters", "2x 1", 4, Problem::NoSuchChoice, {}, "2x", 0},
    {"Signed", "+1", 4, Problem::NoSuchChoice, {}, "+1", 0},
    {"HugeNumber", "99999999999999999999", 4, Problem::NoSuchChoice, {}, "99999999999999999999", 0},
    {"Twice", "3 1 3", 4, Problem::Repeated, {}, "", 3},
    {"FirstProblemInReadingOrder", "3 3 9", 4, Problem::Repeated, {}, "", 3},
    {"TooMany", "1 2 3", 2, Problem::TooMany, {}, "", 0},
    {"NoChoiceBeforeTooMany", "1 2 9", 2, Problem::NoSuchChoice, {}, "9", 0},
    {"AtTheLimit", "1 2", 2, Problem::None, {1, 2}, "", 0},
};

class BallotTextTest : public testing::TestWithParam<BallotCase> {};

TEST_P(BallotTextTest, ReadsThePicksOrNamesTheFirstProblem) {
    const BallotCase& c = GetParam();
    // The poll always has four choices here and only maxPicks varies by row. So "1 2 3" with a
    // limit of 2 is TooMany, while "1 7" fails because 7 lies above the four choices.
    const BallotReading reading = ReadBallot(c.text, 4, c.maxPicks);
    EXPECT_EQ(reading.problem, c.problem);
    // Picks are compared only for a clean reading, so the test sets no rule for the picks of a
    // failed one.
    if (c.problem == Problem::None) {
        EXPECT_EQ(reading.picks, c.picks);
    }
    // Token and choice are checked on every row. So a reading must leave the field of each problem
    // it did not find at its default, such as choice 0 for "Zero" and an empty token for "Twice".
    EXPECT_EQ(reading.token, c.token);
    EXPECT_EQ(reading.choice, c.choice);
}

INSTANTIATE_TEST_SUITE_P(Table, BallotTextTest, testing::ValuesIn(kBallotCases), CaseName());

}  // namespace
}  // namespace tally
