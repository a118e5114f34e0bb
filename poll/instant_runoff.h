#pragma once
// The instant-runoff count of ranked ballots.
//
// Each round counts every continuing ballot for its highest-ranked continuing choice. A choice
// with more than half of the continuing ballots wins. Otherwise the choice with the fewest is
// eliminated and its ballots move on to their next continuing choice; a ballot with none left is
// exhausted. Ties for elimination go to the choice with fewer ballots in the latest earlier round
// where the tied choices differ, and when they never differ, to the highest choice number. Two
// last continuing choices with as many ballots each are a tie: both are winners.

#include <cstdint>
#include <span>
#include <vector>

namespace tally {

struct RunoffRound {
    std::vector<int32_t> continuing;  // the choices still in, in choice order
    std::vector<int64_t> counts;      // the ballots of each continuing choice, in the same order
    int64_t exhausted = 0;            // ballots with no continuing choice left, so far
    std::vector<int32_t> eliminated;  // at the end of this round; empty in the last round

    // The ballots of a continuing choice this round; 0 for one that is no longer in.
    int64_t CountOf(int32_t choice) const;
};

struct RunoffResult {
    std::vector<RunoffRound> rounds;
    std::vector<int32_t> winners;  // one; both of a final tie; none without ballots
};

// Ballots are laid out flat: ballot b holds picks[ballotEnds[b - 1]] up to, not including,
// picks[ballotEnds[b]] (the first ballot starts at 0), each a choice number from 1 to choiceCount
// in the voter's order, first preference first. A pick outside that range is passed over.
// Without ballots there is one round, every choice at 0, and no winner.
RunoffResult CountInstantRunoff(int32_t choiceCount, std::span<const int32_t> picks,
                                std::span<const uint64_t> ballotEnds);

}  // namespace tally
