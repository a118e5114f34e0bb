// The instant-runoff count: known elections with their rounds, the tie rules, and a differential
// check against a plain recount of every round on random ballots.

#include "poll/instant_runoff.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "tests/case_name.h"

namespace tally {
namespace {

struct Flat {
    std::vector<int32_t> picks;
    std::vector<uint64_t> ends;

    void Add(int copies, const std::vector<int32_t>& ranking) {
        for (int i = 0; i < copies; ++i) {
            picks.insert(picks.end(), ranking.begin(), ranking.end());
            ends.push_back(picks.size());
        }
    }
};

struct Group {
    int copies;
    std::vector<int32_t> ranking;
};

// One round as the results show it: the count of each continuing choice, the ballots exhausted
// so far, and the choice eliminated at its end (0 in the last round).
struct Round {
    std::map<int32_t, int64_t> counts;
    int64_t exhausted;
    int32_t eliminated;
    bool operator==(const Round&) const = default;
};

std::vector<Round> RoundsOf(const RunoffResult& result) {
    std::vector<Round> rounds;
    for (const RunoffRound& round : result.rounds) {
        Round shown{{}, round.exhausted, 0};
        for (size_t i = 0; i < round.continuing.size(); ++i)
            shown.counts[round.continuing[i]] = round.counts[i];
        EXPECT_LE(round.eliminated.size(), 1u);
        if (!round.eliminated.empty())
            shown.eliminated = round.eliminated.front();
        rounds.push_back(shown);
    }
    return rounds;
}

void PrintTo(const Round& round, std::ostream* os) {
    for (const auto& [choice, count] : round.counts)
        *os << choice << ":" << count << " ";
    *os << "exhausted " << round.exhausted << " eliminated " << round.eliminated;
}

struct RunoffCase : NamedCase {
    int32_t choices;
    std::vector<Group> ballots;
    std::vector<Round> rounds;
    std::vector<int32_t> winners;
};
const RunoffCase kRunoffCases[] = {
    // The textbook choice of a state capital (1 Memphis, 2 Nashville, 3 Chattanooga,
    // 4 Knoxville), per hundred voters: Knoxville wins in the third round although Memphis leads
    // the first preferences.
    {"CapitalOfTennessee",
     4,
     {{42, {1, 2, 3, 4}}, {26, {2, 3, 4, 1}}, {15, {3, 4, 2, 1}}, {17, {4, 3, 2, 1}}},
     {{{{1, 42}, {2, 26}, {3, 15}, {4, 17}}, 0, 3},
      {{{1, 42}, {2, 26}, {4, 32}}, 0, 2},
      {{{1, 42}, {4, 58}}, 0, 0}},
     {4}},
    {"MajorityInTheFirstRound",
     3,
     {{5, {2}}, {4, {1, 2}}},
     {{{{1, 4}, {2, 5}, {3, 0}}, 0, 0}},
     {2}},
    // Half is not a majority: 6 of 12 goes on.
    {"PartialRankingsAreExhausted",
     3,
     {{6, {1}}, {4, {2}}, {2, {3}}},
     {{{{1, 6}, {2, 4}, {3, 2}}, 0, 3}, {{{1, 6}, {2, 4}}, 2, 0}},
     {1}},
    // 2 and 3 tie for the fewest in round two; 2 had fewer in round one, so 2 goes, although the
    // number rule alone would take 3.
    {"EliminationTieGoesByTheLatestEarlierRoundThatDiffers",
     4,
     {{6, {1}}, {2, {2}}, {3, {3}}, {1, {4, 2}}},
     {{{{1, 6}, {2, 2}, {3, 3}, {4, 1}}, 0, 4},
      {{{1, 6}, {2, 3}, {3, 3}}, 0, 2},
      {{{1, 6}, {3, 3}}, 3, 0}},
     {1}},
    // 2 and 3 never differ: the higher number goes, and its ballots make a tie of the last two.
    {"EliminationTieThatNeverDiffersTakesTheHighestNumber",
     3,
     {{4, {1}}, {2, {2}}, {2, {3, 2}}},
     {{{{1, 4}, {2, 2}, {3, 2}}, 0, 3}, {{{1, 4}, {2, 4}}, 0, 0}},
     {1, 2}},
    {"TieOfTheLastTwoIsATie", 2, {{3, {1, 2}}, {3, {2}}}, {{{{1, 3}, {2, 3}}, 0, 0}}, {1, 2}},
    {"NoBallotsNoWinner", 3, {}, {{{{1, 0}, {2, 0}, {3, 0}}, 0, 0}}, {}},
    {"OneChoice", 1, {{3, {1}}}, {{{{1, 3}}, 0, 0}}, {1}},
    // A choice nobody ranks first goes first, one elimination a round.
    {"ChoicesWithoutBallotsGoOneARound",
     4,
     {{3, {1}}, {2, {2, 1}}, {2, {3, 2}}},
     {{{{1, 3}, {2, 2}, {3, 2}, {4, 0}}, 0, 4},
      {{{1, 3}, {2, 2}, {3, 2}}, 0, 3},
      {{{1, 3}, {2, 4}}, 0, 0}},
     {2}},
};

class RunoffTest : public testing::TestWithParam<RunoffCase> {};

TEST_P(RunoffTest, GivesTheKnownRoundsAndWinners) {
    const RunoffCase& c = GetParam();
    Flat flat;
    for (const Group& group : c.ballots)
        flat.Add(group.copies, group.ranking);
    const RunoffResult result = CountInstantRunoff(c.choices, flat.picks, flat.ends);
    EXPECT_EQ(RoundsOf(result), c.rounds);
    EXPECT_EQ(result.winners, c.winners);
}

INSTANTIATE_TEST_SUITE_P(Table, RunoffTest, testing::ValuesIn(kRunoffCases), CaseName());

TEST(RunoffEdgeTest, PicksOutsideTheChoicesArePassedOverAndAPollWithoutChoicesHasNoRound) {
    Flat flat;
    flat.Add(1, {0, 9, 2});
    flat.Add(1, {-1});
    const RunoffResult result = CountInstantRunoff(2, flat.picks, flat.ends);
    EXPECT_EQ(RoundsOf(result), (std::vector<Round>{{{{1, 0}, {2, 1}}, 1, 0}}));
    EXPECT_EQ(result.winners, std::vector<int32_t>{2});
    EXPECT_TRUE(CountInstantRunoff(0, flat.picks, flat.ends).rounds.empty());
}

// The rule read as plainly as it is written: every round recounts every ballot from its first
// pick; ties are broken by walking the recorded rounds back.
RunoffResult PlainRecount(int32_t choices, const std::vector<std::vector<int32_t>>& ballots) {
    RunoffResult result;
    std::set<int32_t> in;
    for (int32_t choice = 1; choice <= choices; ++choice)
        in.insert(choice);
    std::vector<std::map<int32_t, int64_t>> history;
    for (;;) {
        std::map<int32_t, int64_t> counts;
        for (const int32_t choice : in)
            counts[choice] = 0;
        int64_t exhausted = 0;
        for (const auto& ballot : ballots) {
            auto top = std::find_if(ballot.begin(), ballot.end(),
                                    [&](int32_t choice) { return in.count(choice) != 0; });
            if (top == ballot.end())
                ++exhausted;
            else
                ++counts[*top];
        }
        history.push_back(counts);
        RunoffRound round;
        for (const auto& [choice, count] : counts) {
            round.continuing.push_back(choice);
            round.counts.push_back(count);
        }
        round.exhausted = exhausted;
        result.rounds.push_back(round);
        const int64_t live = static_cast<int64_t>(ballots.size()) - exhausted;
        if (live == 0)
            return result;
        for (const auto& [choice, count] : counts)
            if (2 * count > live) {
                result.winners = {choice};
                return result;
            }
        if (in.size() == 2) {
            result.winners.assign(in.begin(), in.end());
            return result;
        }
        int64_t fewest = live;
        for (const auto& [choice, count] : counts)
            fewest = std::min(fewest, count);
        std::set<int32_t> tied;
        for (const auto& [choice, count] : counts)
            if (count == fewest)
                tied.insert(choice);
        for (size_t back = history.size() - 1; back-- > 0 && tied.size() > 1;) {
            int64_t least = -1;
            for (const int32_t choice : tied)
                if (least < 0 || history[back][choice] < least)
                    least = history[back][choice];
            std::erase_if(tied, [&](int32_t choice) { return history[back][choice] != least; });
        }
        const int32_t out = *tied.rbegin();
        result.rounds.back().eliminated = {out};
        in.erase(out);
    }
}

TEST(RunoffDifferentialTest, AgreesWithAPlainRecountOnRandomBallots) {
    std::mt19937 random(20261213);
    for (int poll = 0; poll < 3000; ++poll) {
        const int32_t choices = std::uniform_int_distribution<int32_t>(1, 6)(random);
        // Few ballots make ties common.
        const int ballotCount =
            std::uniform_int_distribution<int>(0, poll % 3 == 0 ? 8 : 40)(random);
        std::vector<std::vector<int32_t>> ballots;
        Flat flat;
        for (int b = 0; b < ballotCount; ++b) {
            std::vector<int32_t> order;
            for (int32_t choice = 1; choice <= choices; ++choice)
                order.push_back(choice);
            std::shuffle(order.begin(), order.end(), random);
            order.resize(
                static_cast<size_t>(std::uniform_int_distribution<int32_t>(1, choices)(random)));
            flat.Add(1, order);
            ballots.push_back(order);
        }
        const RunoffResult fast = CountInstantRunoff(choices, flat.picks, flat.ends);
        const RunoffResult plain = PlainRecount(choices, ballots);
        ASSERT_EQ(RoundsOf(fast), RoundsOf(plain)) << "poll " << poll;
        ASSERT_EQ(fast.winners, plain.winners) << "poll " << poll;
    }
}

}  // namespace
}  // namespace tally
