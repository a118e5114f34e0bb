/*
 * Each Sdk operation is recorded as an SdkCall, with every argument turned into text. Scripted
 * events wait in a first-in, first-out queue and are raised only inside SdkWait. Before each event
 * is raised, m_current is set, so the property getters answer for that event. SdkCitizenLookup
 * does not answer at once: it queues a CitizenFound for a later SdkWait. Whispers and Said filter
 * the record by call name.
 */
#include "world/sdk_double.h"

namespace tally {

std::string SdkCall::Text() const {
    // A call with no arguments, such as SdkPostLogin, gives "SdkPostLogin()".
    std::string text = name + "(";
    for (size_t i = 0; i < args.size(); ++i) {
        if (i > 0)
            text += ", ";
        text += args[i];
    }
    return text + ")";
}

void SdkDouble::QueueEvent(SdkEventKind kind, SdkEventData data) {
    m_queue.emplace_back(kind, std::move(data));
}

void SdkDouble::QueueWhisper(const std::string& speaker, int32_t session, const std::string& text) {
    SdkEventData data;
    data.avatarName = speaker;
    data.chatType = kChatWhisper;
    data.chatMessage = text;
    data.chatSession = session;
    QueueEvent(SdkEventKind::ChatReceived, std::move(data));
}

void SdkDouble::QueueAvatar(SdkEventKind kind, const std::string& name, int32_t session,
                            int32_t citizen, int64_t x, int64_t y, int64_t z, int64_t yaw,
                            int64_t type) {
    SdkEventData data;
    data.avatarName = name;
    data.avatarSession = session;
    // The session is stored twice, but AttributeNumber answers kAttrSession from avatarSession, so
    // this map entry is never read. Privilege copies the citizen number, while version and gesture
    // are 0. The name is kept outside the map, and AttributeText reads it from avatarName.
    data.numbers = {{std::string(kAttrX), x},
                    {std::string(kAttrY), y},
                    {std::string(kAttrZ), z},
                    {std::string(kAttrYaw), yaw},
                    {std::string(kAttrVersion), 0},
                    {std::string(kAttrCitizen), citizen},
                    {std::string(kAttrType), type},
                    {std::string(kAttrGesture), 0},
                    {std::string(kAttrPrivilege), citizen},
                    {std::string(kAttrSession), session}};
    QueueEvent(kind, std::move(data));
}

std::vector<std::string> SdkDouble::CallTexts() const {
    std::vector<std::string> texts;
    for (const auto& call : m_calls)
        texts.push_back(call.Text());
    return texts;
}

std::vector<std::string> SdkDouble::Whispers() const {
    std::vector<std::string> texts;
    for (const auto& call : m_calls)
        if (call.name == "SdkWhisper")
            texts.push_back(call.args.at(1));
    return texts;
}

std::vector<std::string> SdkDouble::Said() const {
    std::vector<std::string> texts;
    for (const auto& call : m_calls)
        if (call.name == "SdkSay")
            texts.push_back(call.args.at(0));
    return texts;
}

void SdkDouble::Record(std::string name, std::vector<std::string> args) {
    m_calls.push_back({std::move(name), std::move(args)});
}

int32_t SdkDouble::SdkInit(int32_t build) {
    Record("SdkInit", {std::to_string(build)});
    return 0;
}

int32_t SdkDouble::SdkLoginEnter(int32_t citizen, const std::string& privilegePassword,
                                 const std::string& botName, const std::string& application,
                                 const std::string& world, int32_t x, int32_t y, int32_t z,
                                 int32_t yaw, int32_t avatarType) {
    Record("SdkLoginEnter", {std::to_string(citizen), privilegePassword, botName, application,
                             world, std::to_string(x), std::to_string(y), std::to_string(z),
                             std::to_string(yaw), std::to_string(avatarType)});
    // Returns 0 unless SetLoginReason set another code.
    return m_loginReason;
}

int32_t SdkDouble::SdkPostLogin() {
    Record("SdkPostLogin", {});
    return 0;
}

int32_t SdkDouble::SdkWait(int32_t milliseconds) {
    Record("SdkWait", {std::to_string(milliseconds)});
    // onWait runs before the queue is counted, so events it queues are raised in this same call.
    if (onWait)
        onWait();
    // Only the events queued before this call; handlers may queue more for the next call.
    size_t count = m_queue.size();
    // Suppose two events are queued and the first handler queues one more: count is 2, so the
    // third waits for the next call. The empty check stops the loop when a handler re-enters
    // SdkWait and drains the queue.
    for (size_t i = 0; i < count && !m_queue.empty(); ++i) {
        // The pair is moved out before pop_front destroys the front element.
        auto [kind, data] = std::move(m_queue.front());
        m_queue.pop_front();
        m_current = std::move(data);
        // m_citizenNumber changes only on CitizenFound, so CitizenNumber keeps the last lookup's
        // answer across later events. CitizenName comes from m_current and is replaced with every
        // event.
        if (kind == SdkEventKind::CitizenFound)
            m_citizenNumber = m_current.citizenNumber;
        RaiseEvent(kind);
    }
    return 0;
}

int32_t SdkDouble::SdkWhisper(int32_t session, const std::string& text) {
    Record("SdkWhisper", {std::to_string(session), text});
    return 0;
}

int32_t SdkDouble::SdkSay(const std::string& text) {
    Record("SdkSay", {text});
    return 0;
}

int32_t SdkDouble::SdkCitizenLookup(const std::string& name) {
    Record("SdkCitizenLookup", {name});
    // The name must match exactly, letter case included; an unknown name answers 0.
    auto it = m_citizens.find(name);
    SdkEventData answer;
    answer.citizenName = name;
    answer.citizenNumber = it == m_citizens.end() ? 0 : it->second;
    // The answer is queued behind any pending events, so it arrives after them.
    m_queue.emplace_back(SdkEventKind::CitizenFound, std::move(answer));
    return 0;
}

int32_t SdkDouble::SdkDestroy() {
    Record("SdkDestroy", {});
    return 0;
}

int32_t SdkDouble::SdkTerm() {
    Record("SdkTerm", {});
    return 0;
}

int64_t SdkDouble::AttributeNumber(std::string_view name) const {
    // Every read is logged, including numeric reads that reach here through AttributeText. For
    // example, AttributeText(kAttrX) logs "AwAvatarX" once.
    m_attributeReads.emplace_back(name);
    // The session comes from avatarSession, so a test that sets only Current().avatarSession sees
    // it here too.
    if (name == kAttrSession)
        return m_current.avatarSession;
    auto it = m_current.numbers.find(name);
    // An attribute that is not in the map reads as 0.
    return it == m_current.numbers.end() ? 0 : it->second;
}

std::string SdkDouble::AttributeText(std::string_view name) const {
    if (name == kAttrName) {
        m_attributeReads.emplace_back(name);
        return m_current.avatarName;
    }
    // Numeric attributes are answered as decimal text.
    return std::to_string(AttributeNumber(name));
}

}  // namespace tally
