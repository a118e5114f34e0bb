#pragma once
// Test helpers that run the simulated universe's programs as child processes on the loopback
// interface: every wait is bounded, and every child is killed when its helper goes.

#include <QProcess>
#include <QTemporaryDir>
#include <memory>
#include <string>
#include <vector>

namespace tally::simtest {

// Bound on any single wait for a child's output or end.
inline constexpr int kWaitMs = 10000;

// The universe the tests use: two running worlds, a stopped one, four citizens.
inline constexpr const char* kTestUniverse =
    "[Worlds]\r\nPlaza=1\r\nGarden=1\r\nShut=0\r\n"
    "[Citizens]\r\n2001=Marla\r\n2002=Quill\r\n2003=Ben Tally\r\n2004=Pollster Owner\r\n"
    "[Privileges]\r\n2001=marla-pw\r\n2002=quill-pw\r\n2003=ben-pw\r\n2004=owner-pw\r\n";
// The universe of a bot's stay: one running world, the bot's citizen (2004) and two voters.
inline constexpr const char* kBotUniverse =
    "[Worlds]\r\nPlaza=1\r\n[Citizens]\r\n2001=Marla\r\n2002=Quill\r\n2004=Pollster Owner\r\n"
    "[Privileges]\r\n2001=marla-pw\r\n2002=quill-pw\r\n2004=owner-pw\r\n";
// What a visitor whose vote the bot recorded reads.
inline constexpr const char* kThanksWhisper =
    "whisper from Tallyhand: Thank you.  Your vote has been recorded.  Say 'results' to find out "
    "the current results of this poll.";

std::string BinaryPath(const char* name);

// Starts a server program (tallyworld, tallysite) and waits for its "listening on
// 127.0.0.1:PORT" line: the port, or 0 when it did not come within kWaitMs.
int StartListening(QProcess& process, const std::string& program, const QStringList& args);

// A running tallyworld with its own universe file.
class WorldProcess {
  public:
    explicit WorldProcess(const std::string& universeText = kTestUniverse);
    ~WorldProcess();
    bool Started() const { return m_port != 0; }
    int Port() const { return m_port; }
    // An operator command; waits for the server's reply line and returns it.
    std::string Command(const std::string& line);
    void Kill();
    QProcess& Process() { return m_process; }

  private:
    QTemporaryDir m_dir;
    QProcess m_process;
    int m_port = 0;
    std::string m_pending;
};

// A running tallyvisit.
class VisitProcess {
  public:
    VisitProcess(int port, const std::vector<std::string>& args);
    ~VisitProcess();
    void Send(const std::string& line);
    void CloseInput();
    // Waits until an output line equal to line (or, with prefix, starting with it) has come;
    // false after kWaitMs.
    bool WaitForLine(const std::string& line, bool prefix = false);
    // The same without waiting: takes what output has come and looks.
    bool SawLine(const std::string& line, bool prefix = false);
    // Waits for the process to end; its exit code, or -1 when it did not end in time.
    int WaitForExit();
    const std::vector<std::string>& Lines() { return m_lines; }
    bool HasLine(const std::string& line) const;

  private:
    void TakeOutput();
    QProcess m_process;
    std::string m_partial;
    std::vector<std::string> m_lines;
};

// Convenience: the arguments of a citizen or a tourist visitor of a world.
std::vector<std::string> CitizenArgs(const std::string& world, int citizen,
                                     const std::string& password);
std::vector<std::string> TouristArgs(const std::string& world, const std::string& name);

// A loopback port on which nothing listens (taken and released again).
int UnusedPort();

}  // namespace tally::simtest
