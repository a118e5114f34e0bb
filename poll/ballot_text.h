#pragma once
// The picks a voter lists after "vote" in a poll of several picks ("vote 1 3", "vote 1,3"):
// whole choice numbers separated by blanks, commas or both, in the voter's order.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tally {

struct BallotReading {
    enum class Problem {
        None,          // picks holds the ballot
        NoNumber,      // nothing but separators
        NoSuchChoice,  // token: a pick that is no choice number of the poll, as written
        Repeated,      // choice: a choice listed more than once
        TooMany,       // more picks than the poll allows
    };
    Problem problem = Problem::None;
    std::vector<int32_t> picks;
    std::string token;
    int32_t choice = 0;
};

// Reads text (what follows the command) for a poll of choiceCount choices that takes at most
// maxPicks picks. The first pick in reading order that is no choice, or that repeats one, is the
// problem named; too many picks are named only when each pick is good.
BallotReading ReadBallot(std::string_view text, int32_t choiceCount, int32_t maxPicks);

}  // namespace tally
