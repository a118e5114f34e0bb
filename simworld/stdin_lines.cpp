/*
 * Turns standard input into line callbacks: ReadSome appends raw bytes to m_buffer, and Deliver
 * cuts complete lines off the front and passes them to onLine, then calls onEnd once after input
 * has ended. A regular file is read whole in the constructor, and its delivery is posted to the
 * event loop. A pipe or terminal is watched by a read notifier that triggers one read and one
 * delivery each time input is ready. Pause and Resume hold back delivery only, so bytes keep
 * collecting in the buffer meanwhile.
 */
#include "simworld/stdin_lines.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <QTimer>
#include <cerrno>

namespace tally::sim {
namespace {

constexpr int kStdin = 0;
constexpr size_t kReadChunk = 4096;

}  // namespace

StdinLines::StdinLines(std::function<void(const std::string&)> onLine, std::function<void()> onEnd,
                       QObject* parent)
    : QObject(parent), m_onLine(std::move(onLine)), m_onEnd(std::move(onEnd)) {
    struct stat info {};
    bool regular = ::fstat(kStdin, &info) == 0 && S_ISREG(info.st_mode);
    // fcntl fails when descriptor 0 is not open; taking that path lets the first read fail and end
    // input at once.
    if (regular || ::fcntl(kStdin, F_GETFD) < 0) {
        // A file cannot be watched for readiness: it is always ready. Read it whole.
        while (!m_ended)
            ReadSome();
        // Posted, not called, so no line arrives before the constructor has returned and the event
        // loop runs.
        QTimer::singleShot(0, this, &StdinLines::Deliver);
    } else {
        m_notifier = std::make_unique<QSocketNotifier>(kStdin, QSocketNotifier::Read);
        connect(m_notifier.get(), &QSocketNotifier::activated, this, [this] {
            ReadSome();
            Deliver();
        });
    }
}

StdinLines::~StdinLines() = default;

void StdinLines::ReadSome() {
    char chunk[kReadChunk];
    ssize_t count = ::read(kStdin, chunk, sizeof chunk);
    if (count > 0) {
        m_buffer.append(chunk, static_cast<size_t>(count));
    } else if (count == 0 || (errno != EINTR && errno != EAGAIN)) {
        m_ended = true;
        // A descriptor at end of file stays readable, so the notifier would otherwise fire without
        // end.
        if (m_notifier)
            m_notifier->setEnabled(false);
    }
}

void StdinLines::Resume() {
    m_paused = false;
    QTimer::singleShot(0, this, &StdinLines::Deliver);
}

void StdinLines::Deliver() {
    // An onLine callback that leads back here returns at once, and the outer loop goes on with the
    // buffer.
    if (m_delivering)
        return;
    m_delivering = true;
    while (!m_paused) {
        size_t end = m_buffer.find('\n');
        if (end == std::string::npos)
            break;
        std::string line = m_buffer.substr(0, end);
        m_buffer.erase(0, end + 1);
        // Example: "quit\r\n" is delivered as "quit".
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        m_onLine(line);
    }
    // A last line with no newline, e.g. "quit" at end of file, is delivered before onEnd.
    if (!m_paused && m_ended && !m_endReported) {
        if (!m_buffer.empty()) {
            std::string line;
            line.swap(m_buffer);
            m_onLine(line);
        }
        // Checked again because the onLine call just above may have paused delivery.
        if (!m_paused) {
            m_endReported = true;
            m_onEnd();
        }
    }
    m_delivering = false;
}

}  // namespace tally::sim
