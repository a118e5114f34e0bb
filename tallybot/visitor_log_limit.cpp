/*
 * Turns visitor events into log lines, letting each line kind write a limited share per minute and
 * folding a minute that went over into one summary when it ends. Event calls Due before Count, so
 * a kind's ended minute is told and reset before the new event starts the next one.
 */
#include "tallybot/visitor_log_limit.h"

#include "common/text.h"

namespace tally {

std::vector<std::string> VisitorLogLimit::Due(Clock::time_point now) {
    std::vector<std::string> lines;
    for (size_t kind = 0; kind < kVisitorLineKinds; ++kind) {
        Window& window = m_windows[kind];
        // A minute runs from its first event and is over once kVisitorLogWindow has passed since
        // then.
        if (window.events == 0 || now - window.start < kVisitorLogWindow)
            continue;
        // Only a minute in which lines were left out needs telling: the others are in full.
        if (window.events > window.written)
            lines.push_back(GroupedNumber(window.events) + " " +
                            std::string(kVisitorLineNouns[kind]) + " from " +
                            GroupedNumber(static_cast<int64_t>(window.visitors.size())) +
                            " visitors in the last minute");
        window = Window{};
    }
    return lines;
}

std::vector<std::string> VisitorLogLimit::Event(VisitorLine kind, int64_t visitor, std::string line,
                                                Clock::time_point now) {
    std::vector<std::string> lines = Due(now);
    if (Count(kind, visitor, now))
        lines.push_back(std::move(line));
    return lines;
}

bool VisitorLogLimit::Count(VisitorLine kind, int64_t visitor, Clock::time_point now) {
    Window& window = m_windows[static_cast<size_t>(kind)];
    if (window.events == 0)
        window.start = now;
    ++window.events;
    if (window.visitors.size() < kMaxVisitorsTold)
        window.visitors.insert(visitor);
    // Past the share the event is still counted, so 150 events in one minute write 100 lines and a
    // summary saying 150.
    if (window.written >= kVisitorLinesPerMinute)
        return false;
    ++window.written;
    return true;
}

}  // namespace tally
