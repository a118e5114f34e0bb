#pragma once
// Plain loopback sockets for the tests of the tools that serve HTTP (tallysite, tallyboard): a
// client that may send anything, slowly or not at all, and a server started as a child process.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

extern char** environ;

namespace tally {

// A connected loopback client whose reads give up after a while.
class Client {
  public:
    Client(int port, std::chrono::milliseconds receiveWait, int receiveBuffer = 0) {
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        SetWait(receiveWait);
        if (receiveBuffer > 0)
            ::setsockopt(m_fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<uint16_t>(port));
        m_connected = ::connect(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    ~Client() { ::close(m_fd); }
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    void SetWait(std::chrono::milliseconds receiveWait) {
        timeval timeout{static_cast<time_t>(receiveWait.count() / 1000),
                        static_cast<suseconds_t>(receiveWait.count() % 1000 * 1000)};
        ::setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    }
    bool Connected() const { return m_connected; }
    bool Send(const std::string& text) {
        return ::send(m_fd, text.data(), text.size(), MSG_NOSIGNAL) ==
               static_cast<ssize_t>(text.size());
    }
    // Everything until the server closes the connection, or what came before the wait ran out.
    std::string ReadAll() {
        std::string text;
        char buffer[4096];
        ssize_t got = 0;
        while ((got = ::recv(m_fd, buffer, sizeof buffer, 0)) > 0)
            text.append(buffer, static_cast<size_t>(got));
        m_closed = got == 0;
        return text;
    }
    // Reads until text holds `wanted` (true) or the server closes or a wait runs out (false).
    bool ReadUntil(std::string& text, const std::string& wanted) {
        char buffer[4096];
        while (text.find(wanted) == std::string::npos) {
            const ssize_t got = ::recv(m_fd, buffer, sizeof buffer, 0);
            if (got <= 0) {
                m_closed = got == 0;
                return false;
            }
            text.append(buffer, static_cast<size_t>(got));
        }
        return true;
    }
    bool ClosedByServer() const { return m_closed; }

  private:
    int m_fd = -1;
    bool m_connected = false;
    bool m_closed = false;
};

// A program started as a child with its standard output and standard error on pipes.
struct SpawnedChild {
    pid_t pid = -1;  // -1 when it did not start
    int out = -1;    // the reading ends of its standard output and standard error
    int err = -1;
};

inline SpawnedChild SpawnWithPipes(const std::string& program,
                                   const std::vector<std::string>& args) {
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    int out[2];
    int err[2];
    if (::pipe(out) != 0 || ::pipe(err) != 0)
        return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addclose(&actions, err[0]);
    SpawnedChild child;
    if (::posix_spawn(&child.pid, program.c_str(), &actions, nullptr, argv.data(), environ) != 0)
        child.pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    ::close(err[1]);
    child.out = out[0];
    child.err = err[0];
    return child;
}

// A server program run as a child: its first line of standard output ("listening on …") is read
// at the start; Stop() ends it (SIGTERM unless told), and whatever still runs when the object goes
// is killed (SIGKILL) and waited for.
class ServerProcess {
  public:
    ServerProcess(const std::string& program, const std::vector<std::string>& args) {
        const SpawnedChild child = SpawnWithPipes(program, args);
        m_pid = child.pid;
        m_err = child.err;
        if (child.out < 0)
            return;
        char c = 0;
        while (m_line.find('\n') == std::string::npos && ::read(child.out, &c, 1) == 1)
            m_line += c;
        ::close(child.out);
    }
    ~ServerProcess() {
        if (m_pid > 0)
            Stop(SIGKILL);
        if (m_err >= 0)
            ::close(m_err);
    }
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    // The first line of standard output, line end included; empty when none came.
    const std::string& FirstLine() const { return m_line; }
    // The port of a "listening on …HOST:PORT…" line, or 0.
    int Port() const {
        const size_t colon = m_line.rfind(':');
        if (m_line.rfind("listening on ", 0) != 0 || colon == std::string::npos)
            return 0;
        return std::atoi(m_line.c_str() + colon + 1);
    }
    pid_t Pid() const { return m_pid; }
    // Sends the signal and waits: the exit status, or -1 when it did not exit normally.
    int Stop(int signal = SIGTERM) {
        if (m_pid <= 0)
            return -1;
        ::kill(m_pid, signal);
        return Wait();
    }
    // Waits for the end: the exit status, or -1 when it did not exit normally.
    int Wait() {
        int status = 0;
        const pid_t ended = ::waitpid(m_pid, &status, 0);
        m_pid = -1;
        return ended > 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    // Everything written to standard error, once it ended.
    std::string Errors() {
        std::string text;
        char buffer[1024];
        ssize_t got = 0;
        while ((got = ::read(m_err, buffer, sizeof buffer)) > 0)
            text.append(buffer, static_cast<size_t>(got));
        return text;
    }

  private:
    pid_t m_pid = -1;
    int m_err = -1;
    std::string m_line;
};

}  // namespace tally
