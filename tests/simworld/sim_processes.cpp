/*
 * Runs the simulated universe's programs as QProcess children. StartListening starts a server and
 * reads its output until the announced port appears. WorldProcess writes a universe file into its
 * temporary folder and starts tallyworld on a port of its own choosing. VisitProcess runs
 * tallyvisit against a port, writes lines to its input and gathers its output into whole lines for
 * searching. Every wait is bounded by kWaitMs, and both helpers kill and reap their child when
 * they are destroyed.
 */
#include "sim_processes.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QHostAddress>
#include <QTcpServer>
#include <algorithm>

namespace tally::simtest {
namespace {

constexpr const char* kListeningPrefix = "listening on 127.0.0.1:";

// Only a child still running is killed, and it is waited for so that it is reaped before the
// helper goes.
void KillAndReap(QProcess& process) {
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished(kWaitMs);
    }
}

}  // namespace

int StartListening(QProcess& process, const std::string& program, const QStringList& args) {
    process.start(QString::fromStdString(program), args);
    if (!process.waitForStarted(kWaitMs))
        return 0;
    // One deadline covers every read, so a child that writes other lines but never announces a
    // port still gives up after kWaitMs.
    QDeadlineTimer deadline(kWaitMs);
    while (!deadline.hasExpired()) {
        if (process.canReadLine()) {
            std::string line = process.readLine().trimmed().toStdString();
            // The port is the number that follows the prefix; earlier lines are skipped.
            if (line.rfind(kListeningPrefix, 0) == 0)
                return std::stoi(line.substr(std::string(kListeningPrefix).size()));
            continue;
        }
        // 0 also when the child stops writing before the deadline.
        if (!process.waitForReadyRead(static_cast<int>(deadline.remainingTime())))
            return 0;
    }
    return 0;
}

std::string BinaryPath(const char* name) {
    // The program's folder comes from the TALLY_BIN_DIR macro given at build time.
    return std::string(TALLY_BIN_DIR) + "/" + name;
}

WorldProcess::WorldProcess(const std::string& universeText) {
    QString path = m_dir.filePath("universe.ini");
    QFile file(path);
    // If the file cannot be written, nothing is started, m_port stays 0 and Started() is false.
    if (!file.open(QIODevice::WriteOnly))
        return;
    file.write(universeText.data(), static_cast<qint64>(universeText.size()));
    file.close();
    m_port =
        StartListening(m_process, BinaryPath("tallyworld"), {"--universe", path, "--port", "0"});
}

WorldProcess::~WorldProcess() {
    KillAndReap(m_process);
}

std::string WorldProcess::Command(const std::string& line) {
    std::string text = line + "\n";
    m_process.write(text.data(), static_cast<qint64>(text.size()));
    m_process.waitForBytesWritten(kWaitMs);
    QDeadlineTimer deadline(kWaitMs);
    // Waits for a whole reply line until the deadline, and stops early if no more data comes.
    while (!m_process.canReadLine() && !deadline.hasExpired())
        if (!m_process.waitForReadyRead(static_cast<int>(deadline.remainingTime())))
            break;
    // Whatever is readable is returned trimmed, so an empty string means no reply came.
    return m_process.readLine().trimmed().toStdString();
}

void WorldProcess::Kill() {
    KillAndReap(m_process);
}

VisitProcess::VisitProcess(int port, const std::vector<std::string>& args) {
    QStringList list{"--port", QString::number(port)};
    for (const auto& arg : args)
        list << QString::fromStdString(arg);
    m_process.start(QString::fromStdString(BinaryPath("tallyvisit")), list);
    // Whether the start worked is not checked here.
    m_process.waitForStarted(kWaitMs);
}

VisitProcess::~VisitProcess() {
    KillAndReap(m_process);
}

void VisitProcess::Send(const std::string& line) {
    std::string text = line + "\n";
    m_process.write(text.data(), static_cast<qint64>(text.size()));
    m_process.waitForBytesWritten(kWaitMs);
}

void VisitProcess::CloseInput() {
    // Closes the child's input, so it reads end of file.
    m_process.closeWriteChannel();
}

void VisitProcess::TakeOutput() {
    // Everything readable is appended to m_partial; each complete line moves to m_lines without
    // its newline, and the unfinished rest waits for the next call.
    m_partial += m_process.readAllStandardOutput().toStdString();
    size_t end;
    while ((end = m_partial.find('\n')) != std::string::npos) {
        m_lines.push_back(m_partial.substr(0, end));
        m_partial.erase(0, end + 1);
    }
}

bool VisitProcess::HasLine(const std::string& line) const {
    return std::find(m_lines.begin(), m_lines.end(), line) != m_lines.end();
}

bool VisitProcess::WaitForLine(const std::string& line, bool prefix) {
    QDeadlineTimer deadline(kWaitMs);
    while (true) {
        // Lines already collected are checked before each wait, so a line that came earlier
        // returns at once.
        TakeOutput();
        for (const auto& seen : m_lines)
            if (prefix ? seen.rfind(line, 0) == 0 : seen == line)
                return true;
        if (deadline.hasExpired())
            return false;
        // When no more data comes in time, or the child has ended, output is gathered and checked
        // once more before giving up.
        if (!m_process.waitForReadyRead(static_cast<int>(deadline.remainingTime()))) {
            TakeOutput();
            for (const auto& seen : m_lines)
                if (prefix ? seen.rfind(line, 0) == 0 : seen == line)
                    return true;
            return false;
        }
    }
}

bool VisitProcess::SawLine(const std::string& line, bool prefix) {
    // A zero timeout lets Qt take in data already on the pipe without blocking.
    m_process.waitForReadyRead(0);
    TakeOutput();
    for (const auto& seen : m_lines)
        if (prefix ? seen.rfind(line, 0) == 0 : seen == line)
            return true;
    return false;
}

int VisitProcess::WaitForExit() {
    // A child already ended counts as ended even though waitForFinished returns false for it.
    if (!m_process.waitForFinished(kWaitMs) && m_process.state() != QProcess::NotRunning)
        return -1;
    // Output is gathered after the end, so lines written just before exit can still be searched.
    TakeOutput();
    // A crash or kill also gives -1, the same as not ending in time.
    return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
}

std::vector<std::string> CitizenArgs(const std::string& world, int citizen,
                                     const std::string& password) {
    // Every value is passed as its own argument, so spaces in names need no quoting.
    return {"--world", world, "--citizen", std::to_string(citizen), "--password", password};
}

std::vector<std::string> TouristArgs(const std::string& world, const std::string& name) {
    return {"--world", world, "--tourist", name};
}

int UnusedPort() {
    // Listening on port 0 takes a free port from the system, and it is released when server goes
    // out of scope at return.
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    return server.serverPort();
}

}  // namespace tally::simtest
