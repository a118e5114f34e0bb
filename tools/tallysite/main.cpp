// tallysite: a tiny static web site on the loopback interface, so a local trial of the program
// has an update site that answers. It serves the regular files of one folder by name and nothing
// else: no sub-folders, no directory listings, no paths that climb out of the folder, and no
// symbolic link that leads out of it.
//
//   tallysite --root DIR [--port N]
//
// Clients are served at the same time, each on a thread of its own, and each within a deadline
// from its connection to the end of the answer, so a slow client holds up nobody but itself.
// Prints "listening on 127.0.0.1:PORT" once it accepts connections; ends on SIGTERM or SIGINT.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <system_error>
#include <thread>

#include "common/files.h"

namespace {

constexpr size_t kMaxRequestBytes = 8192;
constexpr size_t kMaxNameBytes = 255;
// From the connection to the last byte of the answer.
constexpr std::chrono::seconds kClientDeadline{5};
constexpr int kListenBacklog = 16;
// Clients served at once; a connection beyond them is closed at once.
constexpr int kMaxClients = 32;

using Clock = std::chrono::steady_clock;

volatile sig_atomic_t g_stop = 0;
void OnSignal(int) {
    g_stop = 1;
}

// A request path is served only when it names one file directly below the root.
bool IsSafeName(const std::string& name) {
    if (name.empty() || name.size() > kMaxNameBytes || name[0] == '.')
        return false;
    for (char c : name) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                  c == '.' || c == '-' || c == '_';
        if (!ok)
            return false;
    }
    return true;
}

// Milliseconds left until the deadline, at least 0.
int MillisecondsLeft(Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

// Waits until the socket is ready for events before the deadline.
bool WaitFor(int fd, short events, Clock::time_point deadline) {
    for (;;) {
        const int left = MillisecondsLeft(deadline);
        if (left == 0)
            return false;
        pollfd entry{fd, events, 0};
        const int ready = ::poll(&entry, 1, left);
        if (ready > 0)
            return true;
        if (ready < 0 && errno != EINTR)
            return false;
    }
}

void SendAll(int fd, const std::string& data, Clock::time_point deadline) {
    size_t sent = 0;
    while (sent < data.size()) {
        if (!WaitFor(fd, POLLOUT, deadline))
            return;
        ssize_t n = ::send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
            continue;
        if (n <= 0)
            return;
        sent += static_cast<size_t>(n);
    }
}

std::string Response(int status, const char* reason, const std::string& body) {
    return "HTTP/1.1 " + std::to_string(status) + " " + reason +
           "\r\nContent-Type: text/plain\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\nConnection: close\r\n\r\n" + body;
}

// Opens root/name for reading when it is a regular file whose resolved path lies inside the root
// (root is already resolved). A link is followed only to find out where it leads; what is read
// is the file that was checked. Returns -1 for anything else.
int OpenServedFile(const std::string& root, const std::string& name) {
    const std::string path = tally::JoinPath(root, name);
    struct stat looked {};
    if (::stat(path.c_str(), &looked) != 0 || !S_ISREG(looked.st_mode))
        return -1;  // a pipe or a device is never opened
    // O_NONBLOCK: should the name lead elsewhere by now, nothing holds the client's thread.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    struct stat info {};
    char resolved[PATH_MAX];
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t length = ::readlink(self.c_str(), resolved, sizeof resolved - 1);
    const std::string inside = root == "/" ? root : root + "/";
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || length <= 0 ||
        std::string(resolved, static_cast<size_t>(length)).rfind(inside, 0) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// The request line of one client, read within the deadline; empty when none came in time.
std::string ReadRequestLine(int client, Clock::time_point deadline) {
    std::string request;
    char buffer[1024];
    while (request.find("\r\n\r\n") == std::string::npos && request.size() < kMaxRequestBytes) {
        if (!WaitFor(client, POLLIN, deadline))
            return {};
        ssize_t n = ::recv(client, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
            continue;
        if (n <= 0)
            return {};
        request.append(buffer, static_cast<size_t>(n));
    }
    return request.substr(0, request.find("\r\n"));
}

void Serve(int client, const std::string& root) {
    const Clock::time_point deadline = Clock::now() + kClientDeadline;
    const std::string line = ReadRequestLine(client, deadline);
    if (line.empty())
        return;
    if (line.rfind("GET /", 0) != 0) {
        SendAll(client, Response(405, "Method Not Allowed", ""), deadline);
        return;
    }
    size_t pathEnd = line.find(' ', 4);
    std::string name =
        line.substr(5, pathEnd == std::string::npos ? std::string::npos : pathEnd - 5);
    const int file = IsSafeName(name) ? OpenServedFile(root, name) : -1;
    if (file < 0) {
        SendAll(client, Response(404, "Not Found", ""), deadline);
        return;
    }
    std::string body;
    const int failure = tally::ReadOpenFile(file, body, 0);
    ::close(file);
    if (failure != 0) {
        SendAll(client, Response(500, "Internal Server Error", ""), deadline);
        return;
    }
    SendAll(client, Response(200, "OK", body), deadline);
}

std::atomic<int> g_clients{0};

// Serves one client on a thread of its own; the thread ends with the client.
void StartClient(int client, const std::string& root) {
    if (g_clients.load() >= kMaxClients) {
        ::close(client);
        return;
    }
    ++g_clients;
    // The signals stay with the main thread, whose accept they interrupt.
    sigset_t all;
    sigset_t before;
    ::sigfillset(&all);
    ::pthread_sigmask(SIG_BLOCK, &all, &before);
    try {
        std::thread([client, root] {
            Serve(client, root);
            ::close(client);
            --g_clients;
        }).detach();
    } catch (const std::system_error&) {
        ::close(client);
        --g_clients;
    }
    ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

}  // namespace

int main(int argc, char** argv) {
    std::string root;
    int port = 0;
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string option = argv[i];
        if (option == "--root") {
            root = argv[i + 1];
        } else if (option == "--port") {
            port = std::atoi(argv[i + 1]);
        }
    }
    struct stat info {};
    char resolvedRoot[PATH_MAX];
    if (root.empty() || ::stat(root.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) ||
        ::realpath(root.c_str(), resolvedRoot) == nullptr) {
        std::fprintf(stderr, "usage: tallysite --root DIR [--port N]  (DIR must be a folder)\n");
        return 2;
    }
    root = resolvedRoot;
    int server = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int yes = 1;
    ::setsockopt(server, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    if (::bind(server, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(server, kListenBacklog) != 0) {
        std::fprintf(stderr, "tallysite: cannot listen on 127.0.0.1:%d: %s\n", port,
                     std::strerror(errno));
        return 1;
    }
    socklen_t length = sizeof address;
    ::getsockname(server, reinterpret_cast<sockaddr*>(&address), &length);
    std::printf("listening on 127.0.0.1:%d\n", ntohs(address.sin_port));
    std::fflush(stdout);

    struct sigaction action {};
    action.sa_handler = OnSignal;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
    while (!g_stop) {
        int client = ::accept4(server, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0)
            continue;  // interrupted by a signal, or a client that left at once
        StartClient(client, root);
    }
    ::close(server);
    // Clients still being served end with the process.
    return 0;
}
