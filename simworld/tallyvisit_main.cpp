// tallyvisit: one visitor avatar in the simulated universe, for people trying the bot and for
// scripts.
//
//   tallyvisit --port N --world W (--citizen C --password P | --tourist NAME) [--at X,Y,Z,YAW]
//
// Commands on standard input, one a line; one line of output per event, flushed at once (see
// simworld/visitor.h for both). Exit code 0 after quit or the end of input, 1 when the login is
// refused, 3 when the world disconnects the visitor, 2 for a wrong command line.

#include <QCoreApplication>
#include <cstdio>
#include <string>
#include <vector>

#include "simworld/stdin_lines.h"
#include "simworld/visitor.h"

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    std::vector<std::string> args(argv + 1, argv + argc);
    std::string error;
    auto options = tally::sim::ParseVisitorOptions(args, error);
    if (!options) {
        std::fprintf(stderr,
                     "tallyvisit: %s\nusage: tallyvisit --port N --world W (--citizen C "
                     "--password P | --tourist NAME) [--at X,Y,Z,YAW]\n",
                     error.c_str());
        return 2;
    }
    tally::sim::Visitor visitor(
        *options,
        [](const std::string& line) {
            std::fprintf(stdout, "%s\n", line.c_str());
            std::fflush(stdout);
        },
        [&app](int code) { app.exit(code); });
    tally::sim::StdinLines input([&visitor](const std::string& line) { visitor.Command(line); },
                                 [&visitor] { visitor.EndOfInput(); });
    visitor.Start();
    return app.exec();
}
