#pragma once
// The bot's SDK on Linux: the operations, properties and events of the world SDK, spoken over
// loopback TCP to the simulated universe (tallyworld). The line protocol is described in
// simworld/protocol.md.
//
// No event loop of its own is needed, and the caller's is never held up. SdkLoginEnter connects
// and waits for the world's answer with bounded time-outs; SdkWait(0) takes what the connection
// holds without blocking and raises at most kMaxEventsPerWait of the queued events, one at a
// time, through Events(). While the caller's event loop runs, whatever arrives is taken in and
// queued at once, so the world never finds the bot not reading, and the wake-up (SetWakeUp) is
// called when there are events to deliver, and again after an SdkWait that left some. Writes
// are buffered and flushed without waiting, so a slow peer never holds up the calling
// (user-interface) thread.
//
// Once logged in, the adapter outlives a message it cannot read: a line too long, a bad field,
// a message it does not know are each dropped and the connection kept. Only the world's "bye",
// the end of the connection, or what cannot be read before the login is answered (then it is not
// a world that answers) end it.
//
// A QCoreApplication (or QApplication) must exist while a SimSdk is used.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "common/files.h"
#include "simsdk/adapter_settings.h"
#include "simworld/protocol.h"
#include "world/sdk.h"

class QTcpSocket;

namespace tally {

// Bounds on the calls that wait for the world, in milliseconds.
inline constexpr int kSimConnectTimeoutMs = 5000;
inline constexpr int kSimAnswerTimeoutMs = 10000;
// How often a waiting login asks whether its caller gave up.
inline constexpr int kSimGiveUpCheckMs = 50;
// Output not yet taken by the world beyond which whispers are refused (446 "Out buffer full").
inline constexpr int64_t kSimMaxPendingOutput = 4 * 1024 * 1024;
// Events received and not yet raised, and the bytes of chat text among them, beyond which
// further chat is dropped until the queue drains. The world's avatar news, citizen answers and
// the disconnect are always kept: a world that talks faster than the bot handles costs chat, not
// memory without bound.
inline constexpr size_t kSimMaxQueuedEvents = 65536;
inline constexpr size_t kSimMaxQueuedChatBytes = 16 * 1024 * 1024;
// Chat events from one session waiting at once, beyond which that session's further chat is
// dropped: a visitor who floods the bot loses only their own lines, never the others' (far more
// than the bot's command budget takes from one visitor between two turns).
inline constexpr size_t kSimMaxQueuedChatPerSession = 256;
// Citizen look-ups (SdkCitizenLookup) waiting for their answers; a further one is refused with
// 464 "Query in progress". One left unanswered for the answer time-out is forgotten.
inline constexpr size_t kSimMaxLookups = 1024;

// True when the world ended the bot's stay by ejecting it (no use logging in again soon).
bool IsEjection(int32_t reason);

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
    // Asked every kSimGiveUpCheckMs while a login waits for the world's answer: true ends the
    // wait at once, as a time-out. So a program told to stop is never held by a world that
    // accepts the connection and does not answer.
    void SetGiveUp(std::function<bool()> giveUp) { m_giveUp = std::move(giveUp); }

    // Blocks up to the given time until the world has sent something (or the connection ended),
    // without raising events. For loops that pump SdkWait(0) as fast as the world talks.
    bool WaitForWorld(int milliseconds);
    // The bot's own session and shown name after a successful login.
    int32_t OwnSession() const { return m_ownSession; }
    const std::string& OwnName() const { return m_ownName; }
    bool Connected() const;
    // Events received and not yet raised.
    size_t QueuedEvents() const { return m_queue.size(); }

    // Sdk.
    int32_t SdkInit(int32_t build) override;
    int32_t SdkLoginEnter(int32_t citizen, const std::string& privilegePassword,
                          const std::string& botName, const std::string& application,
                          const std::string& world, int32_t x, int32_t y, int32_t z, int32_t yaw,
                          int32_t avatarType) override;
    int32_t SdkPostLogin() override;
    int32_t SdkWait(int32_t milliseconds) override;
    // A text whose whisper, or the chat line the world makes of it, would pass the line limit
    // is cut to fit, between two UTF-8 characters, and sent.
    int32_t SdkWhisper(int32_t session, const std::string& text) override;
    int32_t SdkSay(const std::string& text) override;
    // Returns at once: 0 when the request went out; 444 when not connected, 426 when the name does
    // not fit in a line, 464 when kSimMaxLookups look-ups are already waiting.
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
    std::string CitizenName() const override { return m_current.citizenName; }
    int64_t AttributeNumber(std::string_view name) const override;
    std::string AttributeText(std::string_view name) const override;

  private:
    using Clock = std::chrono::steady_clock;
    // The text cut (at a character boundary) so that both the request line of requestBytes
    // around it and the chat line the world makes of it fit the line limit.
    std::string_view FitOwnChat(std::string_view text, size_t requestBytes, int32_t chatType) const;
    struct Event {
        SdkEventKind kind = SdkEventKind::ChatReceived;
        sim::AvatarRecord avatar;  // in chat: the speaker's name and session
        int32_t chatType = 0;
        std::string chatMessage;
        int32_t disconnectReason = 0;
        std::string citizenName;    // in CitizenFound
        int32_t citizenNumber = 0;  // in CitizenFound
    };
    struct Lookup {
        std::string name;
        Clock::time_point forgotten;  // when no answer is expected any more
    };

    void Close();
    void Flush();
    // Reads what the connection holds now and queues its events; a broken connection queues
    // the disconnect.
    void Take();
    // Takes in and queues the whole lines received so far.
    void TakeLines();
    // False for a message that cannot be read.
    bool HandleLine(const std::string& line);
    void QueueChat(Event event);
    void QueueDisconnect(int32_t reason);
    void ClearQueue();
    void RaiseNext();
    // The socket has news: take it in, and wake the driver when there is something to deliver.
    void SocketNews();
    void WakeIfPending();
    bool LoggedIn() const;
    int32_t NextQuery();
    void ForgetExpiredLookups();
    bool Send(const std::string& line);
    int32_t WaitForLoginAnswer();
    bool GaveUp() const { return m_giveUp && m_giveUp(); }

    std::unique_ptr<QTcpSocket> m_socket;
    ProgramFolder m_folder;
    std::string m_address;
    int m_connectTimeoutMs = kSimConnectTimeoutMs;
    int m_answerTimeoutMs = kSimAnswerTimeoutMs;
    std::function<bool()> m_giveUp;

    sim::LineReader m_reader;  // bytes received, cut into lines
    std::deque<Event> m_queue;
    size_t m_queuedChatBytes = 0;
    std::unordered_map<int32_t, size_t> m_queuedChatBySession;
    Event m_current;
    bool m_raising = false;  // an event handler runs
    int m_busy = 0;          // inside one of the adapter's own calls
    bool m_taking = false;   // inside TakeLines
    bool m_disconnectQueued = false;
    int32_t m_disconnectReason = 0;
    int32_t m_byeReason = 0;  // reason the world gave before it closed the connection

    int32_t m_loginAnswer = -1;  // -1 while waiting
    int32_t m_ownSession = 0;
    std::string m_ownName;
    int32_t m_nextQuery = 1;
    int32_t m_citizenNumber = 0;
    std::map<int32_t, Lookup> m_lookups;  // SdkCitizenLookup's, by query
};

}  // namespace tally
