#pragma once
// What the benchmarks that run real processes share: enough file descriptors for a crowd of
// visitors, a process's memory figures, a blocking-enough send on a non-blocking socket, and
// the stage: the universe of a bot and its voters, the poll, a visitor's connection.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "poll/voting_file.h"
#include "settings/ini.h"
#include "simworld/protocol.h"

namespace tally::bench {

// A thousand visitors need more sockets than the usual soft limit.
inline void RaiseDescriptorLimit() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &limit);
    }
}

// A kB figure of /proc/PID/status ("VmRSS", "VmHWM"); "self" for this process.
inline long StatusKb(const std::string& pid, const std::string& key) {
    std::ifstream status("/proc/" + pid + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(key + ":", 0) == 0)
            return std::atol(line.c_str() + key.size() + 1);
    return -1;
}

// Sends all of text, waiting for room while the socket is full; false when the connection broke.
inline bool SendAll(int fd, const std::string& text) {
    size_t sent = 0;
    while (sent < text.size()) {
        ssize_t n = ::send(fd, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
        if (n > 0) {
            sent += static_cast<size_t>(n);
        } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
            pollfd entry{fd, POLLOUT, 0};
            ::poll(&entry, 1, 100);
        } else {
            return false;
        }
    }
    return true;
}

// The first voter's citizen number: voter i (from 0) is citizen kFirstVoter + i.
inline constexpr int32_t kFirstVoter = 2;

// universe.ini for a bot's citizen (privilege password "owner") and `voters` citizens, each with
// the password "pw" and its number, in one running world.
inline std::string BenchUniverseText(const std::string& world, int32_t botCitizen, size_t voters) {
    std::ostringstream text;
    text << "[Worlds]\r\n" << world << "=1\r\n[Citizens]\r\n" << botCitizen << "=Owner\r\n";
    for (size_t i = 0; i < voters; ++i)
        text << kFirstVoter + i << "=Voter" << kFirstVoter + i << "\r\n";
    text << "[Privileges]\r\n" << botCitizen << "=owner\r\n";
    for (size_t i = 0; i < voters; ++i)
        text << kFirstVoter + i << "=pw" << kFirstVoter + i << "\r\n";
    return text.str();
}

// The poll's question and `choices` choices in the voting file.
inline void WriteBenchChoices(const std::string& votingFile, int choices) {
    std::vector<std::pair<std::string, std::string>> keys{
        {std::string(kKeyQuestion), "Best colour?"}};
    for (int c = 1; c <= choices; ++c)
        keys.emplace_back(ChoiceKey(c), std::to_string(c) + ": Colour");
    IniFiles().ReplaceSection(kSectionChoices, keys, votingFile);
}

// A visitor's connection to the universe at port, its citizen login sent; -1 when it could not
// connect or send.
inline int ConnectCitizen(int port, int32_t citizen, const std::string& world) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        if (fd >= 0)
            ::close(fd);
        return -1;
    }
    const std::string login = sim::EncodeLine(
        sim::kMsgLogin, {"citizen", std::to_string(citizen), "pw" + std::to_string(citizen), "",
                         "bench", world, "0", "0", "0", "0", "0"});
    if (!SendAll(fd, login + "\n")) {
        ::close(fd);
        return -1;
    }
    return fd;
}

}  // namespace tally::bench
