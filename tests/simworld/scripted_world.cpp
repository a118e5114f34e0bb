/*
 * A one-client loopback server for adapter tests. The constructor binds a listener on a port the
 * kernel chooses and starts Run on a thread, which accepts one client and collects its lines. Only
 * once the first line (the login) has arrived does Run begin sending the scripted answer, plus
 * anything Say appends. m_mutex guards m_outgoing, m_partial and m_lines, which the test thread
 * (Say, WaitForLine) and Run share, and m_changed wakes WaitForLine when lines come in. The
 * destructor sets m_stop, which Run checks at least every kPollSliceMs, and then joins the thread.
 */
#include "scripted_world.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

#include "sim_processes.h"

namespace tally::simtest {
namespace {

// How often the thread looks at the stop flag and the outgoing bytes while it waits.
constexpr int kPollSliceMs = 20;

}  // namespace

ScriptedWorld::ScriptedWorld(std::string answer, AfterAnswer after)
    : m_after(after), m_outgoing(std::move(answer)) {
    m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // If any socket step fails, no thread starts and m_port stays 0, which tests check before use;
    // the zero port in address lets the kernel choose, and getsockname reads the choice back.
    if (::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(m_listener, 1) != 0 ||
        ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return;
    m_port = ntohs(address.sin_port);
    m_thread = std::thread([this] { Run(); });
}

ScriptedWorld::~ScriptedWorld() {
    // The flag is set before join so Run leaves within one poll slice; the listener is closed only
    // after the thread can no longer use it.
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
    if (m_listener >= 0)
        ::close(m_listener);
}

void ScriptedWorld::Say(const std::string& bytes) {
    std::lock_guard lock(m_mutex);
    m_outgoing += bytes;
}

std::optional<std::string> ScriptedWorld::WaitForLine(const std::string& prefix) {
    std::unique_lock lock(m_mutex);
    std::optional<std::string> found;
    // The predicate rescans every line on each notify and stops at the first that starts with
    // prefix; on timeout found stays empty.
    m_changed.wait_for(lock, std::chrono::milliseconds(kWaitMs), [&] {
        for (const auto& line : m_lines)
            if (line.rfind(prefix, 0) == 0) {
                found = line;
                return true;
            }
        return false;
    });
    return found;
}

void ScriptedWorld::Received(const char* bytes, size_t count) {
    std::lock_guard lock(m_mutex);
    m_partial.append(bytes, count);
    size_t end;
    // Only complete lines reach m_lines, without their '\n'; any trailing piece waits in m_partial
    // for more bytes.
    while ((end = m_partial.find('\n')) != std::string::npos) {
        m_lines.push_back(m_partial.substr(0, end));
        m_partial.erase(0, end + 1);
    }
    m_changed.notify_all();
}

bool ScriptedWorld::SendSome(int client) {
    std::lock_guard lock(m_mutex);
    if (m_outgoing.empty())
        return true;
    // MSG_DONTWAIT keeps a full socket buffer from blocking the thread and its stop check, and
    // MSG_NOSIGNAL turns a closed peer into an error rather than SIGPIPE.
    ssize_t sent =
        ::send(client, m_outgoing.data(), m_outgoing.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    // A partial send removes only the bytes actually sent.
    if (sent > 0)
        m_outgoing.erase(0, static_cast<size_t>(sent));
    return sent >= 0 || errno == EAGAIN || errno == EWOULDBLOCK;
}

void ScriptedWorld::Run() {
    int client = -1;
    // Accepting in poll slices lets the destructor stop the thread even when no client ever
    // connects.
    while (!m_stop && client < 0) {
        pollfd entry{m_listener, POLLIN, 0};
        if (::poll(&entry, 1, kPollSliceMs) > 0)
            client = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
    }
    if (client < 0)
        return;
    char buffer[4096];
    bool loginRead = false;
    while (!m_stop) {
        // The answer, and whatever Say adds, only once the login has come.
        if (loginRead && !SendSome(client))
            break;
        bool outgoing;
        {
            std::lock_guard lock(m_mutex);
            outgoing = !m_outgoing.empty();
            // Any first line from the client counts as the login.
            loginRead = loginRead || !m_lines.empty();
        }
        // In Close mode the connection ends as soon as the whole answer is sent.
        if (loginRead && !outgoing && m_after == AfterAnswer::Close)
            break;
        // Before the login it always reads, but afterwards only KeepReading does, so with
        // ReadNothing the client's bytes pile up unread; POLLOUT is requested only while bytes
        // wait to be sent.
        const bool reading = !loginRead || m_after == AfterAnswer::KeepReading;
        short events =
            static_cast<short>((reading ? POLLIN : 0) | (loginRead && outgoing ? POLLOUT : 0));
        pollfd entry{client, events, 0};
        if (::poll(&entry, 1, kPollSliceMs) < 0)
            break;
        // POLLHUP also leads to recv, which returns 0 at the end of the stream and ends the loop.
        if (reading && (entry.revents & (POLLIN | POLLHUP)) != 0) {
            ssize_t count = ::recv(client, buffer, sizeof buffer, 0);
            if (count <= 0)
                break;
            Received(buffer, static_cast<size_t>(count));
        }
    }
    ::close(client);
}

}  // namespace tally::simtest
