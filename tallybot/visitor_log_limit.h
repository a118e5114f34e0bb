#pragma once
// What keeps visitors from filling the operator's disk with tallybot's log: each kind of line a
// visitor causes (an arrival, a departure, a vote, a changed vote, a refused vote) gets at most
// kVisitorLinesPerMinute lines of its own a minute; the rest of that minute is counted and told
// in one summary line when the minute is over ("1,234 refused votes from 500 visitors in the
// last minute"). Plain C++: the time is handed in.

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace tally {

inline constexpr int kVisitorLinesPerMinute = 100;
inline constexpr std::chrono::seconds kVisitorLogWindow{60};
// Visitors told apart in one summary; beyond it they are still counted as events.
inline constexpr size_t kMaxVisitorsTold = 100000;

enum class VisitorLine { Arrival, Departure, Vote, ChangedVote, RefusedVote };
inline constexpr size_t kVisitorLineKinds = 5;

class VisitorLogLimit {
  public:
    using Clock = std::chrono::steady_clock;

    // The lines to write for one event of kind caused by visitor (a session or citizen number):
    // the summary of a minute of any kind that is over, then line itself while the kind has
    // lines left this minute. The same as Due, then Count.
    std::vector<std::string> Event(VisitorLine kind, int64_t visitor, std::string line,
                                   Clock::time_point now);
    // The summaries of the minutes that are over by now (before each event, and from a timer so
    // that a summary comes although no event follows).
    std::vector<std::string> Due(Clock::time_point now);
    // Counts one event of kind caused by visitor, after Due(now): true while the kind has lines
    // left this minute. A caller that makes its line only then pays nothing more for the events
    // beyond the share.
    bool Count(VisitorLine kind, int64_t visitor, Clock::time_point now);

  private:
    struct Window {
        Clock::time_point start;
        int64_t events = 0;
        int64_t written = 0;
        std::unordered_set<int64_t> visitors;
    };
    std::array<Window, kVisitorLineKinds> m_windows;
};

// The summary's words for each kind, in the order of VisitorLine.
inline constexpr std::array<std::string_view, kVisitorLineKinds> kVisitorLineNouns = {
    "arrivals", "departures", "votes", "changed votes", "refused votes"};

}  // namespace tally
