#pragma once
// A stand-in world server for adapter tests that need a world misbehaving in one exact way: it
// accepts one connection on the loopback interface, reads the first line (the login), sends a
// scripted answer, and then either keeps reading or reads nothing more. While it keeps reading,
// the test can have it send more (Say) and look at the lines the client sent (WaitForLine).

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace tally::simtest {

class ScriptedWorld {
  public:
    enum class AfterAnswer { KeepReading, ReadNothing, Close };
    ScriptedWorld(std::string answer, AfterAnswer after);
    ~ScriptedWorld();
    ScriptedWorld(const ScriptedWorld&) = delete;
    ScriptedWorld& operator=(const ScriptedWorld&) = delete;

    int Port() const { return m_port; }
    std::string Address() const { return "127.0.0.1:" + std::to_string(m_port); }

    // Sends these bytes, as they are, after everything sent before.
    void Say(const std::string& bytes);
    // Waits up to kWaitMs for a line from the client that starts with prefix; the first such
    // line, or nothing.
    std::optional<std::string> WaitForLine(const std::string& prefix);

  private:
    void Run();
    // Sends what it can of the outgoing bytes without blocking; false when the client is gone.
    bool SendSome(int client);
    void Received(const char* bytes, size_t count);

    AfterAnswer m_after;
    int m_listener = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::string m_outgoing;  // the answer first
    std::string m_partial;   // an unfinished line from the client
    std::vector<std::string> m_lines;
    std::thread m_thread;
};

}  // namespace tally::simtest
