#pragma once
// A scriptable stand-in for the SDK control, for tests: queue events with the property values
// valid during each, and read back every call with its arguments, in order.

#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "world/sdk.h"

namespace tally {

// The properties and attributes valid during one event.
struct SdkEventData {
    std::string avatarName;
    int32_t avatarSession = 0;
    int32_t chatType = 0;
    std::string chatMessage;
    int32_t chatSession = 0;
    int32_t disconnectReason = 0;
    std::string citizenName;                              // during CitizenFound
    int32_t citizenNumber = 0;                            // during CitizenFound
    std::map<std::string, int64_t, std::less<>> numbers;  // attributes other than the name
};

struct SdkCall {
    std::string name;               // "SdkWhisper", ...
    std::vector<std::string> args;  // each argument as text, in order
    std::string Text() const;       // "SdkWhisper(5, hello)"
};

class SdkDouble : public Sdk {
  public:
    // Script.
    void QueueEvent(SdkEventKind kind, SdkEventData data);
    // Convenience: a whisper (chat type 2) from a speaker.
    void QueueWhisper(const std::string& speaker, int32_t session, const std::string& text);
    // Convenience: an avatar event with the eleven attributes.
    void QueueAvatar(SdkEventKind kind, const std::string& name, int32_t session, int32_t citizen,
                     int64_t x = 0, int64_t y = 0, int64_t z = 0, int64_t yaw = 0,
                     int64_t type = 0);
    void SetLoginReason(int32_t reason) { m_loginReason = reason; }
    void SetCitizen(const std::string& name, int32_t number) { m_citizens[name] = number; }
    // Called inside SdkWait before events are raised (lets a test observe re-entry).
    std::function<void()> onWait;

    // Record.
    const std::vector<SdkCall>& Calls() const { return m_calls; }
    std::vector<std::string> CallTexts() const;
    std::vector<std::string> Whispers() const;  // texts of SdkWhisper calls, in order
    std::vector<std::string> Said() const;      // texts of SdkSay calls, in order
    void ClearCalls() { m_calls.clear(); }
    // Names of the avatar attributes read (AttributeNumber and AttributeText), in order.
    const std::vector<std::string>& AttributeReads() const { return m_attributeReads; }
    void ClearAttributeReads() { m_attributeReads.clear(); }
    size_t PendingEvents() const { return m_queue.size(); }
    // What the adapter does when its connection has data: the driver's wake-up.
    void WakeTheDriver() { WakeUp(); }

    // Sdk.
    int32_t SdkInit(int32_t build) override;
    int32_t SdkLoginEnter(int32_t citizen, const std::string& privilegePassword,
                          const std::string& botName, const std::string& application,
                          const std::string& world, int32_t x, int32_t y, int32_t z, int32_t yaw,
                          int32_t avatarType) override;
    int32_t SdkPostLogin() override;
    int32_t SdkWait(int32_t milliseconds) override;  // raises every queued event
    int32_t SdkWhisper(int32_t session, const std::string& text) override;
    int32_t SdkSay(const std::string& text) override;
    // Queues the answer (the number SetCitizen gave the name, else 0) for the next SdkWait.
    int32_t SdkCitizenLookup(const std::string& name) override;
    int32_t SdkDestroy() override;
    int32_t SdkTerm() override;

    std::string AwAvatarName() const override { return m_current.avatarName; }
    int32_t AwAvatarSession() const override { return m_current.avatarSession; }
    int32_t ChatType() const override { return m_current.chatType; }
    std::string ChatMessage() const override { return m_current.chatMessage; }
    int32_t ChatSession() const override { return m_current.chatSession; }
    int32_t DisconnectReason() const override { return m_current.disconnectReason; }
    int32_t CitizenNumber() const override { return m_citizenNumber; }
    std::string CitizenName() const override { return m_current.citizenName; }
    int64_t AttributeNumber(std::string_view name) const override;
    std::string AttributeText(std::string_view name) const override;

    // The properties valid now (tests may also set them directly and call a handler).
    SdkEventData& Current() { return m_current; }

  private:
    void Record(std::string name, std::vector<std::string> args);

    std::deque<std::pair<SdkEventKind, SdkEventData>> m_queue;
    SdkEventData m_current;
    std::vector<SdkCall> m_calls;
    std::map<std::string, int32_t> m_citizens;
    int32_t m_loginReason = 0;
    int32_t m_citizenNumber = 0;
    mutable std::vector<std::string> m_attributeReads;
};

}  // namespace tally
