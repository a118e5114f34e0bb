#pragma once
// The world SDK control as the bot sees it: its operations, its properties, the avatar
// attributes read by name, and its events. Events carry no arguments; their data are the
// properties, valid while the handler runs, and they are raised only inside SdkWait, one at a
// time, on the caller's thread. The adapter tells whoever drives the pump when it has something
// to deliver (SetWakeUp), so that events are handled as soon as they arrive.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

namespace tally {

// Chat kinds and the avatar attribute names.
inline constexpr int32_t kChatSaid = 0;
inline constexpr int32_t kChatBroadcast = 1;
inline constexpr int32_t kChatWhisper = 2;

inline constexpr std::string_view kAttrX = "AwAvatarX";
inline constexpr std::string_view kAttrY = "AwAvatarY";
inline constexpr std::string_view kAttrZ = "AwAvatarZ";
inline constexpr std::string_view kAttrYaw = "AwAvatarYaw";
inline constexpr std::string_view kAttrVersion = "AwAvatarVersion";
inline constexpr std::string_view kAttrCitizen = "AwAvatarCitizen";
inline constexpr std::string_view kAttrType = "AwAvatarType";
inline constexpr std::string_view kAttrGesture = "AwAvatarGesture";
inline constexpr std::string_view kAttrPrivilege = "AwAvatarPrivilege";
inline constexpr std::string_view kAttrSession = "AwAvatarSession";
inline constexpr std::string_view kAttrName = "AwAvatarName";

// The SDK's events, one per handler of SdkEvents.
enum class SdkEventKind {
    AvatarAdded,
    AvatarChanged,
    AvatarDeleted,
    ChatReceived,
    WorldDisconnected,
    CitizenFound
};

// At most this many events are raised by one SdkWait, so that one turn of the pump stays short
// whatever the world sends; the rest wait for the next call.
inline constexpr int kMaxEventsPerWait = 256;

// The receiver of the SDK's events.
class SdkEvents {
  public:
    virtual ~SdkEvents() = default;
    virtual void AvatarAdded() = 0;
    virtual void AvatarChanged() = 0;
    virtual void AvatarDeleted() = 0;
    virtual void ChatReceived() = 0;
    virtual void WorldDisconnected() = 0;
    // The answer to SdkCitizenLookup: CitizenName and CitizenNumber are valid during it.
    virtual void CitizenFound() {}
};

class Sdk {
  public:
    virtual ~Sdk() = default;

    // Operations. Results other than SdkLoginEnter's reason code are not read by the bot.
    virtual int32_t SdkInit(int32_t build) = 0;
    virtual int32_t SdkLoginEnter(int32_t citizen, const std::string& privilegePassword,
                                  const std::string& botName, const std::string& application,
                                  const std::string& world, int32_t x, int32_t y, int32_t z,
                                  int32_t yaw, int32_t avatarType) = 0;
    virtual int32_t SdkPostLogin() = 0;
    virtual int32_t SdkWait(int32_t milliseconds) = 0;
    virtual int32_t SdkWhisper(int32_t session, const std::string& text) = 0;
    // Said chat: the text to everyone in the world around the bot.
    virtual int32_t SdkSay(const std::string& text) = 0;
    // Starts a look-up of a citizen by name and returns at once (0 when the request went out):
    // the answer comes later as a CitizenFound event, during which CitizenName is the name asked
    // for and CitizenNumber its number, 0 when there is no such citizen. Nothing waits for it.
    virtual int32_t SdkCitizenLookup(const std::string& name) = 0;
    virtual int32_t SdkDestroy() = 0;
    virtual int32_t SdkTerm() = 0;

    // Properties (read only).
    virtual std::string AwAvatarName() const = 0;
    virtual int32_t AwAvatarSession() const = 0;
    virtual int32_t ChatType() const = 0;
    virtual std::string ChatMessage() const = 0;
    virtual int32_t ChatSession() const = 0;
    virtual int32_t DisconnectReason() const = 0;
    virtual int32_t CitizenNumber() const = 0;
    virtual std::string CitizenName() const = 0;  // during CitizenFound

    // Avatar attributes by name, valid during an avatar event. Numbers come as wide integers so
    // that values which do not fit their fields can be seen and narrowed by the caller;
    // AwAvatarName is read with AttributeText.
    virtual int64_t AttributeNumber(std::string_view name) const = 0;
    virtual std::string AttributeText(std::string_view name) const = 0;

    // Where events go; nullptr drops them.
    void SetEvents(SdkEvents* events) { m_events = events; }
    SdkEvents* Events() const { return m_events; }

    // Called by the adapter, never inside an event handler, when it has something to deliver:
    // its connection has data to read, or an SdkWait left events queued (at most
    // kMaxEventsPerWait are raised per call). The driver of the pump answers with a turn soon;
    // it must not call SdkWait from inside wake itself.
    void SetWakeUp(std::function<void()> wake) { m_wakeUp = std::move(wake); }

  protected:
    void WakeUp() {
        if (m_wakeUp)
            m_wakeUp();
    }

    // Hands one event to its handler; with no receiver set the event is dropped.
    void RaiseEvent(SdkEventKind kind) {
        if (m_events == nullptr)
            return;
        switch (kind) {
            case SdkEventKind::AvatarAdded:
                return m_events->AvatarAdded();
            case SdkEventKind::AvatarChanged:
                return m_events->AvatarChanged();
            case SdkEventKind::AvatarDeleted:
                return m_events->AvatarDeleted();
            case SdkEventKind::ChatReceived:
                return m_events->ChatReceived();
            case SdkEventKind::WorldDisconnected:
                return m_events->WorldDisconnected();
            case SdkEventKind::CitizenFound:
                return m_events->CitizenFound();
        }
    }

  private:
    SdkEvents* m_events = nullptr;
    std::function<void()> m_wakeUp;
};

}  // namespace tally
