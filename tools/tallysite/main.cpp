// tallysite: a tiny static web site on the loopback interface, so a local trial of the program
// has an update site that answers. It serves the plain files of one folder by name and nothing
// else: no sub-folders, no directory listings, no paths that climb out of the folder.
//
//   tallysite --root DIR [--port N]
//
// Prints "listening on 127.0.0.1:PORT" once it accepts connections; ends on SIGTERM or SIGINT.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/files.h"

namespace {

constexpr size_t kMaxRequestBytes = 8192;
constexpr int kReceiveTimeoutSeconds = 5;
constexpr int kListenBacklog = 16;

volatile sig_atomic_t g_stop = 0;
void OnSignal(int) {
    g_stop = 1;
}

// A request path is served only when it names one plain file directly below the root.
bool IsSafeName(const std::string& name) {
    if (name.empty() || name.size() > 255 || name[0] == '.')
        return false;
    for (char c : name) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                  c == '.' || c == '-' || c == '_';
        if (!ok)
            return false;
    }
    return true;
}

void SendAll(int fd, const std::string& data) {
    size_t sent = 0;
    while (sent < data.size()) {
        ssize_t n = ::send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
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

void Serve(int client, const std::string& root) {
    timeval timeout{kReceiveTimeoutSeconds, 0};
    ::setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    std::string request;
    char buffer[1024];
    while (request.find("\r\n\r\n") == std::string::npos && request.size() < kMaxRequestBytes) {
        ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
        if (n <= 0)
            return;
        request.append(buffer, static_cast<size_t>(n));
    }
    size_t lineEnd = request.find("\r\n");
    std::string line = request.substr(0, lineEnd);
    if (line.rfind("GET /", 0) != 0) {
        SendAll(client, Response(405, "Method Not Allowed", ""));
        return;
    }
    size_t pathEnd = line.find(' ', 4);
    std::string name =
        line.substr(5, pathEnd == std::string::npos ? std::string::npos : pathEnd - 5);
    std::string path = tally::JoinPath(root, name);
    if (!IsSafeName(name) || !tally::IsOrdinaryFile(path)) {
        SendAll(client, Response(404, "Not Found", ""));
        return;
    }
    try {
        SendAll(client, Response(200, "OK", tally::ReadWholeFile(path)));
    } catch (...) {
        SendAll(client, Response(500, "Internal Server Error", ""));
    }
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
    if (root.empty() || ::stat(root.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        std::fprintf(stderr, "usage: tallysite --root DIR [--port N]  (DIR must be a folder)\n");
        return 2;
    }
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
        Serve(client, root);
        ::close(client);
    }
    ::close(server);
    return 0;
}
