// tallyworld: the simulated universe on the loopback interface.
//
//   tallyworld --universe FILE [--port N]
//
// Prints "listening on 127.0.0.1:PORT" once it accepts connections (port 0 picks a free one).
// Operator commands on standard input, one a line: eject NAME, stopworld NAME, quit.

#include <sys/resource.h>

#include <QCoreApplication>
#include <cstdio>
#include <string>

#include "common/failure.h"
#include "simworld/protocol.h"
#include "simworld/stdin_lines.h"
#include "simworld/universe.h"
#include "simworld/world_server.h"

namespace {

constexpr uint16_t kDefaultPort = 6670;

int Usage() {
    std::fprintf(stderr, "usage: tallyworld --universe FILE [--port N]\n");
    return 2;
}

// A thousand visitors need more descriptors than the usual soft limit.
void RaiseDescriptorLimit() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &limit);
    }
}

void PrintLine(const std::string& line) {
    if (line.empty())
        return;
    std::fprintf(stdout, "%s\n", line.c_str());
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    // Qt's plain Unix event dispatcher: the GLib one walks every socket's source on each turn
    // and searches a list to drop a write notifier, which costs O(connections) per message once
    // a thousand visitors are connected.
    qputenv("QT_NO_GLIB", "1");
    QCoreApplication app(argc, argv);
    std::string universePath;
    int port = kDefaultPort;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--universe" && i + 1 < argc) {
            universePath = argv[++i];
        } else if (arg == "--port" && i + 1 < argc) {
            auto number = tally::sim::ParseNumber(argv[++i]);
            if (!number || *number < 0 || *number > 65535)
                return Usage();
            port = *number;
        } else {
            return Usage();
        }
    }
    if (universePath.empty())
        return Usage();

    RaiseDescriptorLimit();
    tally::sim::Universe universe;
    try {
        universe = tally::sim::Universe::Load(universePath);
    } catch (const tally::RuntimeError& error) {
        std::fprintf(stderr, "tallyworld: %s: %s\n", universePath.c_str(),
                     error.Description().c_str());
        return 1;
    }

    tally::sim::WorldServer server(std::move(universe));
    if (!server.Listen(static_cast<uint16_t>(port))) {
        std::fprintf(stderr, "tallyworld: cannot listen on 127.0.0.1:%d\n", port);
        return 1;
    }
    tally::sim::StdinLines commands(
        [&server, &app](const std::string& line) {
            PrintLine(server.Command(line));
            if (server.QuitRequested()) {
                server.CloseAll();
                app.quit();
            }
        },
        [] {});
    PrintLine("listening on 127.0.0.1:" + std::to_string(server.Port()));
    return app.exec();
}
