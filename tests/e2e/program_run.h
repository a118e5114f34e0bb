#pragma once
// Runs the real program for end-to-end tests: a copy of tallyhand in a folder of its own (it
// finds config.ini beside itself), a loopback update site, and xdotool to press its keys. Every
// wait is bounded and every child is ended when its owner goes.

#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <string>

namespace tally::e2e {

inline constexpr int kWindowWaitMs = 15000;

// A server program that prints "listening on 127.0.0.1:PORT" when it is ready.
class ListeningProcess {
  public:
    ListeningProcess(const std::string& program, const QStringList& args);
    ~ListeningProcess();
    int Port() const { return m_port; }

  private:
    QProcess m_process;
    int m_port = 0;
};

// tallysite serving an update descriptor that has nothing to report.
class QuietUpdateSite {
  public:
    QuietUpdateSite();
    int Port() const { return m_site ? m_site->Port() : 0; }
    ~QuietUpdateSite();

  private:
    QTemporaryDir m_root;
    ListeningProcess* m_site = nullptr;
};

struct BotSettings {
    std::string name = "Tallyhand";
    std::string citizen;
    std::string password;
    std::string world;
    std::string votingFile;
    int universePort = 0;
    int sitePort = 0;
};

class ProgramRun {
  public:
    ProgramRun();
    ~ProgramRun();
    std::string Folder() const { return m_dir.path().toStdString(); }

    // Writes config.ini beside the program.
    void WriteConfig(const BotSettings& settings);
    bool Start();
    // The id of a visible window whose title is exactly title, or "" after the wait.
    std::string WaitForWindow(const std::string& title, int ms = kWindowWaitMs);
    // Gives the window the focus and types the keys (xdotool names: Return, ctrl+f, ...).
    bool Keys(const std::string& windowId, const std::string& keys);
    // Exit code once the program ended, -1 if it is still running after the wait.
    int WaitForExit(int ms = kWindowWaitMs);
    bool Running() const { return m_process.state() != QProcess::NotRunning; }
    void KillHard();  // SIGKILL
    // Start, press Start in the login window, wait for the poll window: its window id.
    std::string StartAndLogIn();

  private:
    QTemporaryDir m_dir;
    QProcess m_process;
};

}  // namespace tally::e2e
