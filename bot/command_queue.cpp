/*
 * Each session gets a token bucket and its own waiting list, and sessions are served in rotation.
 * Admit spends one token per whisper, refilling at kCommandsPerSecond up to kCommandBurst. Push
 * and Next keep m_turns holding each session with waiting whispers once. A departed session is
 * erased only after its last whisper is served.
 */
#include "bot/command_queue.h"

#include <algorithm>
#include <utility>

namespace tally {

bool CommandQueue::Admit(int32_t session, PumpClock::time_point now) {
    auto [it, fresh] = m_speakers.try_emplace(session);
    Speaker& speaker = it->second;
    // A first whisper starts the refill clock now and keeps Speaker's default token count.
    if (fresh) {
        speaker.refilled = now;
    } else {
        const double seconds = std::chrono::duration<double>(now - speaker.refilled).count();
        // No elapsed time, or a clock that stepped back, adds nothing and leaves refilled where it
        // was.
        if (seconds > 0) {
            speaker.tokens = std::min(kCommandBurst, speaker.tokens + seconds * kCommandsPerSecond);
            speaker.refilled = now;
        }
    }
    // A refused whisper is counted in m_dropped.
    if (speaker.tokens < 1.0) {
        ++m_dropped;
        return false;
    }
    speaker.tokens -= 1.0;
    return true;
}

void CommandQueue::Push(Whisper whisper) {
    Speaker& speaker = m_speakers[whisper.session];
    // The session joins the rotation only when its list goes from empty to non-empty, so it is
    // never in m_turns twice.
    if (speaker.waiting.empty())
        m_turns.push_back(whisper.session);
    speaker.waiting.push_back(std::move(whisper));
    ++m_waiting;
}

std::optional<Whisper> CommandQueue::Next() {
    while (!m_turns.empty()) {
        const int32_t session = m_turns.front();
        m_turns.pop_front();
        auto it = m_speakers.find(session);
        // Entries whose speaker is gone or has nothing waiting are skipped.
        if (it == m_speakers.end() || it->second.waiting.empty())
            continue;
        Whisper whisper = std::move(it->second.waiting.front());
        it->second.waiting.pop_front();
        --m_waiting;
        // A speaker with more waiting goes to the back, so the others get one whisper each first.
        if (!it->second.waiting.empty())
            m_turns.push_back(session);
        else if (it->second.left)
            m_speakers.erase(it);
        return whisper;
    }
    return std::nullopt;
}

void CommandQueue::Forget(int32_t session) {
    auto it = m_speakers.find(session);
    if (it == m_speakers.end())
        return;
    if (it->second.waiting.empty())
        m_speakers.erase(it);
    else
        it->second.left = true;
}

}  // namespace tally
