// tallysite: a tiny static web site on the loopback interface, so a local trial of the program
// has an update site that answers. It serves the regular files of one folder by name and nothing
// else: no sub-folders, no directory listings, no paths that climb out of the folder, and no
// symbolic link that leads out of it.
//
//   tallysite --root DIR [--port N]
//
// Clients are served at the same time (HTTP through tools/http, one thread for all of them), and
// each within a deadline from its connection to the end of the answer, so a slow client holds up
// nobody but itself; idle connections, however many, never keep another client out.
// Prints "listening on 127.0.0.1:PORT" once it accepts connections; ends on SIGTERM or SIGINT.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>

#include "common/files.h"
#include "tools/http/http_server.h"

namespace {

using namespace std::chrono_literals;

constexpr size_t kMaxNameBytes = 255;
// From the connection to the last byte of the answer.
constexpr std::chrono::milliseconds kClientDeadline = 5s;
// Connections held at once, and from one address: far above what a trial needs, so a crowd of
// idle sockets is cut at its deadline long before it could fill them.
constexpr unsigned kMaxConnections = 4096;
constexpr unsigned kMaxPerAddress = 1024;
constexpr size_t kMaxRequestBytes = 8192;
// How often overdue clients are looked for.
constexpr long kDeadlineCheckNanoseconds = 200'000'000;
constexpr const char* kTextPlain = "text/plain";
constexpr const char* kMethodGet = "GET";
// One answer per connection, as an update check needs.
constexpr bool kOneAnswer = true;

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

// Opens root/name for reading when it is a regular file whose resolved path lies inside the root
// (root is already resolved). A link is followed only to find out where it leads; what is read
// is the file that was checked. Returns -1 for anything else.
int OpenServedFile(const std::string& root, const std::string& name) {
    const std::string path = tally::JoinPath(root, name);
    struct stat looked {};
    if (::stat(path.c_str(), &looked) != 0 || !S_ISREG(looked.st_mode))
        return -1;  // a pipe or a device is never opened
    // O_NONBLOCK: should the name lead elsewhere by now, nothing holds the server's thread.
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

MHD_Result Serve(const tally::HttpRequest& request, const std::string& root) {
    using tally::HttpServer;
    if (request.method != kMethodGet)
        return HttpServer::RefuseMethod(request.connection, kMethodGet);
    std::string name(request.path.substr(request.path.empty() ? 0 : 1));
    const int file = !request.path.empty() && request.path[0] == '/' && IsSafeName(name)
                         ? OpenServedFile(root, name)
                         : -1;
    if (file < 0)
        return HttpServer::Answer(request.connection, MHD_HTTP_NOT_FOUND, "", kTextPlain,
                                  kOneAnswer);
    std::string body;
    const int failure = tally::ReadOpenFile(file, body, 0);
    ::close(file);
    if (failure != 0)
        return HttpServer::Answer(request.connection, MHD_HTTP_INTERNAL_SERVER_ERROR, "",
                                  kTextPlain, kOneAnswer);
    return HttpServer::Answer(request.connection, MHD_HTTP_OK, body, kTextPlain, kOneAnswer);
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

    // The signals wait for the main thread; the server's thread, started below, inherits this.
    sigset_t stopSignals;
    ::sigemptyset(&stopSignals);
    ::sigaddset(&stopSignals, SIGTERM);
    ::sigaddset(&stopSignals, SIGINT);
    ::sigprocmask(SIG_BLOCK, &stopSignals, nullptr);

    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    tally::HttpLimits limits;
    limits.connections = kMaxConnections;
    limits.perAddress = kMaxPerAddress;
    limits.requestBytes = kMaxRequestBytes;
    limits.idle = std::chrono::duration_cast<std::chrono::seconds>(kClientDeadline);
    limits.deadline = kClientDeadline;
    std::string error;
    std::unique_ptr<tally::HttpServer> server = tally::HttpServer::Start(
        address, limits,
        [&root](const tally::HttpRequest& request) { return Serve(request, root); }, error);
    if (!server) {
        std::fprintf(stderr, "tallysite: %s\n", error.c_str());
        return 1;
    }
    std::printf("listening on 127.0.0.1:%d\n", server->Port());
    std::fflush(stdout);

    const timespec tick{0, kDeadlineCheckNanoseconds};
    for (;;) {
        const int signal = ::sigtimedwait(&stopSignals, nullptr, &tick);
        if (signal == SIGTERM || signal == SIGINT)
            break;
        server->CutOverdue();
    }
    server->Stop();
    return 0;
}
