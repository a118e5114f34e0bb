#pragma once
// The whispers waiting for the pump, served fairly. Each speaking session has a budget of
// commands (a token bucket: kCommandsPerSecond, at most kCommandBurst saved up); a whisper beyond
// it is dropped on arrival without a reply and costs next to nothing. Sessions with whispers
// waiting are served in turn, one whisper each, so a flood from one visitor never holds up the
// others. A person typing at a human pace never meets the budget.

#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <unordered_map>

namespace tally {

inline constexpr double kCommandsPerSecond = 5.0;
inline constexpr double kCommandBurst = 10.0;

using PumpClock = std::chrono::steady_clock;

// One whisper as it arrived: the speaker's session and name, the text, and the citizen number
// the roster held for that session at that moment (none when the roster did not hold it).
struct Whisper {
    int32_t session = 0;
    std::string speaker;
    std::string text;
    std::optional<int32_t> citizen;
};

class CommandQueue {
  public:
    // Takes one command from the session's budget; false when it is spent, and the whisper is
    // to be dropped.
    bool Admit(int32_t session, PumpClock::time_point now);
    // A whisper that was admitted waits for its turn.
    void Push(Whisper whisper);
    // The next whisper in turn: the oldest of the session whose turn it is.
    std::optional<Whisper> Next();
    bool Empty() const { return m_turns.empty(); }
    // A session left: its budget is forgotten once its waiting whispers (said before it left)
    // have been served.
    void Forget(int32_t session);
    size_t Waiting() const { return m_waiting; }
    size_t Dropped() const { return m_dropped; }

  private:
    struct Speaker {
        double tokens = kCommandBurst;
        PumpClock::time_point refilled{};
        std::deque<Whisper> waiting;
        bool left = false;
    };

    std::unordered_map<int32_t, Speaker> m_speakers;
    std::deque<int32_t> m_turns;  // sessions with whispers waiting, in the order they are served
    size_t m_waiting = 0;
    size_t m_dropped = 0;
};

}  // namespace tally
