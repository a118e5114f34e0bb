// tallyboard: the live results board (board_server.h).

#include <signal.h>
#include <sys/signalfd.h>

#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "tools/tallyboard/board_options.h"
#include "tools/tallyboard/board_server.h"

namespace {
// A failure while it ran (out of memory): told, and the board ends.
constexpr int kExitFailed = 1;
}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    std::string error;
    const std::optional<tally::BoardOptions> options = tally::ParseBoardOptions(args, error);
    if (!options) {
        std::cerr << "tallyboard: " << error << "\n" << tally::kBoardUsage;
        return tally::kBoardExitUsage;
    }
    // SIGTERM and SIGINT end the board through its loop; every thread started later keeps them
    // blocked, so they reach the loop's descriptor alone.
    sigset_t stopSignals;
    ::sigemptyset(&stopSignals);
    ::sigaddset(&stopSignals, SIGTERM);
    ::sigaddset(&stopSignals, SIGINT);
    ::sigprocmask(SIG_BLOCK, &stopSignals, nullptr);
    ::signal(SIGPIPE, SIG_IGN);
    const int stopFd = ::signalfd(-1, &stopSignals, SFD_CLOEXEC | SFD_NONBLOCK);
    if (stopFd < 0) {
        std::cerr << "tallyboard: cannot wait for signals\n";
        return tally::kBoardExitUsage;
    }
    try {
        return tally::RunBoard(*options, stopFd, std::cout, std::cerr);
    } catch (const std::exception& e) {
        std::cerr << "tallyboard: " << e.what() << "\n";
        return kExitFailed;
    }
}
