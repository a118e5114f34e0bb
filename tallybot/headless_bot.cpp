#include "tallybot/headless_bot.h"

#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <ctime>

#include "common/guard.h"
#include "common/numbers.h"

namespace tally {
namespace {

// The write end of the pipe through which the signal handlers wake the event loop. A signal
// handler can reach nothing else, so this one value is the process's own.
int g_signalPipe = -1;

void OnSignalArrived(int signal) {
    const char number = static_cast<char>(signal);
    [[maybe_unused]] ssize_t written = ::write(g_signalPipe, &number, 1);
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

    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) == 0) {
        g_signalPipe = fds[1];
        m_signals = std::make_unique<QSocketNotifier>(fds[0], QSocketNotifier::Read);
        connect(m_signals.get(), &QSocketNotifier::activated, this,
                GuardedSlot(static_cast<Ui&>(*this), [this] { OnSignal(); }));
        struct sigaction action {};
        action.sa_handler = OnSignalArrived;
        ::sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        for (int signal : {SIGTERM, SIGINT, SIGHUP})
            ::sigaction(signal, &action, nullptr);
    }
}

HeadlessBot::~HeadlessBot() {
    m_bot.SetLog(nullptr);
    m_bot.SetDisconnectHandler(nullptr);
}

int HeadlessBot::Start() {
    const LoginSettings& login = m_settings.login;
    try {
        if (const std::string notice = m_bot.OpenPoll(login); !notice.empty())
            LogLine(notice);
    } catch (const RuntimeError& failure) {
        LogLine("voting file " + login.votingFile + " cannot be used: " + failure.description());
        return kExitVotingFile;
    }
    const PollState& poll = m_bot.Poll();
    LogLine("voting file " + login.votingFile + ": " + DecimalText(poll.ChoiceCount()) +
            " choices, " + DecimalText(poll.VoteCount()) + " votes");
    // The settings were refused when their location did not parse.
    m_bot.SetStartPosition(login.location);
    if (!LogIn()) {
        LogLine("login refused: " + m_bot.Session().LastReason);
        return kExitLoginRefused;
    }
    return kExitStopped;
}

bool HeadlessBot::LogIn() {
    const LoginSettings& login = m_settings.login;
    bool in = false;
    try {
        in = m_bot.Login(login.citizen, m_password, login.botName, login.world, login.avatar);
    } catch (const RuntimeError& failure) {
        LogLine("login failed: " + failure.description());
        return false;
    }
    if (!in)
        return false;
    m_nextDelay = kFirstRetry;
    m_attempt = 0;
    LogLine("logged in to world " + login.world + " as " + login.botName);
    m_bot.StartPump();
    return true;
}

void HeadlessBot::Disconnected(int32_t reason) {
    LogLine("disconnected: " + m_bot.Session().LastReason + " (" + DecimalText(reason) + ")");
    if (IsEjection(reason)) {
        LogLine("ejected: not logging in again");
        QCoreApplication::exit(kExitEjected);
        return;
    }
    m_retry.start(m_nextDelay);
}

void HeadlessBot::TryAgain() {
    ++m_attempt;
    LogLine("logging in again, attempt " + DecimalText(m_attempt));
    if (LogIn())
        return;
    LogLine("not in: " + m_bot.Session().LastReason + "; next try in " +
            DecimalText(m_nextDelay.count()) + " s");
    m_retry.start(m_nextDelay);
    m_nextDelay = std::min(m_nextDelay * 2, kLongestRetry);
}

void HeadlessBot::Stop() {
    LogLine("stop");
    m_retry.stop();
    m_bot.LeaveWorld();
    QCoreApplication::exit(kExitStopped);
}

void HeadlessBot::Reload() {
    // A file that cannot be read leaves the poll as it was.
    try {
        if (const std::string notice = m_bot.ReloadPoll(); !notice.empty())
            LogLine(notice);
    } catch (const RuntimeError& failure) {
        LogLine("voting file not read again: " + failure.description());
        return;
    }
    LogLine("voting file read again: " + DecimalText(m_bot.Poll().ChoiceCount()) + " choices, " +
            DecimalText(m_bot.Poll().VoteCount()) + " votes");
}

void HeadlessBot::OnSignal() {
    char number = 0;
    if (::read(static_cast<int>(m_signals->socket()), &number, 1) != 1)
        return;
    if (number == SIGHUP)
        Reload();
    else
        Stop();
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
    LogLine("arrival: " + name + " (session " + DecimalText(session) + ")");
}

void HeadlessBot::Departed(const std::string& name, int32_t session) {
    LogLine("departure: " + name + " (session " + DecimalText(session) + ")");
}

void HeadlessBot::Voted(int32_t citizen, int32_t choice) {
    LogLine("vote: citizen " + DecimalText(citizen) + " for choice " + DecimalText(choice));
}

void HeadlessBot::VoteRefused(const std::string& speaker, int32_t session, std::string_view reply) {
    LogLine("vote refused: " + speaker + " (session " + DecimalText(session) +
            "): " + std::string(reply));
}

void HeadlessBot::PollClosed() {
    LogLine("poll closed");
}

void HeadlessBot::VotesNotWritten(const std::string& description) {
    LogLine("votes not written to " + m_bot.Poll().ResultsFile + ": " + description);
}

}  // namespace tally
