// A thousand visitors in one world of tallyworld each whisper one vote to a bot that runs the
// SimSdk adapter, the program's event router and the poll's vote handling with a real voting
// file. Measured: votes per second end to end, from the first whisper sent to the last
// "Thank you" received; that every vote is in the file; the server's memory per connected
// visitor and its peak.
//
//   universe_bench [--benchmark_...]     (VISITORS=N in the environment changes the count)

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "bench/support/bench_processes.h"
#include "bot/bot.h"
#include "bot/bot_parts.h"
#include "bot/bot_session.h"
#include "bot/whisper_commands.h"
#include "poll/poll_state.h"
#include "poll/voting_file.h"
#include "settings/ini.h"
#include "simsdk/sim_sdk.h"
#include "simworld/protocol.h"
#include "tests/simworld/sim_processes.h"
#include "tests/support/ui_recorder.h"
#include "world/roster.h"

namespace {

using namespace tally;
using tally::bench::RaiseDescriptorLimit;
using tally::bench::SendAll;
using tally::bench::StatusKb;
using Clock = std::chrono::steady_clock;

// Used when VISITORS is unset or gives no positive count.
constexpr int kDefaultVisitors = 1000;
constexpr int kChoices = 4;
constexpr int32_t kBotCitizen = 1;
// Each waiting phase, connecting and voting, gets its own deadline of this many milliseconds,
// started only after that phase's sends are done.
constexpr int kPhaseTimeoutMs = 120000;
constexpr const char* kWorld = "Bench";

// Parses VISITORS with atoi, so a non-numeric, zero or negative value gives 0 or less and falls
// back to the default, e.g. "abc" gives 0 and so 1000.
int VisitorCount() {
    const char* text = std::getenv("VISITORS");
    int count = text ? std::atoi(text) : kDefaultVisitors;
    return count > 0 ? count : kDefaultVisitors;
}

// One visitor: a plain non-blocking socket speaking the line protocol.
struct Visitor {
    int fd = -1;
    // Bytes received but not yet ending in a newline, kept between Drain calls.
    std::string input;
    // Set once a line starting "login\t0\t" arrives on this socket.
    bool loggedIn = false;
    // Guards m_thanked so a visitor thanked twice is counted once.
    bool thanked = false;
};

// The phases must run in the order Run gives, because each one uses state the previous one left
// behind: the files, the server's port, the bot's session.
class Scenario {
  public:
    // The voting file goes to a temporary folder under base (empty: the system's default).
    Scenario(int visitors, const QString& base)
        : m_dir(base.isEmpty() ? QDir::tempPath() + "/universe_bench-XXXXXX"
                               : base + "/universe_bench-XXXXXX"),
          m_visitors(static_cast<size_t>(visitors)) {}
    // Closes the visitor sockets before the server is killed, then waits up to five seconds for it
    // to end.
    ~Scenario() {
        for (auto& v : m_visitors)
            if (v.fd >= 0)
                ::close(v.fd);
        if (m_server.state() != QProcess::NotRunning) {
            m_server.kill();
            m_server.waitForFinished(5000);
        }
    }

    // Holds the message of the first phase that failed; Run stops at that phase.
    std::string error;
    double seconds = 0;
    double connectSeconds = 0;
    // kB figures read from /proc: base right after start, loaded once every visitor is in, and the
    // VmHWM peak after voting. StatusKb gives -1 when the key is missing.
    long serverBaseKb = 0, serverLoadedKb = 0, serverPeakKb = 0;
    int64_t votesInFile = 0;

    // The && chain short-circuits, so a failing phase leaves every later phase unrun.
    bool Run() {
        return WriteFiles() && StartServer() && LogBotIn() && ConnectVisitors() && Vote() &&
               CheckFile();
    }

  private:
    bool Fail(std::string text) {
        error = std::move(text);
        return false;
    }

    // Writes the universe and the voting file, with the welcome section disabled and the results
    // section cleared. Then it resets the bot's poll and loads it from that file, so the bot
    // starts with no earlier votes.
    bool WriteFiles() {
        m_universe = m_dir.filePath("universe.ini").toStdString();
        std::ofstream(m_universe) << tally::bench::BenchUniverseText(kWorld, kBotCitizen,
                                                                     m_visitors.size());

        m_votingFile = m_dir.filePath("results.txt").toStdString();
        tally::bench::WriteBenchChoices(m_votingFile, kChoices);
        IniFiles().ReplaceSection(
            kSectionWelcome,
            {{std::string(kKeyWelcomeEnabled), "0"}, {std::string(kKeyWelcomeMessage), ""}},
            m_votingFile);
        IniFiles().ClearSection("", kSectionResults, m_votingFile);
        PollState& poll = BotParts::Poll(m_bot);
        ResetPoll(poll);
        poll.resultsFile = m_votingFile;
        LoadPoll(BotParts::Ini(m_bot), poll, m_votingFile);
        return poll.IsSetUp() ? true : Fail("voting file not set up");
    }

    // Matches the numbering in BenchUniverseText: visitor 0 is citizen 2 and visitor 999 is
    // citizen 1001.
    static int32_t Citizen(size_t visitor) {
        return static_cast<int32_t>(visitor) + tally::bench::kFirstVoter;
    }

    // Port "0" lets tallyworld choose a port; StartListening returns 0 when the server did not
    // come up. Base RSS is taken before any visitor connects.
    bool StartServer() {
        m_port = simtest::StartListening(
            m_server, simtest::BinaryPath("tallyworld"),
            {"--universe", QString::fromStdString(m_universe), "--port", "0"});
        if (m_port == 0)
            return Fail("tallyworld did not start");
        serverBaseKb = StatusKb(std::to_string(m_server.processId()), "VmRSS");
        return true;
    }

    // Points the SDK at the server on loopback, then logs in as citizen 1 with the privilege
    // password "owner" that WriteFiles put in universe.ini.
    bool LogBotIn() {
        m_sdk.SetUniverseAddress("127.0.0.1:" + std::to_string(m_port));
        if (!m_bot.Login(std::to_string(kBotCitizen), "owner", "Pollster", kWorld, "0"))
            return Fail("bot login refused");
        return true;
    }

    // Reads what each visitor has; returns the number of lines taken.
    size_t Drain() {
        // Counts complete lines across all visitors. The callers wait only when this is zero, so
        // any progress keeps them spinning.
        size_t lines = 0;
        char buffer[65536];
        // A thanks line is a type-2 chat from the bot's own session, named Pollster, carrying
        // kThanks.
        const std::string thanks = "chat\t2\t" + std::to_string(m_sdk.OwnSession()) +
                                   "\tPollster\t" + std::string(kThanks);
        for (auto& v : m_visitors) {
            while (true) {
                // Reads until the socket would block, closes or fails, all of which give n <= 0.
                ssize_t n = ::recv(v.fd, buffer, sizeof buffer, MSG_DONTWAIT);
                if (n <= 0)
                    break;
                v.input.append(buffer, static_cast<size_t>(n));
            }
            size_t start = 0, end;
            while ((end = v.input.find('\n', start)) != std::string::npos) {
                std::string_view line(v.input.data() + start, end - start);
                if (line.rfind("login\t0\t", 0) == 0)
                    v.loggedIn = true;
                if (line.rfind(thanks, 0) == 0) {
                    if (!v.thanked)
                        ++m_thanked;
                    v.thanked = true;
                }
                start = end + 1;
                ++lines;
            }
            // Keeps only the unfinished tail so the next call can complete the line.
            v.input.erase(0, start);
        }
        return lines;
    }

    // Sleeps at most 1 ms or until some visitor has input; the bot's own socket is not polled, so
    // its input waits at most that long.
    void Wait() {
        std::vector<pollfd> fds;
        fds.reserve(m_visitors.size());
        for (auto& v : m_visitors)
            fds.push_back({v.fd, POLLIN, 0});
        ::poll(fds.data(), fds.size(), 1);
    }

    bool ConnectVisitors() {
        auto start = Clock::now();
        for (size_t i = 0; i < m_visitors.size(); ++i) {
            const int fd = tally::bench::ConnectCitizen(m_port, Citizen(i), kWorld);
            if (fd < 0)
                return Fail("visitor cannot connect and log in");
            m_visitors[i].fd = fd;
            // Keep everybody's input moving while the crowd grows.
            if (i % 50 == 0) {
                Drain();
                m_bot.PumpTurn();
            }
        }
        QDeadlineTimer deadline(kPhaseTimeoutMs);
        const auto everyone = static_cast<int32_t>(m_visitors.size());
        // Done only when the bot's avatar count has reached the visitor count and every visitor
        // has seen its own login reply.
        while (BotParts::Avatars(m_bot).Count() < everyone || !AllLoggedIn()) {
            if (deadline.hasExpired())
                return Fail("visitors not all in view");
            m_bot.PumpTurn();
            if (Drain() == 0)
                Wait();
        }
        connectSeconds = std::chrono::duration<double>(Clock::now() - start).count();
        serverLoadedKb = StatusKb(std::to_string(m_server.processId()), "VmRSS");
        return true;
    }

    bool AllLoggedIn() const {
        for (const auto& v : m_visitors)
            if (!v.loggedIn)
                return false;
        return true;
    }

    bool Vote() {
        const std::string session = std::to_string(m_sdk.OwnSession());
        auto start = Clock::now();
        for (size_t i = 0; i < m_visitors.size(); ++i) {
            // Choices rotate through 1 to kChoices: visitor 0 votes 1, visitor 3 votes 4, visitor
            // 4 votes 1 again.
            std::string vote = "vote " + std::to_string(1 + i % kChoices);
            // All whispers go out before the bot is pumped at all; SendAll may wait on a full
            // socket, and that time is counted.
            if (!SendAll(m_visitors[i].fd,
                         sim::EncodeLine(sim::kMsgWhisper, {session, vote}) + "\n"))
                return Fail("whisper not sent");
        }
        QDeadlineTimer deadline(kPhaseTimeoutMs);
        while (m_thanked < m_visitors.size()) {
            if (deadline.hasExpired())
                return Fail("not every vote was thanked");
            m_bot.PumpTurn();
            if (Drain() == 0)
                Wait();
        }
        seconds = std::chrono::duration<double>(Clock::now() - start).count();
        serverPeakKb = StatusKb(std::to_string(m_server.processId()), "VmHWM");
        return true;
    }

    bool CheckFile() {
        // A fresh IniFiles and PollState re-read the file from disk, so the count does not depend
        // on the bot's memory.
        IniFiles ini;
        PollState reread;
        LoadPoll(ini, reread, m_votingFile);
        votesInFile = reread.VoteCount();
        if (votesInFile != static_cast<int64_t>(m_visitors.size()))
            return Fail("votes in the file: " + std::to_string(votesInFile));
        return true;
    }

    QTemporaryDir m_dir;
    std::string m_universe;
    std::string m_votingFile;
    QProcess m_server;
    int m_port = 0;
    UiRecorder m_ui;  // a refused login or a lost world shows up as a box, not a window
    SimSdk m_sdk;
    // Declared after m_sdk and m_ui, so both exist before the bot is built with them.
    Bot m_bot{m_sdk, m_ui};
    std::vector<Visitor> m_visitors;
    size_t m_thanked = 0;
};

// Argument 0: the voting file on the disk (every vote synced to it, the figure that counts).
// Argument 1: on /dev/shm, where a sync costs nothing: what the world, the adapter and the vote
// handling manage without the disk.
void BM_ThousandVisitorsVote(benchmark::State& state) {
    const int visitors = VisitorCount();
    // Argument 0 gives an empty base, meaning the system temp folder; argument 1 uses /dev/shm.
    const QString base = state.range(0) == 0 ? QString() : QString("/dev/shm");
    for (auto _ : state) {
        Scenario scenario(visitors, base);
        if (!scenario.Run()) {
            // Stops the benchmark at the first failed run and reports the failing phase's message.
            state.SkipWithError(scenario.error.c_str());
            break;
        }
        state.SetIterationTime(scenario.seconds);
        state.counters["visitors"] = visitors;
        state.counters["votes_per_s"] = visitors / scenario.seconds;
        state.counters["first_whisper_to_last_thanks_ms"] = scenario.seconds * 1000.0;
        state.counters["visitors_connect_ms"] = scenario.connectSeconds * 1000.0;
        state.counters["votes_in_file"] = static_cast<double>(scenario.votesInFile);
        state.counters["server_peak_rss_MB"] = scenario.serverPeakKb / 1024.0;
        // Memory growth from start to fully connected, spread over visitors: a rise of 50000 kB
        // with 1000 visitors gives 50.
        state.counters["server_kB_per_visitor"] =
            static_cast<double>(scenario.serverLoadedKb - scenario.serverBaseKb) / visitors;
    }
}
// One iteration with manual time, so the reported time is only the whisper-to-thanks span that
// Vote measured.
BENCHMARK(BM_ThousandVisitorsVote)
    ->ArgName("tmpfs")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // QCoreApplication must exist before the scenarios create QProcess and the Qt timers.
    QCoreApplication app(argc, argv);
    // Raised before any benchmark opens sockets.
    RaiseDescriptorLimit();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
