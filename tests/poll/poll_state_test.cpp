#include "poll/poll_state.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "common/failure.h"
#include "tests/case_name.h"

namespace tally {
namespace {

// Tally with `votes` for choice 1 and the rest of `total` for choice 2.
PollState TwoChoices(float votes, float total) {
    PollState poll;
    poll.choices = {"", "1: Red", "2: Blue"};
    poll.tally = {0.0f, votes, total - votes};
    return poll;
}

struct PercentCase : NamedCase {
    float votes;
    float total;
    int percent;
    int meter;
};

// Single precision decides these: the share is rounded to a float before it is multiplied.
const std::vector<PercentCase> kPercentCases = {
    {"OneOfThree", 1, 3, 33, 33},
    {"TwoOfThree", 2, 3, 66, 67},
    {"OneOfEight", 1, 8, 12, 12},
    {"ThreeOfEight", 3, 8, 37, 38},
    {"SevenOfEight", 7, 8, 87, 88},
    {"FiftyThreeOfHundred", 53, 100, 52, 53},
    {"FiftyNineOfHundred", 59, 100, 58, 59},
    {"FiftyNineOfTwoHundred", 59, 200, 29, 29},
    {"AllVotes", 5, 5, 100, 100},
    {"ThreeOfFour", 3, 4, 75, 75},
};

class PercentTest : public testing::TestWithParam<PercentCase> {};

TEST_P(PercentTest, PercentCutsAndMeterRoundsTheSameP) {
    const PercentCase& c = GetParam();
    PollState poll = TwoChoices(c.votes, c.total);
    EXPECT_EQ(VoteTotal(poll), c.total);
    EXPECT_EQ(VotePercent(poll, 1), c.percent);
    EXPECT_EQ(MeterLevel(poll, 1), c.meter);
    EXPECT_EQ(VotePercent(poll, 1, VoteTotal(poll)), c.percent);
}

INSTANTIATE_TEST_SUITE_P(Table, PercentTest, testing::ValuesIn(kPercentCases), CaseName());

TEST(VoteTotalTest, NoVotesGivesOneAndEveryPercentZero) {
    PollState poll;
    poll.choices = {"", "a", "b"};
    poll.tally = {0.0f, 0.0f, 0.0f};
    EXPECT_EQ(VoteTotal(poll), 1.0f);
    EXPECT_EQ(VotePercent(poll, 1), 0);
    EXPECT_EQ(MeterLevel(poll, 2), 0);
}

TEST(VoteTotalTest, SlotZeroLeftOutSlotsAboveTheChoicesCounted) {
    // Three choices with 2, 1 and 1 votes, then choice 3 removed in the editor; one hand-made
    // vote for choice 0.
    PollState poll;
    poll.choices = {"", "1: a", "2: b"};
    poll.tally = {1.0f, 2.0f, 1.0f, 1.0f};
    EXPECT_EQ(VoteTotal(poll), 4.0f);
    EXPECT_EQ(VotePercent(poll, 1), 50);
    EXPECT_EQ(VotePercent(poll, 2), 25);
}

TEST(VoteTotalTest, PercentOfAMissingSlotIsSubscriptOutOfRange) {
    PollState poll = TwoChoices(1, 2);
    try {
        VotePercent(poll, 3);
        FAIL() << "no failure";
    } catch (const RuntimeError& e) {
        EXPECT_EQ(e.Number(), Failure::SubscriptOutOfRange);
    }
}

TEST(ResetPollTest, EmptiesArraysAndTheVoterIndexKeepsTheRest) {
    PollState poll;
    poll.question = "Q";
    poll.choices = {"", "a"};
    poll.tally = {0.0f, 1.0f};
    poll.resultsFile = "/tmp/r.txt";
    poll.frozen = 1;
    poll.welcomeEnabled = 1;
    poll.AddVote(812, 1);
    ResetPoll(poll);
    EXPECT_EQ(poll.choices, std::vector<std::string>{""});
    EXPECT_EQ(poll.tally, std::vector<float>{0.0f});
    EXPECT_EQ(poll.VoteCount(), 0);
    EXPECT_EQ(poll.EarlierVote(812), nullptr);
    EXPECT_EQ(poll.question, "Q");
    EXPECT_EQ(poll.resultsFile, "/tmp/r.txt");
    EXPECT_EQ(poll.frozen, 1);
    EXPECT_EQ(poll.welcomeEnabled, 1);
}

// The ordered scan the index stands for: the first column with this citizen.
const VoteColumn* ScanFirst(const PollState& poll, int32_t citizen) {
    for (size_t i = 1; i < poll.votes.size(); ++i)
        if (poll.votes[i].citizen == citizen)
            return &poll.votes[i];
    return nullptr;
}

TEST(EarlierVoteTest, SameAnswerAsTheOrderedScan) {
    // Repeated citizens (as a hand-made file may hold), negatives and numbers that collide in
    // small tables, many enough to make the index grow several times.
    std::mt19937 random(7);
    std::uniform_int_distribution<int32_t> citizens(-50, 3000);
    PollState poll;
    for (int i = 0; i < 5000; ++i)
        poll.AddVote(citizens(random) * 1024, 1 + i % 3);
    for (int32_t citizen = -60 * 1024; citizen <= 3010 * 1024; citizen += 1024)
        ASSERT_EQ(poll.EarlierVote(citizen), ScanFirst(poll, citizen)) << citizen;
}

TEST(EarlierVoteTest, ColumnsChangedAroundTheIndexStillAnswerRight) {
    PollState poll;
    poll.AddVote(1, 1);
    poll.votes.push_back(VoteColumn{2, 2});  // not through AddVote
    EXPECT_EQ(poll.EarlierVote(2), &poll.votes[2]);
    poll.AddVote(3, 1);
    EXPECT_EQ(poll.EarlierVote(3), &poll.votes[3]);
    EXPECT_EQ(poll.EarlierVote(2), &poll.votes[2]);
    poll.ClearVotes();
    EXPECT_EQ(poll.EarlierVote(3), nullptr);
    EXPECT_EQ(poll.VoteCount(), 0);
}

}  // namespace
}  // namespace tally
