#pragma once
// tallyboard as a real process on the loopback interface, for the page's browser tests: started
// on a voting file, its address known once it says "listening on http://HOST:PORT/", stopped
// with SIGTERM as a service manager stops it, and started again on the same port.

#include <QProcess>
#include <QString>
#include <string>

namespace tally::boardpage {

inline constexpr int kBoardWaitMs = 10000;

class BoardProcess {
  public:
    BoardProcess(QString program, QString votingFile);
    ~BoardProcess();
    BoardProcess(const BoardProcess&) = delete;
    BoardProcess& operator=(const BoardProcess&) = delete;

    // Starts the board on port (0: one the system picks); true once it listens.
    bool Start(int port = 0);
    // SIGTERM, and the wait for it to end: true when it ended by itself.
    bool Stop();
    int Port() const { return m_port; }
    // "http://127.0.0.1:PORT" followed by path.
    QString Url(const QString& path) const;
    // What it wrote, for a failing test's message.
    std::string Output();

  private:
    QString m_program;
    QString m_votingFile;
    QProcess m_process;
    int m_port = 0;
    QString m_output;
};

}  // namespace tally::boardpage
