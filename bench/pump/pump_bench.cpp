// The pump under load, through real processes: tallyworld, a bot driven as the program drives it
// (SimSdk, Bot, TimerPump in Qt's event loop, the poll window shown offscreen) and visitors on
// plain sockets in a thread of their own.
//
//   BM_LoneVoter        one vote at a time: whisper to "Thank you", p50 / p99 / max
//   BM_Burst/disk=D     1,000 visitors vote at once: durable votes per second with the voting
//                       file on the disk (0), on /dev/shm (1), and on the disk while another
//                       program keeps it busy with synchronous writes (2)
//   BM_SyncFloor        the disk's floor: one short append + fdatasync at a time, per second
//   BM_ResultsFlood     one visitor whispers "results" 10,000 times at once: another visitor's
//                       vote to its thanks, the poll window's options dialog from the request to
//                       its showing, the bot's memory during the flood
//   BM_BoardViewers/viewers=N   the results board (tallyboard) follows the bot's voting file
//                       with N viewers on /events while voters vote one at a time: the vote's
//                       line in the file to its event at the first and at the last viewer
//                       (p50 / p99), the bot's whisper-to-thanks meanwhile, the board's memory
//
//   pump_bench [--benchmark_...]

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <numeric>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/support/bench_processes.h"
#include "bot/bot.h"
#include "bot/bot_parts.h"
#include "bot/whisper_commands.h"
#include "poll/voting_file.h"
#include "pump/timer_pump.h"
#include "settings/ini.h"
#include "simsdk/sim_sdk.h"
#include "simworld/protocol.h"
#include "tests/simworld/sim_processes.h"
#include "tests/support/ui_recorder.h"
#include "windows/file_dialog.h"
#include "windows/poll_window.h"

namespace {

using namespace tally;
using tally::bench::RaiseDescriptorLimit;
using tally::bench::SendAll;
using tally::bench::StatusKb;
using Clock = std::chrono::steady_clock;

constexpr const char* kWorld = "Bench";
constexpr const char* kBotName = "Pollster";
constexpr int32_t kBotCitizen = 1;
constexpr int kChoices = 4;
constexpr int kPhaseTimeoutMs = 120000;
constexpr int kLoneVotes = 200;
constexpr auto kLonePause = std::chrono::milliseconds(20);
constexpr int kBurstVisitors = 1000;
constexpr int kFloodWhispers = 10000;
constexpr int kSyncFloorWrites = 300;
constexpr auto kSampleEvery = std::chrono::milliseconds(10);
// The board's viewers: votes far enough apart that each is an event of its own (the board sends
// at most four a second).
constexpr int kBoardVotes = 60;
constexpr auto kBoardPause = std::chrono::milliseconds(300);
constexpr int kBoardEventWaitMs = 10000;

double Ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

double Percentile(std::vector<double> values, double p) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    size_t at = static_cast<size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
    return values[std::min(at, values.size() - 1)];
}

// CPU time (user + system) a process has used, in milliseconds.
double CpuMs(qint64 pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), {});
    const size_t close = text.rfind(')');
    if (close == std::string::npos)
        return 0;
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    long ticks = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i)
        if (i == 14 || i == 15)
            ticks += std::atol(field.c_str());
    return 1000.0 * static_cast<double>(ticks) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

// A visitor on a plain socket: logs in as a citizen, whispers, reads whole lines.
class Visitor {
  public:
    ~Visitor() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    bool Connect(int port, int32_t citizen) {
        m_fd = tally::bench::ConnectCitizen(port, citizen, kWorld);
        return m_fd >= 0;
    }
    bool Whisper(int32_t session, const std::string& text) {
        return SendAll(m_fd,
                       sim::EncodeLine(sim::kMsgWhisper, {std::to_string(session), text}) + "\n");
    }
    // Takes what has arrived; true when a line beginning with prefix was among it (or earlier).
    bool Saw(const std::string& prefix) {
        char buffer[65536];
        while (true) {
            ssize_t n = ::recv(m_fd, buffer, sizeof buffer, MSG_DONTWAIT);
            if (n <= 0)
                break;
            m_input.append(buffer, static_cast<size_t>(n));
        }
        size_t start = 0, end;
        while ((end = m_input.find('\n', start)) != std::string::npos) {
            if (m_input.compare(start, prefix.size(), prefix) == 0)
                m_seen.push_back(prefix);
            start = end + 1;
        }
        m_input.erase(0, start);
        return std::find(m_seen.begin(), m_seen.end(), prefix) != m_seen.end();
    }
    // Reads and drops what has arrived (the arrival notices of a crowd), so that it is not read
    // during a measurement.
    void Drain() {
        char buffer[65536];
        while (::recv(m_fd, buffer, sizeof buffer, MSG_DONTWAIT) > 0) {
        }
        m_input.clear();
    }
    // Waits (up to ms) until a line beginning with prefix arrives.
    bool WaitFor(const std::string& prefix, int ms = kPhaseTimeoutMs) {
        const auto deadline = Clock::now() + std::chrono::milliseconds(ms);
        while (!Saw(prefix)) {
            if (Clock::now() > deadline)
                return false;
            pollfd entry{m_fd, POLLIN, 0};
            ::poll(&entry, 1, 5);
        }
        return true;
    }
    int Fd() const { return m_fd; }

  private:
    int m_fd = -1;
    std::string m_input;
    std::vector<std::string> m_seen;
};

class NoFileDialog : public FileDialogUi {
  public:
    std::optional<std::string> ShowOpen(const OpenFileRequest&) override { return std::nullopt; }
    std::optional<std::string> ShowSave(const SaveFileRequest&) override { return std::nullopt; }
};

// tallyworld with voters 2..N+1, a voting file of four choices in a folder under base, and the
// bot logged in with its pump on, as the program runs it.
class Stage {
  public:
    Stage(int voters, const QString& base)
        : m_dir(base.isEmpty() ? QDir::tempPath() + "/pump_bench-XXXXXX"
                               : base + "/pump_bench-XXXXXX"),
          m_world(Universe(voters)) {}

    std::string error;

    bool Up() {
        if (!m_world.Started())
            return Fail("tallyworld did not start");
        votingFile = m_dir.filePath("results.txt").toStdString();
        tally::bench::WriteBenchChoices(votingFile, kChoices);
        PollState& poll = BotParts::Poll(m_bot);
        poll.resultsFile = votingFile;
        LoadPoll(BotParts::Ini(m_bot), poll, votingFile);
        m_sdk.SetUniverseAddress("127.0.0.1:" + std::to_string(m_world.Port()));
        if (!m_bot.Login(std::to_string(kBotCitizen), "owner", kBotName, kWorld, "0"))
            return Fail("bot login refused");
        m_window.show();
        for (int r = 1; r <= kChoices; ++r) {
            m_window.CreateRow(r);
            m_window.ShowRow(r);
        }
        m_bot.RefreshDisplay();
        m_bot.StartPump();
        return true;
    }

    // Runs the event loop (the bot's pump, the window) until work, on a thread of its own, ends.
    // False when work failed or did not end in time.
    bool RunWhile(const std::function<bool()>& work, const std::function<void()>& onTick = {}) {
        QEventLoop loop;
        std::atomic<bool> ok{false};
        std::thread worker([&] {
            ok = work();
            QMetaObject::invokeMethod(&loop, "quit", Qt::QueuedConnection);
        });
        QTimer ticker;
        if (onTick) {
            QObject::connect(&ticker, &QTimer::timeout, onTick);
            ticker.start(static_cast<int>(kSampleEvery.count()));
        }
        QTimer::singleShot(kPhaseTimeoutMs, &loop, &QEventLoop::quit);
        loop.exec();
        worker.join();
        return ok;
    }

    // Logs the visitors in (on the calling thread) and waits until the bot has them all.
    bool Admit(std::vector<Visitor>& visitors) {
        for (size_t i = 0; i < visitors.size(); ++i)
            if (!visitors[i].Connect(m_world.Port(), static_cast<int32_t>(i) + 2))
                return false;
        for (auto& v : visitors)
            if (!v.WaitFor("login\t0\t"))
                return false;
        return true;
    }
    bool BotSeesEveryone(size_t count) {
        return BotParts::Avatars(m_bot).Count() >= static_cast<int32_t>(count);
    }

    int32_t BotSession() const { return m_sdk.OwnSession(); }
    std::string Thanks() const {
        return "chat\t2\t" + std::to_string(m_sdk.OwnSession()) + "\t" + kBotName + "\t" +
               std::string(kThanks);
    }
    int Port() const { return m_world.Port(); }
    qint64 WorldPid() { return m_world.Process().processId(); }
    PollWindow& Window() { return m_window; }
    int64_t Votes() const { return m_bot.Poll().VoteCount(); }
    std::string votingFile;

  private:
    static std::string Universe(int voters) {
        return tally::bench::BenchUniverseText(kWorld, kBotCitizen, static_cast<size_t>(voters));
    }
    bool Fail(std::string text) {
        error = std::move(text);
        return false;
    }

    QTemporaryDir m_dir;
    simtest::WorldProcess m_world;
    UiRecorder m_ui;  // boxes are recorded, never shown
    SimSdk m_sdk;
    Bot m_bot{m_sdk, m_ui};
    TimerPump m_pump{m_bot};
    NoFileDialog m_files;
    PollWindow m_window{m_bot, m_files};
};

// Admits the visitors while the event loop runs, so the bot takes their arrivals as they come.
bool AdmitAll(Stage& stage, std::vector<Visitor>& visitors) {
    bool admitted = false;
    if (!stage.RunWhile([&] { return admitted = stage.Admit(visitors); }))
        return false;
    const auto deadline = Clock::now() + std::chrono::milliseconds(kPhaseTimeoutMs);
    while (!stage.BotSeesEveryone(visitors.size()) && Clock::now() < deadline)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
    for (Visitor& v : visitors)
        v.Drain();
    return admitted && stage.BotSeesEveryone(visitors.size());
}

void BM_LoneVoter(benchmark::State& state) {
    for (auto _ : state) {
        Stage stage(kLoneVotes, QString());
        std::vector<Visitor> visitors(kLoneVotes);
        if (!stage.Up() || !AdmitAll(stage, visitors)) {
            state.SkipWithError(stage.error.empty() ? "no stage" : stage.error.c_str());
            return;
        }
        std::vector<double> latencies;
        const bool done = stage.RunWhile([&] {
            for (int i = 0; i < kLoneVotes; ++i) {
                std::this_thread::sleep_for(kLonePause);
                const auto start = Clock::now();
                if (!visitors[i].Whisper(stage.BotSession(),
                                         "vote " + std::to_string(1 + i % kChoices)))
                    return false;
                if (!visitors[i].WaitFor(stage.Thanks()))
                    return false;
                latencies.push_back(Ms(Clock::now() - start));
            }
            return true;
        });
        if (!done) {
            state.SkipWithError("a vote was not thanked");
            return;
        }
        state.SetIterationTime(std::accumulate(latencies.begin(), latencies.end(), 0.0) / 1000.0);
        state.counters["votes"] = static_cast<double>(latencies.size());
        state.counters["p50_ms"] = Percentile(latencies, 0.50);
        state.counters["p99_ms"] = Percentile(latencies, 0.99);
        state.counters["max_ms"] = Percentile(latencies, 1.0);
    }
}
BENCHMARK(BM_LoneVoter)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// Keeps a disk busy: 64 KB written and fdatasync'd in a loop, in the folder given.
class BusyDisk {
  public:
    explicit BusyDisk(const std::string& folder) {
        m_thread = std::thread([this, path = folder + "/busy.bin"] {
            const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
            std::string block(64 * 1024, 'b');
            while (fd >= 0 && !m_stop) {
                if (::pwrite(fd, block.data(), block.size(), 0) < 0)
                    break;
                ::fdatasync(fd);
            }
            if (fd >= 0)
                ::close(fd);
            ::unlink(path.c_str());
        });
    }
    ~BusyDisk() {
        m_stop = true;
        m_thread.join();
    }

  private:
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

void BM_Burst(benchmark::State& state) {
    const QString base = state.range(0) == 1 ? QString("/dev/shm") : QString();
    for (auto _ : state) {
        Stage stage(kBurstVisitors, base);
        std::vector<Visitor> visitors(kBurstVisitors);
        if (!stage.Up() || !AdmitAll(stage, visitors)) {
            state.SkipWithError(stage.error.empty() ? "no stage" : stage.error.c_str());
            return;
        }
        std::unique_ptr<BusyDisk> busy;
        if (state.range(0) == 2)
            busy = std::make_unique<BusyDisk>(
                QFileInfo(QString::fromStdString(stage.votingFile)).absolutePath().toStdString());
        double seconds = 0;
        const double worldCpu = CpuMs(stage.WorldPid());
        const double botCpu = CpuMs(::getpid());
        const bool done = stage.RunWhile([&] {
            const auto start = Clock::now();
            for (int i = 0; i < kBurstVisitors; ++i)
                if (!visitors[i].Whisper(stage.BotSession(),
                                         "vote " + std::to_string(1 + i % kChoices)))
                    return false;
            for (auto& v : visitors)
                if (!v.WaitFor(stage.Thanks()))
                    return false;
            seconds = std::chrono::duration<double>(Clock::now() - start).count();
            return true;
        });
        busy.reset();
        if (!done || stage.Votes() != kBurstVisitors) {
            state.SkipWithError("not every vote was thanked and counted");
            return;
        }
        state.SetIterationTime(seconds);
        state.counters["durable_votes_per_s"] = kBurstVisitors / seconds;
        state.counters["world_cpu_ms"] = CpuMs(stage.WorldPid()) - worldCpu;
        state.counters["bot_and_visitors_cpu_ms"] = CpuMs(::getpid()) - botCpu;
    }
}
BENCHMARK(BM_Burst)->ArgName("disk")->Arg(0)->Arg(1)->Arg(2)->Iterations(1)->UseManualTime()->Unit(
    benchmark::kMillisecond);

void BM_SyncFloor(benchmark::State& state) {
    QTemporaryDir dir(QDir::tempPath() + "/pump_bench-XXXXXX");
    const std::string path = dir.filePath("floor.txt").toStdString();
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    for (auto _ : state) {
        const auto start = Clock::now();
        for (int i = 0; i < kSyncFloorWrites; ++i) {
            const std::string line = std::to_string(i + 2) + "=1\r\n";
            benchmark::DoNotOptimize(::write(fd, line.data(), line.size()));
            ::fdatasync(fd);
        }
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        state.SetIterationTime(seconds);
        state.counters["syncs_per_s"] = kSyncFloorWrites / seconds;
    }
    ::close(fd);
}
BENCHMARK(BM_SyncFloor)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_ResultsFlood(benchmark::State& state) {
    for (auto _ : state) {
        Stage stage(2, QString());
        std::vector<Visitor> visitors(2);
        if (!stage.Up() || !AdmitAll(stage, visitors)) {
            state.SkipWithError(stage.error.empty() ? "no stage" : stage.error.c_str());
            return;
        }
        Visitor& flooder = visitors[0];
        Visitor& voter = visitors[1];
        // The flooder has voted, so that every "results" would be answered in full.
        if (!stage.RunWhile([&] {
                return flooder.Whisper(stage.BotSession(), "vote 1") &&
                       flooder.WaitFor(stage.Thanks());
            })) {
            state.SkipWithError("the flooder's vote was not thanked");
            return;
        }
        const long baseKb = StatusKb("self", "VmRSS");
        long peakKb = baseKb;
        std::atomic<bool> flooded{false};
        Clock::time_point dialogAsked{};
        double dialogMs = -1;
        bool dialogAskedYet = false;
        double voteMs = 0;
        const bool done = stage.RunWhile(
            [&] {
                std::string flood;
                for (int i = 0; i < kFloodWhispers; ++i)
                    flood += sim::EncodeLine(sim::kMsgWhisper,
                                             {std::to_string(stage.BotSession()), "results"}) +
                             "\n";
                if (!SendAll(flooder.Fd(), flood))
                    return false;
                flooded = true;
                const auto start = Clock::now();
                if (!voter.Whisper(stage.BotSession(), "vote 2") || !voter.WaitFor(stage.Thanks()))
                    return false;
                voteMs = Ms(Clock::now() - start);
                // Keep the flooder's answers moving, as a real client would.
                flooder.Saw("chat");
                return true;
            },
            [&] {
                peakKb = std::max(peakKb, StatusKb("self", "VmRSS"));
                if (!flooded || dialogAskedYet)
                    return;
                // The operator asks for Setup -> Options while the flood is being handled.
                dialogAskedYet = true;
                dialogAsked = Clock::now();
                QTimer::singleShot(0, [&] {
                    // Runs inside the dialog's own event loop: the dialog is up.
                    QTimer::singleShot(0, [&] {
                        for (QWidget* window : QApplication::topLevelWidgets()) {
                            auto* dialog = qobject_cast<QDialog*>(window);
                            if (dialog != nullptr && dialog->isVisible()) {
                                dialogMs = Ms(Clock::now() - dialogAsked);
                                dialog->done(QDialog::Rejected);
                            }
                        }
                    });
                    stage.Window().OptionsAction()->trigger();
                });
            });
        if (!done) {
            state.SkipWithError("the other visitor's vote was not thanked");
            return;
        }
        state.SetIterationTime(voteMs / 1000.0);
        state.counters["other_vote_to_thanks_ms"] = voteMs;
        state.counters["options_dialog_shown_ms"] = dialogMs;
        state.counters["bot_rss_growth_MB"] = static_cast<double>(peakKb - baseKb) / 1024.0;
        state.counters["bot_rss_MB"] = static_cast<double>(peakKb) / 1024.0;
    }
}
BENCHMARK(BM_ResultsFlood)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// ---- The results board and its viewers ----

// N viewers of the board's /events on plain sockets, read by a thread of their own through epoll.
// For each vote count k it notes when the first viewer and when the last saw "total": k.
class BoardViewers {
  public:
    BoardViewers(int port, int count, int maxTotal)
        : m_first(static_cast<size_t>(maxTotal) + 1),
          m_all(static_cast<size_t>(maxTotal) + 1),
          m_reached(static_cast<size_t>(maxTotal) + 1, 0) {
        m_epoll = ::epoll_create1(EPOLL_CLOEXEC);
        for (int i = 0; i < count; ++i) {
            const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            address.sin_port = htons(static_cast<uint16_t>(port));
            if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
                !SendAll(fd, "GET /events HTTP/1.0\r\nHost: board\r\n\r\n")) {
                ::close(fd);
                continue;
            }
            m_viewers.push_back(Viewer{fd, -1, std::string()});
        }
        for (size_t i = 0; i < m_viewers.size(); ++i) {
            epoll_event event{};
            event.events = EPOLLIN;
            event.data.u64 = i;
            ::epoll_ctl(m_epoll, EPOLL_CTL_ADD, m_viewers[i].fd, &event);
        }
        m_thread = std::thread([this] { Read(); });
    }
    ~BoardViewers() {
        m_stop = true;
        m_thread.join();
        for (Viewer& v : m_viewers)
            ::close(v.fd);
        ::close(m_epoll);
    }
    size_t Connected() const { return m_viewers.size(); }
    // Waits until every viewer has seen total k; the times it was first and last seen.
    bool WaitForAll(int k, Clock::time_point& first, Clock::time_point& last) {
        const auto deadline = Clock::now() + std::chrono::milliseconds(kBoardEventWaitMs);
        while (Clock::now() < deadline) {
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                if (m_reached[static_cast<size_t>(k)] >= m_viewers.size()) {
                    first = m_first[static_cast<size_t>(k)];
                    last = m_all[static_cast<size_t>(k)];
                    return true;
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }

  private:
    struct Viewer {
        int fd;
        int total;         // the highest total seen so far
        std::string tail;  // the end of what came, so a marker cut in two is still found
    };
    void Read() {
        std::array<epoll_event, 256> ready{};
        char buffer[16384];
        static const std::string kMarker = "\"total\": ";
        while (!m_stop) {
            const int n = ::epoll_wait(m_epoll, ready.data(), static_cast<int>(ready.size()), 20);
            for (int e = 0; e < n; ++e) {
                Viewer& v = m_viewers[ready[static_cast<size_t>(e)].data.u64];
                const ssize_t got = ::recv(v.fd, buffer, sizeof buffer, MSG_DONTWAIT);
                if (got <= 0)
                    continue;
                const auto now = Clock::now();
                std::string text = v.tail + std::string(buffer, static_cast<size_t>(got));
                int highest = v.total;
                for (size_t at = text.find(kMarker); at != std::string::npos;
                     at = text.find(kMarker, at + 1)) {
                    const size_t digits = at + kMarker.size();
                    if (text.find_first_not_of("0123456789", digits) == std::string::npos)
                        break;  // the number may go on in the next piece
                    highest = std::max(highest, std::atoi(text.c_str() + digits));
                }
                v.tail = text.substr(text.size() - std::min<size_t>(text.size(), 64));
                std::lock_guard<std::mutex> lock(m_mutex);
                for (int k = v.total + 1; k <= highest && k < static_cast<int>(m_reached.size());
                     ++k) {
                    const size_t slot = static_cast<size_t>(k);
                    if (++m_reached[slot] == 1)
                        m_first[slot] = now;
                    if (m_reached[slot] == m_viewers.size())
                        m_all[slot] = now;
                }
                v.total = std::max(v.total, highest);
            }
        }
    }

    int m_epoll = -1;
    std::vector<Viewer> m_viewers;
    std::vector<Clock::time_point> m_first;
    std::vector<Clock::time_point> m_all;
    std::vector<size_t> m_reached;
    std::mutex m_mutex;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

// When the voting file last changed, as inotify tells it: the moment a vote's line reached it.
class FileChanges {
  public:
    explicit FileChanges(const std::string& path) {
        m_fd = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
        ::inotify_add_watch(m_fd, path.c_str(), IN_MODIFY);
        m_thread = std::thread([this] {
            char buffer[4096];
            while (!m_stop) {
                pollfd entry{m_fd, POLLIN, 0};
                if (::poll(&entry, 1, 20) > 0 && ::read(m_fd, buffer, sizeof buffer) > 0) {
                    std::lock_guard<std::mutex> lock(m_mutex);
                    m_last = Clock::now();
                    ++m_count;
                }
            }
        });
    }
    ~FileChanges() {
        m_stop = true;
        m_thread.join();
        ::close(m_fd);
    }
    // The time of the first change after `after` was counted; false when none came in time.
    bool ChangeAfter(long counted, Clock::time_point& when) {
        const auto deadline = Clock::now() + std::chrono::milliseconds(kBoardEventWaitMs);
        while (Clock::now() < deadline) {
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                if (m_count > counted) {
                    when = m_last;
                    return true;
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }
    long Count() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_count;
    }

  private:
    int m_fd = -1;
    std::mutex m_mutex;
    Clock::time_point m_last{};
    long m_count = 0;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

void BM_BoardViewers(benchmark::State& state) {
    const int viewerCount = static_cast<int>(state.range(0));
    for (auto _ : state) {
        Stage stage(kBoardVotes, QString());
        std::vector<Visitor> visitors(kBoardVotes);
        if (!stage.Up() || !AdmitAll(stage, visitors)) {
            state.SkipWithError(stage.error.empty() ? "no stage" : stage.error.c_str());
            return;
        }
        QProcess board;
        board.start(
            QString::fromStdString(simtest::BinaryPath("tallyboard")),
            {"--voting-file", QString::fromStdString(stage.votingFile), "--listen", "127.0.0.1:0"});
        if (!board.waitForStarted(kBoardEventWaitMs) ||
            !board.waitForReadyRead(kBoardEventWaitMs)) {
            state.SkipWithError("tallyboard did not start");
            return;
        }
        const std::string line = board.readLine().toStdString();
        const int port = std::atoi(line.c_str() + line.rfind(':') + 1);
        const std::string boardPid = std::to_string(board.processId());
        const long idleKb = StatusKb(boardPid, "VmRSS");
        auto viewers = std::make_unique<BoardViewers>(port, viewerCount, kBoardVotes);
        Clock::time_point first, last;
        if (viewers->Connected() != static_cast<size_t>(viewerCount) ||
            !viewers->WaitForAll(0, first, last)) {
            state.SkipWithError("not every viewer got the first event");
            return;
        }
        const long viewersKb = StatusKb(boardPid, "VmRSS");
        FileChanges changes(stage.votingFile);
        std::vector<double> toFirst, toLast, thanks;
        const double boardCpu = CpuMs(board.processId());
        const bool done = stage.RunWhile([&] {
            for (int i = 0; i < kBoardVotes; ++i) {
                std::this_thread::sleep_for(kBoardPause);
                const long counted = changes.Count();
                const auto start = Clock::now();
                if (!visitors[static_cast<size_t>(i)].Whisper(
                        stage.BotSession(), "vote " + std::to_string(1 + i % kChoices)))
                    return false;
                if (!visitors[static_cast<size_t>(i)].WaitFor(stage.Thanks()))
                    return false;
                thanks.push_back(Ms(Clock::now() - start));
                Clock::time_point written;
                if (!changes.ChangeAfter(counted, written) ||
                    !viewers->WaitForAll(i + 1, first, last))
                    return false;
                toFirst.push_back(Ms(first - written));
                toLast.push_back(Ms(last - written));
            }
            return true;
        });
        const long peakKb = StatusKb(boardPid, "VmHWM");
        const double boardCpuUsed = CpuMs(board.processId()) - boardCpu;
        viewers.reset();
        board.terminate();
        board.waitForFinished(kBoardEventWaitMs);
        if (!done) {
            state.SkipWithError("a vote did not reach every viewer");
            return;
        }
        state.SetIterationTime(std::accumulate(toLast.begin(), toLast.end(), 0.0) / 1000.0);
        state.counters["votes"] = static_cast<double>(toLast.size());
        state.counters["line_to_first_viewer_p50_ms"] = Percentile(toFirst, 0.50);
        state.counters["line_to_last_viewer_p50_ms"] = Percentile(toLast, 0.50);
        state.counters["line_to_last_viewer_p99_ms"] = Percentile(toLast, 0.99);
        state.counters["line_to_last_viewer_max_ms"] = Percentile(toLast, 1.0);
        state.counters["bot_thanks_p50_ms"] = Percentile(thanks, 0.50);
        state.counters["bot_thanks_p99_ms"] = Percentile(thanks, 0.99);
        state.counters["board_rss_idle_MB"] = static_cast<double>(idleKb) / 1024.0;
        state.counters["board_rss_viewers_MB"] = static_cast<double>(viewersKb) / 1024.0;
        state.counters["board_rss_peak_MB"] = static_cast<double>(peakKb) / 1024.0;
        state.counters["board_cpu_ms"] = boardCpuUsed;
    }
}
BENCHMARK(BM_BoardViewers)
    ->ArgName("viewers")
    ->Arg(1)
    ->Arg(1000)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    RaiseDescriptorLimit();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
