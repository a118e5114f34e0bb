#include "poll/instant_runoff.h"

#include <algorithm>
#include <iterator>

namespace tally {
namespace {

// Among the choices tied for the fewest ballots in the latest round, the one to eliminate: those
// with the fewest in the latest earlier round where they differ, again and again further back,
// and last the highest choice number.
int32_t ChoiceToEliminate(std::vector<int32_t> tied, const std::vector<RunoffRound>& rounds) {
    for (size_t round = rounds.size() - 1; round-- > 0 && tied.size() > 1;) {
        const RunoffRound& earlier = rounds[round];
        int64_t fewest = earlier.CountOf(tied.front());
        for (const int32_t choice : tied)
            fewest = std::min(fewest, earlier.CountOf(choice));
        std::erase_if(tied, [&](int32_t choice) { return earlier.CountOf(choice) != fewest; });
    }
    return *std::max_element(tied.begin(), tied.end());
}

}  // namespace

int64_t RunoffRound::CountOf(int32_t choice) const {
    const auto found = std::lower_bound(continuing.begin(), continuing.end(), choice);
    if (found == continuing.end() || *found != choice)
        return 0;
    return counts[static_cast<size_t>(std::distance(continuing.begin(), found))];
}

RunoffResult CountInstantRunoff(int32_t choiceCount, std::span<const int32_t> picks,
                                std::span<const uint64_t> ballotEnds) {
    RunoffResult result;
    if (choiceCount <= 0)
        return result;
    const auto slots = static_cast<size_t>(choiceCount) + 1;
    std::vector<bool> stillIn(slots, true);
    stillIn[0] = false;
    std::vector<int32_t> continuing;
    for (int32_t choice = 1; choice <= choiceCount; ++choice)
        continuing.push_back(choice);

    // Each ballot sits with the choice it counts for now; eliminating a choice moves only the
    // ballots it held, so the whole count reads each pick at most once.
    std::vector<std::vector<size_t>> holding(slots);
    std::vector<uint64_t> at(ballotEnds.size());  // where each ballot's current pick stands
    int64_t exhausted = 0;
    const auto place = [&](size_t ballot, uint64_t from) {
        const uint64_t end = std::min<uint64_t>(ballotEnds[ballot], picks.size());
        for (uint64_t pick = from; pick < end; ++pick) {
            const int32_t choice = picks[pick];
            if (choice >= 1 && choice <= choiceCount && stillIn[static_cast<size_t>(choice)]) {
                at[ballot] = pick;
                holding[static_cast<size_t>(choice)].push_back(ballot);
                return;
            }
        }
        ++exhausted;
    };
    uint64_t start = 0;
    for (size_t ballot = 0; ballot < ballotEnds.size(); ++ballot) {
        place(ballot, start);
        start = ballotEnds[ballot];
    }

    for (;;) {
        RunoffRound& round = result.rounds.emplace_back();
        round.continuing = continuing;
        round.exhausted = exhausted;
        int64_t live = 0;
        for (const int32_t choice : continuing) {
            round.counts.push_back(
                static_cast<int64_t>(holding[static_cast<size_t>(choice)].size()));
            live += round.counts.back();
        }
        if (live == 0)
            return result;  // no ballots: no winner
        for (size_t i = 0; i < continuing.size(); ++i) {
            if (round.counts[i] * 2 > live) {
                result.winners = {continuing[i]};
                return result;
            }
        }
        if (continuing.size() == 2) {
            result.winners = continuing;  // no majority between two: as many ballots each
            return result;
        }
        const int64_t fewest = *std::min_element(round.counts.begin(), round.counts.end());
        std::vector<int32_t> tied;
        for (size_t i = 0; i < continuing.size(); ++i)
            if (round.counts[i] == fewest)
                tied.push_back(continuing[i]);
        const int32_t out = ChoiceToEliminate(std::move(tied), result.rounds);
        result.rounds.back().eliminated = {out};
        stillIn[static_cast<size_t>(out)] = false;
        std::erase(continuing, out);
        const std::vector<size_t> moving = std::move(holding[static_cast<size_t>(out)]);
        holding[static_cast<size_t>(out)].clear();
        for (const size_t ballot : moving)
            place(ballot, at[ballot] + 1);
    }
}

}  // namespace tally
