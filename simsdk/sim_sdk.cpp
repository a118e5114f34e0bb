#include "simsdk/sim_sdk.h"

#include <QDeadlineTimer>
#include <QString>
#include <QTcpSocket>
#include <algorithm>
#include <limits>

#include "common/files.h"
#include "common/flag_scope.h"
#include "simworld/protocol.h"
#include "world/reasons.h"

namespace tally {
namespace {

// Reads per SdkWait before the queued events are raised, so a talkative world cannot keep the
// call from returning.
constexpr int kMaxReadsPerWait = 64;
// Bytes taken from the socket at a time: what is held besides the queue stays small.
constexpr qint64 kReadChunkBytes = 64 * 1024;

// Counts the adapter's own calls that are running, one inside another included.
class CallDepthScope {
  public:
    explicit CallDepthScope(int& count) : m_count(count) { ++m_count; }
    ~CallDepthScope() { --m_count; }
    CallDepthScope(const CallDepthScope&) = delete;
    CallDepthScope& operator=(const CallDepthScope&) = delete;

  private:
    int& m_count;
};

}  // namespace

using namespace sim;

bool IsEjection(int32_t reason) {
    return reason == kReasonEjected;
}

SimSdk::SimSdk(ProgramFolder folder) : m_folder(std::move(folder)) {}

SimSdk::~SimSdk() {
    Close();
}

void SimSdk::SetTimeouts(int connectMs, int answerMs) {
    m_connectTimeoutMs = connectMs;
    m_answerTimeoutMs = answerMs;
}

bool SimSdk::Connected() const {
    return m_socket && m_socket->state() == QAbstractSocket::ConnectedState;
}

void SimSdk::Close() {
    if (!m_socket)
        return;
    // Nothing the socket says while it goes reaches the adapter or its driver.
    m_socket->disconnect();
    m_socket->flush();
    m_socket->abort();
    m_socket.reset();
}

void SimSdk::Flush() {
    if (Connected())
        m_socket->flush();
}

int32_t SimSdk::SdkInit(int32_t) {
    Close();
    m_reader = LineReader();
    ClearQueue();
    m_current = Event{};
    m_disconnectQueued = false;
    m_byeReason = 0;
    m_loginAnswer = -1;
    m_ownSession = 0;
    m_ownName.clear();
    m_citizenNumber = 0;
    m_lookups.clear();
    return kReasonSuccess;
}

bool SimSdk::LoggedIn() const {
    return m_loginAnswer == kReasonSuccess;
}

int32_t SimSdk::SdkLoginEnter(int32_t citizen, const std::string& privilegePassword,
                              const std::string& botName, const std::string& application,
                              const std::string& world, int32_t x, int32_t y, int32_t z,
                              int32_t yaw, int32_t avatarType) {
    SdkInit(0);
    std::string address = m_address.empty() ? ConfiguredUniverseAddress(m_folder) : m_address;
    // The universe speaks in the clear, passwords included: it is reached on this machine only.
    auto where = ParseLoopbackAddress(address);
    if (!where)
        return kReasonNoUniverse;

    int32_t answer = kReasonSuccess;
    {
        CallDepthScope busy(m_busy);
        m_socket = std::make_unique<QTcpSocket>();
        QTcpSocket* socket = m_socket.get();
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this] { SocketNews(); });
        QObject::connect(socket, &QTcpSocket::disconnected, socket, [this] { SocketNews(); });
        socket->connectToHost(QString::fromStdString(where->host), where->port);
        if (!socket->waitForConnected(m_connectTimeoutMs)) {
            bool slow = socket->error() == QAbstractSocket::SocketTimeoutError;
            Close();
            return slow ? kReasonTimeout : kReasonNoUniverse;
        }
        // Short lines, each sent when written (see WorldServer::Accept).
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        std::string line =
            EncodeLine(kMsgLogin, {std::string(kKindBot), DecimalText(citizen), privilegePassword,
                                   botName, application, world, DecimalText(x), DecimalText(y),
                                   DecimalText(z), DecimalText(yaw), DecimalText(avatarType)});
        if (line.size() > kMaxLineBytes) {
            Close();
            return kReasonMessageTooLong;
        }
        m_ownName = botName;
        Send(line);
        answer = WaitForLoginAnswer();
        if (answer != kReasonSuccess) {
            Close();
            ClearQueue();
            m_disconnectQueued = false;
        }
    }
    // Who is already in the world came before the answer and waits to be raised.
    WakeIfPending();
    return answer;
}

int32_t SimSdk::WaitForLoginAnswer() {
    QDeadlineTimer deadline(m_answerTimeoutMs);
    while (true) {
        TakeLines();
        if (m_loginAnswer >= 0)
            return m_loginAnswer;
        if (m_disconnectQueued)
            return m_disconnectReason;
        if (deadline.hasExpired() || GaveUp())
            return kReasonTimeout;
        // Wakes on data, on the end of the connection, at the deadline, or to ask m_giveUp.
        const qint64 remaining = deadline.remainingTime();
        m_socket->waitForReadyRead(static_cast<int>(
            m_giveUp ? std::min<qint64>(remaining, kSimGiveUpCheckMs) : remaining));
    }
}

int32_t SimSdk::SdkPostLogin() {
    return Connected() ? kReasonSuccess : kReasonNotInitialized;
}

bool SimSdk::WaitForWorld(int milliseconds) {
    if (!m_queue.empty())
        return true;
    if (!m_socket)
        return false;
    CallDepthScope busy(m_busy);
    Flush();
    if (m_socket->bytesAvailable() > 0)
        return true;
    if (!Connected())
        return true;  // the disconnect itself is news
    return m_socket->waitForReadyRead(milliseconds) || !Connected() || !m_queue.empty();
}

void SimSdk::SocketNews() {
    TakeLines();
    WakeIfPending();
}

void SimSdk::WakeIfPending() {
    // Never while a handler runs (the driver's turn would come inside it), nor inside the
    // adapter's own calls, which look again before they return.
    if (m_raising || m_busy > 0)
        return;
    if (!m_queue.empty() || (m_socket && m_socket->bytesAvailable() > 0))
        WakeUp();
}

void SimSdk::Take() {
    if (!m_socket)
        return;
    Flush();
    // Without an event loop nothing else moves the kernel's bytes into the socket; with no
    // wait, so the call never blocks.
    for (int i = 0; i < kMaxReadsPerWait && Connected(); ++i)
        if (!m_socket->waitForReadyRead(0))
            break;
    TakeLines();
}

void SimSdk::TakeLines() {
    // Aborting the socket below reports its end again from inside this call.
    if (!m_socket || m_taking)
        return;
    FlagScope taking(m_taking);
    std::vector<ReceivedLine> lines;
    while (!m_disconnectQueued && m_socket->bytesAvailable() > 0) {
        QByteArray bytes = m_socket->read(kReadChunkBytes);
        lines.clear();
        m_reader.Feed(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())),
                      lines);
        for (const auto& line : lines) {
            if (m_disconnectQueued)
                return;
            if (!line.tooLong && HandleLine(line.text))
                continue;
            // A world that has let the bot in and then sends one message the bot cannot read
            // loses that message, not the bot. Before that, it is not a world that answers.
            if (LoggedIn())
                continue;
            QueueDisconnect(kReasonProtocolError);
            m_socket->abort();
            return;
        }
    }
    if (m_socket->state() != QAbstractSocket::ConnectedState && m_socket->bytesAvailable() == 0)
        QueueDisconnect(m_byeReason != 0 ? m_byeReason : kReasonConnectionLost);
}

bool SimSdk::HandleLine(const std::string& line) {
    auto message = DecodeLine(line);
    if (!message)
        return false;
    const std::string& name = message->front();
    const size_t fields = message->size() - 1;
    if (name == kMsgAdd || name == kMsgChange || name == kMsgDelete) {
        auto avatar = DecodeAvatar({message->begin() + 1, message->end()});
        if (!avatar)
            return false;
        Event event;
        event.kind = name == kMsgAdd      ? SdkEventKind::AvatarAdded
                     : name == kMsgChange ? SdkEventKind::AvatarChanged
                                          : SdkEventKind::AvatarDeleted;
        event.avatar = std::move(*avatar);
        m_queue.push_back(std::move(event));
    } else if (name == kMsgChat && fields == kChatFields) {
        auto type = ParseNumber((*message)[1]);
        auto session = ParseNumber((*message)[2]);
        if (!type || !session)
            return false;
        Event event;
        event.kind = SdkEventKind::ChatReceived;
        event.chatType = *type;
        event.avatar.session = *session;
        event.avatar.name = std::move((*message)[3]);
        event.chatMessage = std::move((*message)[4]);
        QueueChat(std::move(event));
    } else if (name == kMsgCitizen && fields == kCitizenFields) {
        auto query = ParseNumber((*message)[1]);
        auto number = ParseNumber((*message)[2]);
        if (!query || !number)
            return false;
        auto lookup = m_lookups.find(*query);
        if (lookup != m_lookups.end()) {
            Event event;
            event.kind = SdkEventKind::CitizenFound;
            event.citizenName = std::move(lookup->second.name);
            event.citizenNumber = *number;
            m_lookups.erase(lookup);
            m_queue.push_back(std::move(event));
        }
        // A late answer to a look-up that was given up is dropped.
    } else if (name == kMsgRefused && fields == kRefusedFields) {
        // A whisper the world did not pass on; the bot's are cut to fit, so this is news to no
        // one.
        return ParseNumber((*message)[1]).has_value();
    } else if (name == kMsgBye && fields == kByeFields) {
        auto reason = ParseNumber((*message)[1]);
        if (!reason)
            return false;
        m_byeReason = *reason;
    } else if (name == kMsgLogin && fields >= 1 && m_loginAnswer < 0) {
        auto reason = ParseNumber((*message)[1]);
        if (!reason)
            return false;
        if (*reason == kReasonSuccess) {
            auto session = fields >= 2 ? ParseNumber((*message)[2]) : std::nullopt;
            if (!session)
                return false;
            m_ownSession = *session;
            if (fields >= 3)
                m_ownName = (*message)[3];
        }
        m_loginAnswer = *reason;
    } else {
        return false;
    }
    return true;
}

void SimSdk::QueueChat(Event event) {
    // Chat is what a talkative world sends most of, and the only news the bot can do without.
    if (m_queue.size() >= kSimMaxQueuedEvents || m_queuedChatBytes >= kSimMaxQueuedChatBytes)
        return;
    size_t& fromSession = m_queuedChatBySession[event.avatar.session];
    if (fromSession >= kSimMaxQueuedChatPerSession)
        return;
    ++fromSession;
    m_queuedChatBytes += event.chatMessage.size();
    m_queue.push_back(std::move(event));
}

void SimSdk::QueueDisconnect(int32_t reason) {
    if (m_disconnectQueued)
        return;
    m_disconnectQueued = true;
    m_disconnectReason = reason;
    Event event;
    event.kind = SdkEventKind::WorldDisconnected;
    event.disconnectReason = reason;
    m_queue.push_back(std::move(event));
}

void SimSdk::ClearQueue() {
    m_queue.clear();
    m_queuedChatBytes = 0;
    m_queuedChatBySession.clear();
}

void SimSdk::RaiseNext() {
    m_current = std::move(m_queue.front());
    m_queue.pop_front();
    if (m_current.kind == SdkEventKind::ChatReceived) {
        m_queuedChatBytes -= m_current.chatMessage.size();
        const auto fromSession = m_queuedChatBySession.find(m_current.avatar.session);
        if (fromSession != m_queuedChatBySession.end() && --fromSession->second == 0)
            m_queuedChatBySession.erase(fromSession);
    }
    if (m_current.kind == SdkEventKind::CitizenFound)
        m_citizenNumber = m_current.citizenNumber;
    RaiseEvent(m_current.kind);
}

int32_t SimSdk::SdkWait(int32_t) {
    // Events are raised one at a time: a handler that pumps again gets nothing new.
    if (m_raising)
        return kReasonSuccess;
    {
        CallDepthScope busy(m_busy);
        Take();
        FlagScope raising(m_raising);
        // What arrives while the handlers run, and what is beyond the bound, waits for the
        // next call.
        const size_t count = std::min(m_queue.size(), static_cast<size_t>(kMaxEventsPerWait));
        for (size_t raised = 0; raised < count && !m_queue.empty(); ++raised)
            RaiseNext();
        Flush();
    }
    WakeIfPending();
    return kReasonSuccess;
}

bool SimSdk::Send(const std::string& line) {
    if (!Connected())
        return false;
    m_socket->write(line.data(), static_cast<qint64>(line.size()));
    m_socket->write("\n", 1);
    m_socket->flush();
    return true;
}

std::string_view SimSdk::FitOwnChat(std::string_view text, size_t requestBytes,
                                    int32_t chatType) const {
    // The world passes the text on in a chat line that names the bot, and refuses it when that
    // line would not fit: both lines must.
    const size_t chatBytes = EncodeChat(chatType, m_ownSession, m_ownName, {}).size();
    const size_t around = std::max(requestBytes, chatBytes);
    const size_t budget = around < kMaxLineBytes ? kMaxLineBytes - around : 0;
    return FitField(text, budget);
}

int32_t SimSdk::SdkWhisper(int32_t session, const std::string& text) {
    if (!Connected())
        return kReasonNotInitialized;
    if (m_socket->bytesToWrite() > kSimMaxPendingOutput)
        return kReasonOutBufferFull;
    const size_t whisperBytes = EncodeLine(kMsgWhisper, {DecimalText(session), {}}).size();
    const std::string_view fitted = FitOwnChat(text, whisperBytes, kChatWhisper);
    Send(EncodeLine(kMsgWhisper, {DecimalText(session), std::string(fitted)}));
    return kReasonSuccess;
}

int32_t SimSdk::SdkSay(const std::string& text) {
    if (!Connected())
        return kReasonNotInitialized;
    if (m_socket->bytesToWrite() > kSimMaxPendingOutput)
        return kReasonOutBufferFull;
    const size_t sayBytes = EncodeLine(kMsgSay, {std::string()}).size();
    Send(EncodeLine(kMsgSay, {std::string(FitOwnChat(text, sayBytes, kChatSaid))}));
    return kReasonSuccess;
}

int32_t SimSdk::NextQuery() {
    const int32_t query = m_nextQuery;
    m_nextQuery = m_nextQuery == std::numeric_limits<int32_t>::max() ? 1 : m_nextQuery + 1;
    return query;
}

void SimSdk::ForgetExpiredLookups() {
    const Clock::time_point now = Clock::now();
    std::erase_if(m_lookups, [now](const auto& entry) { return entry.second.forgotten <= now; });
}

int32_t SimSdk::SdkCitizenLookup(const std::string& name) {
    if (!Connected())
        return kReasonNotInitialized;
    std::string line = EncodeLine(kMsgWhois, {DecimalText(m_nextQuery), name});
    if (line.size() > kMaxLineBytes)
        return kReasonMessageTooLong;
    if (m_lookups.size() >= kSimMaxLookups)
        ForgetExpiredLookups();
    if (m_lookups.size() >= kSimMaxLookups)
        return kReasonQueryInProgress;
    const int32_t query = NextQuery();
    m_lookups[query] = Lookup{name, Clock::now() + std::chrono::milliseconds(m_answerTimeoutMs)};
    Send(line);
    return kReasonSuccess;
}

int32_t SimSdk::SdkDestroy() {
    Close();
    ClearQueue();
    m_lookups.clear();
    return kReasonSuccess;
}

int32_t SimSdk::SdkTerm() {
    return kReasonSuccess;
}

int64_t SimSdk::AttributeNumber(std::string_view name) const {
    const AvatarRecord& a = m_current.avatar;
    if (name == kAttrX)
        return a.x;
    if (name == kAttrY)
        return a.y;
    if (name == kAttrZ)
        return a.z;
    if (name == kAttrYaw)
        return a.yaw;
    if (name == kAttrVersion)
        return a.version;
    if (name == kAttrCitizen)
        return a.citizen;
    if (name == kAttrType)
        return a.type;
    if (name == kAttrGesture)
        return a.gesture;
    if (name == kAttrPrivilege)
        return a.privilege;
    if (name == kAttrSession)
        return a.session;
    return 0;
}

std::string SimSdk::AttributeText(std::string_view name) const {
    if (name == kAttrName)
        return m_current.avatar.name;
    return DecimalText(AttributeNumber(name));
}

}  // namespace tally
