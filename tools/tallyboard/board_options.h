#pragma once
// tallyboard's command line:  tallyboard --voting-file FILE [--listen HOST:PORT]
// HOST is an IPv4 address (127.0.0.1 by default; 0.0.0.0 for every interface) or "localhost";
// PORT 0 to 65535 (6672 by default; 0 takes any free port).

#include <netinet/in.h>

#include <optional>
#include <string>
#include <vector>

namespace tally {

inline constexpr const char* kBoardDefaultHost = "127.0.0.1";
inline constexpr int kBoardDefaultPort = 6672;
inline constexpr const char* kBoardUsage =
    "usage: tallyboard --voting-file FILE [--listen HOST:PORT]\n";

struct BoardOptions {
    std::string votingFile;
    sockaddr_in listen{};
};

// args without the program name. nullopt with error set (one line) for a bad command line.
std::optional<BoardOptions> ParseBoardOptions(const std::vector<std::string>& args,
                                              std::string& error);

}  // namespace tally
