#include "tallybot/headless_bot.h"

#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <ctime>

#include "common/guard.h"
#include "common/numbers.h"
#include "common/result.h"
#include "common/text.h"

namespace tally {
namespace {

// The write end of the pipe through which the signal handlers wake the event loop, and the
// stop that a SIGTERM or SIGINT asked for. A signal handler can reach nothing else, so these
// two values are the process's own.
int g_signalPipe = -1;
volatile std::sig_atomic_t g_stopAsked = 0;

constexpr int kHandledSignals[] = {SIGTERM, SIGINT, SIGHUP};
// Bytes taken from the signal pipe at once.
constexpr size_t kSignalReadBytes = 256;

void OnSignalArrived(int signal) {
    const int savedErrno = errno;
    if (signal != SIGHUP)
        g_stopAsked = 1;
    // Never waits: the pipe does not block, and a full pipe already holds a wake-up (the flag
    // says whether it is for a stop).
    const char number = static_cast<char>(signal);
    [[maybe_unused]] ssize_t written = ::write(g_signalPipe, &number, 1);
    errno = savedErrno;
}

// A box's line breaks as " / ", so that one event stays one line.
std::string Folded(const std::string& text) {
    std::string folded;
    for (char c : text) {
        if (c == '\r' || c == '\n')
            folded += " / ";
        else
            folded += c;
    }
    return folded;
}

}  // namespace

void LogLine(const std::string& text) {
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    ::gmtime_r(&now, &utc);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%SZ", &utc);
    std::fprintf(stderr, "%s %s\n", stamp, Folded(text).c_str());
    std::fflush(stderr);
}

HeadlessBot::HeadlessBot(BotSettings settings, std::string password)
    : m_settings(std::move(settings)), m_password(std::move(password)) {
    // Always the address of the settings given: the adapter's own default would read the
    // config.ini beside the program, which need not be the one tallybot was pointed at.
    m_sdk.SetUniverseAddress(m_settings.universeAddress);
    m_bot.SetLog(this);
    m_bot.SetDisconnectHandler([this](int32_t reason) { Disconnected(reason); });
    m_retry.setSingleShot(true);
    connect(&m_retry, &QTimer::timeout, this,
            GuardedSlot(static_cast<Ui&>(*this), [this] { TryAgain(); }));

    m_summaries.setInterval(kSummaryCheck);
    connect(&m_summaries, &QTimer::timeout, this, GuardedSlot(static_cast<Ui&>(*this), [this] {
        LogSummaries(VisitorLogLimit::Clock::now());
    }));
    m_summaries.start();
    m_reload.setSingleShot(true);
    m_reload.setInterval(kReloadSettleMs);
    connect(&m_reload, &QTimer::timeout, this,
            GuardedSlot(static_cast<Ui&>(*this), [this] { Reload(); }));

    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, fds) == 0) {
        m_signalRead = fds[0];
        m_signalWrite = fds[1];
        g_stopAsked = 0;
        g_signalPipe = m_signalWrite;
        m_signals = std::make_unique<QSocketNotifier>(m_signalRead, QSocketNotifier::Read);
        connect(m_signals.get(), &QSocketNotifier::activated, this,
                GuardedSlot(static_cast<Ui&>(*this), [this] { OnSignal(); }));
        struct sigaction action {};
        action.sa_handler = OnSignalArrived;
        ::sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        for (int signal : kHandledSignals)
            ::sigaction(signal, &action, nullptr);
        // A login waits for the world outside the event loop; a stop ends that wait.
        m_sdk.SetGiveUp([] { return g_stopAsked != 0; });
    }
}

HeadlessBot::~HeadlessBot() {
    m_bot.SetLog(nullptr);
    m_bot.SetDisconnectHandler(nullptr);
    m_sdk.SetGiveUp(nullptr);
    if (m_signalWrite >= 0) {
        struct sigaction action {};
        action.sa_handler = SIG_DFL;
        ::sigemptyset(&action.sa_mask);
        for (int signal : kHandledSignals)
            ::sigaction(signal, &action, nullptr);
        g_signalPipe = -1;
        m_signals.reset();
        ::close(m_signalRead);
        ::close(m_signalWrite);
    }
}

int HeadlessBot::Start() {
    const LoginSettings& login = m_settings.login;
    try {
        if (const Notice notice = m_bot.OpenPoll(login))
            LogLine(notice.Text());
    } catch (const RuntimeError& failure) {
        LogLine("voting file " + login.votingFile + " cannot be used: " + failure.Description());
        return kExitVotingFile;
    }
    const PollState& poll = m_bot.Poll();
    LogLine("voting file " + login.votingFile + ": " + DecimalText(poll.ChoiceCount()) +
            " choices, " + DecimalText(poll.VoteCount()) + " votes");
    WarnIfNotSetUp();
    // The settings were refused when their location did not parse.
    m_bot.SetStartPosition(login.location);
    if (!LogIn()) {
        if (StopAsked()) {
            Stop();
            return kExitStopped;
        }
        LogLine("login refused: " + m_bot.Session().lastReason);
        return kExitLoginRefused;
    }
    return kExitStopped;
}

bool HeadlessBot::StopAsked() const {
    return g_stopAsked != 0;
}

bool HeadlessBot::LogIn() {
    const LoginSettings& login = m_settings.login;
    bool in = false;
    try {
        in = m_bot.Login(login.citizen, m_password, login.botName, login.world, login.avatar);
    } catch (const RuntimeError& failure) {
        LogLine("login failed: " + failure.Description());
        return false;
    }
    if (!in)
        return false;
    LogLine("logged in to world " + login.world + " as " + login.botName +
            (m_attempt > 0 ? " (attempt " + DecimalText(m_attempt) + ")" : std::string()));
    m_nextDelay = kFirstRetry;
    m_attempt = 0;
    m_bot.StartPump();
    // A close that the world did not hear (it was away, or the bot was killed before it spoke).
    m_bot.CheckClosingTime();
    m_bot.AnnounceIfPending();
    return true;
}

void HeadlessBot::Disconnected(int32_t reason) {
    LogLine("disconnected: " + m_bot.Session().lastReason + " (" + DecimalText(reason) + ")");
    if (IsEjection(reason)) {
        LogLine("ejected: not logging in again");
        QCoreApplication::exit(kExitEjected);
        return;
    }
    m_retry.start(m_nextDelay);
}

void HeadlessBot::TryAgain() {
    ++m_attempt;
    if (LogIn())
        return;
    if (StopAsked()) {
        Stop();
        return;
    }
    // 1, 2, 4 ... s: the wait before this attempt was m_nextDelay.
    m_nextDelay = std::min(m_nextDelay * 2, kLongestRetry);
    LogLine("login attempt " + DecimalText(m_attempt) + " failed: " + m_bot.Session().lastReason +
            "; next try in " + DecimalText(m_nextDelay.count()) + " s");
    m_retry.start(m_nextDelay);
}

void HeadlessBot::Stop() {
    if (m_stopped)
        return;
    m_stopped = true;
    LogLine("stop");
    m_retry.stop();
    m_reload.stop();
    m_bot.LeaveWorld();
    QCoreApplication::exit(kExitStopped);
}

void HeadlessBot::Reload() {
    // A file that cannot be read leaves the poll as it was.
    try {
        if (const Notice notice = m_bot.ReloadPoll())
            LogLine(notice.Text());
    } catch (const RuntimeError& failure) {
        LogLine("voting file not read again: " + failure.Description());
        return;
    }
    LogLine("voting file read again: " + DecimalText(m_bot.Poll().ChoiceCount()) + " choices, " +
            DecimalText(m_bot.Poll().VoteCount()) + " votes");
    WarnIfNotSetUp();
}

void HeadlessBot::WarnIfNotSetUp() {
    if (!m_bot.Poll().IsSetUp())
        LogLine(kNotSetUpWarning);
}

bool HeadlessBot::VisitorLineFits(VisitorLine kind, int64_t visitor) {
    const VisitorLogLimit::Clock::time_point now = VisitorLogLimit::Clock::now();
    LogSummaries(now);
    return m_visitorLines.Count(kind, visitor, now);
}

void HeadlessBot::LogSummaries(VisitorLogLimit::Clock::time_point now) {
    for (const std::string& summary : m_visitorLines.Due(now))
        LogLine(summary);
}

void HeadlessBot::OnSignal() {
    // Everything waiting at once: any number of hang-ups is one reload.
    bool hangUp = false;
    char numbers[kSignalReadBytes];
    ssize_t got = 0;
    while ((got = ::read(m_signalRead, numbers, sizeof numbers)) > 0)
        hangUp = hangUp || std::find(numbers, numbers + got, SIGHUP) != numbers + got;
    if (StopAsked()) {
        Stop();
        return;
    }
    // A burst of hang-ups that comes while one is waiting joins it.
    if (hangUp && !m_reload.isActive())
        m_reload.start();
}

BoxAnswer HeadlessBot::ShowMessage(const MessageBoxRequest& box) {
    LogLine(box.title + ": " + box.text);
    return box.buttons == BoxButtons::YesNo ? BoxAnswer::No : BoxAnswer::Ok;
}

void HeadlessBot::Notify(const MessageBoxRequest& box) {
    LogLine(box.title + ": " + box.text);
}

void HeadlessBot::EndProgram(int exitCode) {
    EndProcessNow(exitCode);
}

void HeadlessBot::Arrived(const std::string& name, int32_t session) {
    if (VisitorLineFits(VisitorLine::Arrival, session))
        LogLine("arrival: " + LogSafe(name) + " (session " + DecimalText(session) + ")");
}

void HeadlessBot::Departed(const std::string& name, int32_t session) {
    if (VisitorLineFits(VisitorLine::Departure, session))
        LogLine("departure: " + LogSafe(name) + " (session " + DecimalText(session) + ")");
}

void HeadlessBot::Voted(int32_t citizen, int32_t choice) {
    if (VisitorLineFits(VisitorLine::Vote, citizen))
        LogLine("vote: citizen " + DecimalText(citizen) + " for choice " + DecimalText(choice));
}

void HeadlessBot::VoteChanged(int32_t citizen, int32_t from, int32_t to) {
    if (VisitorLineFits(VisitorLine::ChangedVote, citizen))
        LogLine("vote changed: citizen " + DecimalText(citizen) + " from choice " +
                DecimalText(from) + " to choice " + DecimalText(to));
}

void HeadlessBot::VoteRefused(const std::string& speaker, int32_t session, std::string_view reply) {
    if (VisitorLineFits(VisitorLine::RefusedVote, session))
        LogLine("vote refused: " + LogSafe(speaker) + " (session " + DecimalText(session) +
                "): " + LogSafe(reply));
}

void HeadlessBot::OwnerCommand(int32_t citizen, const std::string& speaker,
                               std::string_view command, std::string_view outcome) {
    // Owners are few and named in the settings: every command of theirs is written.
    LogLine("owner command: citizen " + DecimalText(citizen) + " (" + LogSafe(speaker) + "): \"" +
            LogSafe(command) + "\" -> " + LogSafe(outcome));
}

void HeadlessBot::PollClosed() {
    LogLine("poll closed");
}

void HeadlessBot::VotesNotWritten(const std::string& description) {
    LogLine("votes not written to " + m_bot.Poll().resultsFile + ": " + description);
}

}  // namespace tally
