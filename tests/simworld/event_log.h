#pragma once
// Records each SDK event with the properties valid while it was raised.

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTimer>
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "simsdk/sim_sdk.h"

namespace tally::simtest {

struct SeenEvent {
    std::string kind;
    std::string name;
    int32_t session = 0;
    int32_t chatType = -1;
    std::string chatMessage;
    int32_t chatSession = 0;
    int32_t reason = 0;
    int64_t x = 0, y = 0, z = 0, yaw = 0, citizen = 0, privilege = 0, type = 0;
    std::string citizenName;
    int32_t citizenNumber = 0;
    int depth = 0;  // how many events were being raised at once, this one included
};

class EventLog : public SdkEvents {
  public:
    explicit EventLog(Sdk& sdk) : m_sdk(sdk) { sdk.SetEvents(this); }
    ~EventLog() override { m_sdk.SetEvents(nullptr); }

    void AvatarAdded() override { Record("added"); }
    void AvatarChanged() override { Record("changed"); }
    void AvatarDeleted() override { Record("deleted"); }
    void ChatReceived() override { Record("chat"); }
    void WorldDisconnected() override { Record("disconnected"); }
    void CitizenFound() override { Record("found"); }

    // The first event of a kind (and name, when given) seen so far; nullptr when none.
    const SeenEvent* Find(const std::string& kind, const std::string& name = {}) const {
        for (const auto& event : events)
            if (event.kind == kind && (name.empty() || event.name == name))
                return &event;
        return nullptr;
    }

    std::vector<SeenEvent> events;
    std::function<void()> during;  // runs inside each handler

  private:
    void Record(const char* kind) {
        ++m_depth;
        SeenEvent e;
        e.kind = kind;
        e.name = m_sdk.AwAvatarName();
        e.session = m_sdk.AwAvatarSession();
        e.chatType = m_sdk.ChatType();
        e.chatMessage = m_sdk.ChatMessage();
        e.chatSession = m_sdk.ChatSession();
        e.reason = m_sdk.DisconnectReason();
        e.x = m_sdk.AttributeNumber(kAttrX);
        e.y = m_sdk.AttributeNumber(kAttrY);
        e.z = m_sdk.AttributeNumber(kAttrZ);
        e.yaw = m_sdk.AttributeNumber(kAttrYaw);
        e.citizen = m_sdk.AttributeNumber(kAttrCitizen);
        e.privilege = m_sdk.AttributeNumber(kAttrPrivilege);
        e.type = m_sdk.AttributeNumber(kAttrType);
        e.citizenName = m_sdk.CitizenName();
        e.citizenNumber = m_sdk.CitizenNumber();
        e.depth = m_depth;
        events.push_back(e);
        if (during)
            during();
        --m_depth;
    }

    Sdk& m_sdk;
    int m_depth = 0;
};

// Pumps SdkWait(0) until done() holds; false when it still does not after timeoutMs.
inline bool PumpUntil(SimSdk& sdk, const std::function<bool()>& done, int timeoutMs = 10000) {
    QDeadlineTimer deadline(timeoutMs);
    while (true) {
        sdk.SdkWait(0);
        if (done())
            return true;
        if (deadline.hasExpired())
            return false;
        sdk.WaitForWorld(static_cast<int>(std::min<qint64>(deadline.remainingTime(), 100)));
    }
}

// Runs the Qt event loop, as the program's windows do between two turns of the pump, until done()
// holds; false when it still does not after timeoutMs. It sleeps between events: given a time,
// processEvents would not wait for them and the loop would keep a core busy.
inline bool RunEventLoopUntil(const std::function<bool()>& done, int timeoutMs = 10000) {
    constexpr int kLookAtTheDeadlineMs = 20;
    QDeadlineTimer deadline(timeoutMs);
    QTimer tick;  // an event at least this often, so that a quiet loop still sees the deadline
    tick.start(kLookAtTheDeadlineMs);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

}  // namespace tally::simtest
