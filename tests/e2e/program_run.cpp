#include "program_run.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QThread>
#include <csignal>

#include "sim_processes.h"

namespace tally::e2e {
namespace {

constexpr const char* kListeningPrefix = "listening on 127.0.0.1:";
constexpr int kPollMs = 100;
constexpr const char* kLoginTitle = "Login";
constexpr const char* kPollTitle = "Quillmere Tallyhand";

QString Quoted(const std::string& text) {
    return QString::fromStdString(text);
}

// Runs xdotool and returns its standard output; bounded like every other wait.
std::string Xdotool(const QStringList& args) {
    QProcess tool;
    tool.start("xdotool", args);
    if (!tool.waitForFinished(kWindowWaitMs)) {
        tool.kill();
        tool.waitForFinished();
        return {};
    }
    return tool.readAllStandardOutput().trimmed().toStdString();
}

}  // namespace

ListeningProcess::ListeningProcess(const std::string& program, const QStringList& args) {
    m_process.start(Quoted(program), args);
    if (!m_process.waitForStarted(simtest::kWaitMs))
        return;
    QDeadlineTimer deadline(simtest::kWaitMs);
    while (!deadline.hasExpired()) {
        if (m_process.canReadLine()) {
            QString line = QString::fromUtf8(m_process.readLine()).trimmed();
            if (line.startsWith(kListeningPrefix)) {
                m_port = line.mid(int(strlen(kListeningPrefix))).toInt();
                return;
            }
            continue;
        }
        if (!m_process.waitForReadyRead(int(deadline.remainingTime())))
            return;
    }
}

ListeningProcess::~ListeningProcess() {
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(simtest::kWaitMs);
    }
}

QuietUpdateSite::QuietUpdateSite() {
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
    if (config.open(QIODevice::WriteOnly | QIODevice::Truncate))
        config.write(text.data(), qint64(text.size()));
}

bool ProgramRun::Start() {
    // No session bus: the secret store answers at once that it is not there.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("DBUS_SESSION_BUS_ADDRESS");
    env.remove("QT_QPA_PLATFORM");
    m_process.setProcessEnvironment(env);
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(m_dir.filePath("tallyhand"), {});
    return m_process.waitForStarted(simtest::kWaitMs);
}

std::string ProgramRun::WaitForWindow(const std::string& title, int ms) {
    QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired()) {
        std::string ids = Xdotool({"search", "--onlyvisible", "--name", Quoted("^" + title + "$")});
        if (!ids.empty())
            return ids.substr(0, ids.find('\n'));
        if (!Running())
            return {};
        QThread::msleep(kPollMs);
    }
    return {};
}

bool ProgramRun::Keys(const std::string& windowId, const std::string& keys) {
    QProcess tool;
    tool.start("xdotool", {"windowfocus", "--sync", Quoted(windowId), "key", Quoted(keys)});
    return tool.waitForFinished(kWindowWaitMs) && tool.exitCode() == 0;
}

int ProgramRun::WaitForExit(int ms) {
    if (!m_process.waitForFinished(ms) && Running())
        return -1;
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
