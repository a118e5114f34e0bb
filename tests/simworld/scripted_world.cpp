#include "scripted_world.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace tally::simtest {
namespace {

// How often the thread looks at the stop flag while it waits.
constexpr int kPollSliceMs = 20;

bool WaitReadable(int fd, const std::atomic<bool>& stop) {
    while (!stop) {
        pollfd entry{fd, POLLIN, 0};
        int ready = ::poll(&entry, 1, kPollSliceMs);
        if (ready > 0)
            return true;
        if (ready < 0)
            return false;
    }
    return false;
}

}  // namespace

ScriptedWorld::ScriptedWorld(std::string answer, AfterAnswer after)
    : m_answer(std::move(answer)), m_after(after) {
    m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(m_listener, 1) != 0 ||
        ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return;
    m_port = ntohs(address.sin_port);
    m_thread = std::thread([this] { Run(); });
}

ScriptedWorld::~ScriptedWorld() {
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
    if (m_listener >= 0)
        ::close(m_listener);
}

void ScriptedWorld::Run() {
    if (!WaitReadable(m_listener, m_stop))
        return;
    int client = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0)
        return;
    std::string received;
    char buffer[4096];
    while (received.find('\n') == std::string::npos && WaitReadable(client, m_stop)) {
        ssize_t count = ::recv(client, buffer, sizeof buffer, 0);
        if (count <= 0)
            break;
        received.append(buffer, static_cast<size_t>(count));
    }
    if (!m_answer.empty())
        ::send(client, m_answer.data(), m_answer.size(), MSG_NOSIGNAL);
    if (m_after == AfterAnswer::KeepReading) {
        while (WaitReadable(client, m_stop))
            if (::recv(client, buffer, sizeof buffer, 0) <= 0)
                break;
    } else if (m_after == AfterAnswer::ReadNothing) {
        while (!m_stop)
            ::poll(nullptr, 0, kPollSliceMs);
    }
    ::close(client);
}

}  // namespace tally::simtest
