#pragma once
// tallyvisit's engine: one visitor avatar (a citizen or a tourist) that logs into a world of the
// simulated universe, runs commands one at a time and prints one line per event it sees.
//
// Commands: say TEXT | whisper NAME TEXT (NAME in double quotes when it holds blanks) |
//           move X Y Z YAW | wait MS | quit
// Output:   login CODE TEXT | whisper from NAME: TEXT | chat from NAME: TEXT |
//           avatar added NAME SESSION X Y Z YAW | avatar changed NAME SESSION X Y Z YAW |
//           avatar deleted NAME | refused CODE TEXT | disconnected CODE TEXT
// Control characters inside names and texts are shown as blanks so each event stays one line.

#include <QObject>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "simworld/protocol.h"

class QTcpSocket;

namespace tally::sim {

// Time to wait for late replies once the commands have run out.
inline constexpr int kLingerMs = 1000;
inline constexpr int kVisitorConnectTimeoutMs = 5000;

struct VisitorOptions {
    uint16_t port = 0;
    std::string world;
    bool tourist = false;
    int32_t citizen = 0;
    std::string password;
    std::string touristName;
    int32_t x = 0, y = 0, z = 0, yaw = 0;
};

// Parses the command line (without the program name); nothing, with a reason, when it is wrong.
std::optional<VisitorOptions> ParseVisitorOptions(const std::vector<std::string>& args,
                                                  std::string& error);

// Splits "NAME TEXT" of a whisper command; a NAME in double quotes may hold blanks.
bool SplitWhisper(const std::string& rest, std::string& name, std::string& text);

class Visitor : public QObject {
    Q_OBJECT
  public:
    // print receives each output line; finish is called once with the exit code.
    Visitor(VisitorOptions options, std::function<void(const std::string&)> print,
            std::function<void(int)> finish, QObject* parent = nullptr);
    ~Visitor() override;

    void Start();
    // A command line from standard input; queued until the login is answered.
    void Command(const std::string& line);
    // Standard input has ended.
    void EndOfInput();

    // Exit codes.
    static constexpr int kExitOk = 0;
    static constexpr int kExitRefused = 1;
    static constexpr int kExitDisconnected = 3;

  private:
    void Read();
    void Handle(const std::vector<std::string>& message);
    void RunCommands();
    void Run(const std::string& line);
    void Send(const std::string& line);
    void Finish(int code);
    void Lost();
    int32_t SessionOf(const std::string& name) const;

    VisitorOptions m_options;
    std::function<void(const std::string&)> m_print;
    std::function<void(int)> m_finish;
    std::unique_ptr<QTcpSocket> m_socket;
    std::string m_input;
    std::deque<std::string> m_commands;
    std::vector<std::string> m_earlyLines;
    std::map<int32_t, std::string> m_avatars;  // session -> name, of the avatars in view
    bool m_connected = false;
    bool m_loggedIn = false;
    bool m_waiting = false;  // inside "wait MS"
    bool m_inputEnded = false;
    bool m_lingering = false;
    bool m_finished = false;
    int32_t m_byeReason = 0;
};

}  // namespace tally::sim
