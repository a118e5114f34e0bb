#pragma once
// The bot's SDK on Linux: the operations, properties and events of the world SDK, spoken over
// loopback TCP to the simulated universe (tallyworld). The line protocol is described in
// simworld/protocol.md.
//
// No event loop of its own is needed: SdkLoginEnter connects and waits for the world's answer
// with bounded time-outs, SdkWait(0) takes what the connection holds without blocking and raises
// the queued events one at a time through Events(). Writes are buffered and flushed without
// waiting, so a slow peer never holds up the calling (user-interface) thread.
//
// A QCoreApplication (or QApplication) must exist while a SimSdk is used.

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>

#include "simworld/protocol.h"
#include "common/files.h"
#include "world/sdk.h"

class QTcpSocket;

namespace tally {

// Where the universe is when config.ini names none.
inline constexpr std::string_view kDefaultUniverseAddress = "127.0.0.1:6670";
// config.ini in the program's folder: [Universe] Address=host:port.
inline constexpr std::string_view kUniverseSection = "Universe";
inline constexpr std::string_view kUniverseAddressKey = "Address";

// Bounds on the calls that wait for the world, in milliseconds.
inline constexpr int kSimConnectTimeoutMs = 5000;
inline constexpr int kSimAnswerTimeoutMs = 10000;
// Output not yet taken by the world beyond which whispers are refused (446 "Out buffer full").
inline constexpr int64_t kSimMaxPendingOutput = 4 * 1024 * 1024;

// The universe address from config.ini in the program's folder, or the default.
std::string ConfiguredUniverseAddress(const ProgramFolder& folder);

class SimSdk : public Sdk {
  public:
    // The universe's address comes from config.ini in folder, unless SetUniverseAddress names one.
    explicit SimSdk(ProgramFolder folder = ProgramFolder::OfExecutable());
    ~SimSdk() override;
    SimSdk(const SimSdk&) = delete;
    SimSdk& operator=(const SimSdk&) = delete;

    // Tests and tools: a fixed address instead of config.ini ("host:port"; an empty text goes
    // back to config.ini), and shorter time-outs.
    void SetUniverseAddress(std::string address) { m_address = std::move(address); }
    void SetTimeouts(int connectMs, int answerMs);

    // Blocks up to the given time until the world has sent something (or the connection ended),
    // without raising events. For loops that pump SdkWait(0) as fast as the world talks.
    bool WaitForWorld(int milliseconds);
    // The bot's own session and shown name after a successful login.
    int32_t OwnSession() const { return m_ownSession; }
    bool Connected() const;

    // Sdk.
    int32_t SdkInit(int32_t build) override;
    int32_t SdkLoginEnter(int32_t citizen, const std::string& privilegePassword,
                          const std::string& botName, const std::string& application,
                          const std::string& world, int32_t x, int32_t y, int32_t z, int32_t yaw,
                          int32_t avatarType) override;
    int32_t SdkPostLogin() override;
    int32_t SdkWait(int32_t milliseconds) override;
    int32_t SdkWhisper(int32_t session, const std::string& text) override;
    int32_t SdkCitizenByName(const std::string& name) override;
    int32_t SdkCitizenLookup(const std::string& name) override;
    int32_t SdkDestroy() override;
    int32_t SdkTerm() override;

    std::string AwAvatarName() const override { return m_current.avatar.name; }
    int32_t AwAvatarSession() const override { return m_current.avatar.session; }
    int32_t ChatType() const override { return m_current.chatType; }
    std::string ChatMessage() const override { return m_current.chatMessage; }
    int32_t ChatSession() const override { return m_current.avatar.session; }
    int32_t DisconnectReason() const override { return m_current.disconnectReason; }
    int32_t CitizenNumber() const override { return m_citizenNumber; }
    std::string CitizenName() const override { return m_citizenName; }
    int64_t AttributeNumber(std::string_view name) const override;
    std::string AttributeText(std::string_view name) const override;

  private:
    struct Event {
        SdkEventKind kind = SdkEventKind::ChatReceived;
        sim::AvatarRecord avatar;  // in chat: the speaker's name and session
        int32_t chatType = 0;
        std::string chatMessage;
        int32_t disconnectReason = 0;
    };

    void Close();
    void Flush();
    // Reads what the connection holds now and queues its events; a broken connection queues
    // the disconnect.
    void Take();
    // Queues the events of the whole lines already received.
    void TakeLines();
    bool HandleLine(const std::string& line);
    void QueueDisconnect(int32_t reason);
    bool Send(const std::string& line);
    int32_t WaitForLoginAnswer();

    std::unique_ptr<QTcpSocket> m_socket;
    ProgramFolder m_folder;
    std::string m_address;
    int m_connectTimeoutMs = kSimConnectTimeoutMs;
    int m_answerTimeoutMs = kSimAnswerTimeoutMs;

    std::string m_input;  // bytes received, not yet a whole line
    std::deque<Event> m_queue;
    Event m_current;
    bool m_raising = false;
    bool m_disconnectQueued = false;
    int32_t m_disconnectReason = 0;
    int32_t m_byeReason = 0;  // reason the world gave before it closed the connection

    int32_t m_loginAnswer = -1;  // -1 while waiting
    int32_t m_ownSession = 0;
    int64_t m_nextQuery = 1;
    int64_t m_pendingQuery = 0;
    bool m_queryAnswered = false;
    int32_t m_citizenNumber = 0;
    std::string m_citizenName;
};

}  // namespace tally
