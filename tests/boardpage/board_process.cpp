/*
 * Runs the board program as a child process on a voting file and a loopback address, and learns
 * its real port from what it prints. Start launches it and reads its merged output until the
 * "listening on" line appears or the shared wait runs out. Url builds addresses from that port,
 * and Stop terminates the process and waits for it. Everything read is kept in m_output so that
 * Output can show it after a failure.
 */
#include "tests/boardpage/board_process.h"

#include <QDeadlineTimer>
#include <QRegularExpression>
#include <utility>

namespace tally::boardpage {
namespace {

const QString kHost = QStringLiteral("127.0.0.1");
const QRegularExpression kListening(QStringLiteral("^listening on http://[^/]*:(\\d+)/"),
                                    QRegularExpression::MultilineOption);

}  // namespace

BoardProcess::BoardProcess(QString program, QString votingFile)
    : m_program(std::move(program)), m_votingFile(std::move(votingFile)) {
    // Merged channels let one readAll see both streams, so the listening line is found whichever
    // stream carries it.
    m_process.setProcessChannelMode(QProcess::MergedChannels);
}

BoardProcess::~BoardProcess() {
    if (m_process.state() != QProcess::NotRunning) {
        // Kill, not terminate: this only cleans up a board that no Stop ended, for example after
        // an early return.
        m_process.kill();
        m_process.waitForFinished(kBoardWaitMs);
    }
}

bool BoardProcess::Start(int port) {
    m_process.start(m_program,
                    {QStringLiteral("--voting-file"), m_votingFile, QStringLiteral("--listen"),
                     kHost + QLatin1Char(':') + QString::number(port)});
    if (!m_process.waitForStarted(kBoardWaitMs))
        return false;
    // Only this start's output is matched. m_output still holds the line from an earlier start,
    // which would otherwise match again after a restart.
    QString said;
    QDeadlineTimer deadline(kBoardWaitMs);
    while (!deadline.hasExpired()) {
        const QString more = QString::fromUtf8(m_process.readAll());
        said += more;
        m_output += more;
        const QRegularExpressionMatch listening = kListening.match(said);
        if (listening.hasMatch()) {
            m_port = listening.captured(1).toInt();
            return true;
        }
        if (m_process.state() == QProcess::NotRunning)
            return false;
        m_process.waitForReadyRead(static_cast<int>(deadline.remainingTime()));
    }
    return false;
}

bool BoardProcess::Stop() {
    m_process.terminate();
    const bool ended = m_process.waitForFinished(kBoardWaitMs);
    m_output += QString::fromUtf8(m_process.readAll());
    // False both when the wait ran out and when the process crashed.
    return ended && m_process.exitStatus() == QProcess::NormalExit;
}

QString BoardProcess::Url(const QString& path) const {
    return QStringLiteral("http://") + kHost + QLatin1Char(':') + QString::number(m_port) + path;
}

std::string BoardProcess::Output() {
    // Collects whatever arrived since the last read, so the message is complete.
    m_output += QString::fromUtf8(m_process.readAll());
    return m_output.toStdString();
}

}  // namespace tally::boardpage
