#pragma once
// A stand-in world server for adapter tests that need a world misbehaving in one exact way: it
// accepts one connection on the loopback interface, reads the first line (the login), sends a
// scripted answer in one piece, and then either keeps reading or reads nothing more.

#include <atomic>
#include <string>
#include <thread>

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

  private:
    void Run();

    std::string m_answer;
    AfterAnswer m_after;
    int m_listener = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

}  // namespace tally::simtest
