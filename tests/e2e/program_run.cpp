/*
 * Drives the real tallyhand program from end-to-end tests: a private copy gets a config.ini
 * written beside it, is started without a session bus, and is then steered through its windows by
 * polling and keystrokes sent with xdotool. Every xdotool call and window wait gives up after a
 * bound, and a window wait also stops once the program has exited. Server helpers are started
 * through simtest and killed when their owner is destroyed; QuietUpdateSite serves a descriptor
 * from its own temporary folder. StartAndLogIn chains the calls in the order they must run: start,
 * find the login window, press Return, wait for the poll window.
 */
#include "program_run.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QThread>
#include <csignal>
#include <optional>

#include "tests/simworld/sim_processes.h"

namespace tally::e2e {
namespace {

// Pause between window searches, so a 15000 ms wait makes at most about 150 searches.
constexpr int kPollMs = 100;
constexpr const char* kLoginTitle = "Login";
constexpr const char* kPollTitle = "Quillmere Tallyhand";

QString Quoted(const std::string& text) {
    return QString::fromStdString(text);
}

// Runs xdotool, bounded like every other wait: its standard output, or nullopt when it failed
// or did not end in time.
std::optional<std::string> Xdotool(const QStringList& args) {
    QProcess tool;
    tool.start("xdotool", args);
    // A hung xdotool is killed and reaped so that no child outlives the call.
    if (!tool.waitForFinished(kWindowWaitMs)) {
        tool.kill();
        tool.waitForFinished();
        return std::nullopt;
    }
    if (tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0)
        return std::nullopt;
    return tool.readAllStandardOutput().trimmed().toStdString();
}

}  // namespace

ListeningProcess::ListeningProcess(const std::string& program, const QStringList& args) {
    m_port = simtest::StartListening(m_process, program, args);
}

ListeningProcess::~ListeningProcess() {
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(simtest::kWaitMs);
    }
}

QuietUpdateSite::QuietUpdateSite() {
    // Written before the server starts, so its first request already finds the file.
    QFile descriptor(m_root.filePath("current.txt"));
    if (descriptor.open(QIODevice::WriteOnly))
        descriptor.write("[Tallyhand]\r\nupgrade=2\r\nversion=2\r\n");
    descriptor.close();
    m_site = new ListeningProcess(simtest::BinaryPath("tallysite"), {"--root", m_root.path()});
}

QuietUpdateSite::~QuietUpdateSite() {
    delete m_site;
}

ProgramRun::ProgramRun() {
    // The copy is made owner-executable so Start can run it from the private folder.
    QFile::copy(Quoted(simtest::BinaryPath("tallyhand")), m_dir.filePath("tallyhand"));
    QFile::setPermissions(m_dir.filePath("tallyhand"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

ProgramRun::~ProgramRun() {
    KillHard();
}

void ProgramRun::WriteConfig(const BotSettings& s) {
    std::string text =
        "[BotInfo]\r\nName=" + s.name + "\r\nCitnum=" + s.citizen + "\r\nPPW=" + s.password +
        "\r\nWorld=" + s.world + "\r\nLocation=0n 0w 0a 0\r\nAvatar=0\r\nFileName=" + s.votingFile +
        "\r\n[Universe]\r\nAddress=127.0.0.1:" + std::to_string(s.universePort) +
        "\r\n[Update]\r\nSite=http://127.0.0.1:" + std::to_string(s.sitePort) + "\r\n";
    QFile config(m_dir.filePath("config.ini"));
    // Truncate makes a second WriteConfig replace the earlier settings rather than overwrite only
    // their start.
    if (config.open(QIODevice::WriteOnly | QIODevice::Truncate))
        config.write(text.data(), qint64(text.size()));
}

bool ProgramRun::Start() {
    // No session bus: the secret store answers at once that it is not there.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("DBUS_SESSION_BUS_ADDRESS");
    // Lets Qt pick its default platform plugin instead of one inherited from the test's
    // environment.
    env.remove("QT_QPA_PLATFORM");
    m_process.setProcessEnvironment(env);
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(m_dir.filePath("tallyhand"), {});
    return m_process.waitForStarted(simtest::kWaitMs);
}

std::string ProgramRun::WaitForWindow(const std::string& title, int ms) {
    QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired()) {
        std::string ids =
            Xdotool({"search", "--onlyvisible", "--name", Quoted("^" + title + "$")}).value_or("");
        if (!ids.empty())
            return ids.substr(0, ids.find('\n'));
        // An exited program ends the wait at once instead of after the whole deadline.
        if (!Running())
            return {};
        QThread::msleep(kPollMs);
    }
    return {};
}

bool ProgramRun::Keys(const std::string& windowId, const std::string& keys) {
    // --sync waits until the window has the focus, so the keys cannot reach another window.
    return Xdotool({"windowfocus", "--sync", Quoted(windowId), "key", Quoted(keys)}).has_value();
}

int ProgramRun::WaitForExit(int ms) {
    // waitForFinished also returns false when the program had already ended; Running() tells that
    // case apart so its exit code is still reported.
    if (!m_process.waitForFinished(ms) && Running())
        return -1;
    // A crash gives -1, the same as a program still running.
    return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
}

void ProgramRun::KillHard() {
    if (Running()) {
        ::kill(pid_t(m_process.processId()), SIGKILL);
        m_process.waitForFinished(simtest::kWaitMs);
    }
}

std::string ProgramRun::StartAndLogIn() {
    if (!Start())
        return {};
    std::string login = WaitForWindow(kLoginTitle);
    if (login.empty() || !Keys(login, "Return"))
        return {};
    return WaitForWindow(kPollTitle);
}

}  // namespace tally::e2e
