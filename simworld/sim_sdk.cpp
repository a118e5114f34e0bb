/*
 * Implements the Sdk interface over a QTcpSocket to the simulated universe, with no event loop:
 * each call polls or waits on the socket itself. Received bytes collect in m_input, TakeLines cuts
 * them into lines, and HandleLine turns each line into a queued Event or into state that a waiting
 * call reads (m_loginAnswer, m_citizenNumber, m_byeReason). SdkWait moves queued events one at a
 * time into m_current, which the attribute getters read while RaiseEvent's handlers run. A broken
 * or misbehaving connection becomes a single WorldDisconnected event through QueueDisconnect.
 */
#include "simworld/sim_sdk.h"

#include <QDeadlineTimer>
#include <QString>
#include <QTcpSocket>

#include "common/files.h"
#include "settings/ini.h"
#include "simworld/protocol.h"
#include "simworld/reasons.h"

namespace tally {
namespace {

// Reads per SdkWait before the queued events are raised, so a talkative world cannot keep the
// call from returning.
constexpr int kMaxReadsPerWait = 64;

}  // namespace

using namespace sim;

// A missing key and an empty value both give the default address.
std::string ConfiguredUniverseAddress(const ProgramFolder& folder) {
    std::string address = IniRead(kUniverseSection, kUniverseAddressKey, folder.File(kConfigFileName));
    if (address == kIniNotFound || address.empty())
        return std::string(kDefaultUniverseAddress);
    return address;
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

// flush hands what it can of the buffered output to the system first; abort then closes at once,
// without waiting for the rest.
void SimSdk::Close() {
    if (!m_socket)
        return;
    m_socket->flush();
    m_socket->abort();
    m_socket.reset();
}

void SimSdk::Flush() {
    if (Connected())
        m_socket->flush();
}

// The build argument is unused. Drops the connection, the queue, the current event and the session
// and query state, so a new login starts with nothing stale.
int32_t SimSdk::SdkInit(int32_t) {
    Close();
    m_input.clear();
    m_queue.clear();
    m_current = Event{};
    m_disconnectQueued = false;
    m_byeReason = 0;
    m_ownSession = 0;
    m_citizenNumber = 0;
    m_pendingQuery = 0;
    return kReasonSuccess;
}

int32_t SimSdk::SdkLoginEnter(int32_t citizen, const std::string& privilegePassword,
                              const std::string& botName, const std::string& application,
                              const std::string& world, int32_t x, int32_t y, int32_t z,
                              int32_t yaw, int32_t avatarType) {
    // Closes any earlier connection and empties its queue before a new one is made.
    SdkInit(0);
    // An address set through SetUniverseAddress wins; an empty one reads config.ini.
    std::string address = m_address.empty() ? ConfiguredUniverseAddress(m_folder) : m_address;
    // The universe speaks in the clear, passwords included: it is reached on this machine only.
    auto where = ParseLoopbackAddress(address);
    // A malformed or non-loopback address is refused as 404 before any connection is tried.
    if (!where)
        return kReasonNoUniverse;

    m_socket = std::make_unique<QTcpSocket>();
    m_socket->connectToHost(QString::fromStdString(where->host), where->port);
    if (!m_socket->waitForConnected(m_connectTimeoutMs)) {
        bool slow = m_socket->error() == QAbstractSocket::SocketTimeoutError;
        Close();
        // A connect that runs out of time gives 402; a refused or unreachable host gives 404.
        return slow ? kReasonTimeout : kReasonNoUniverse;
    }
    std::string line =
        EncodeLine(kMsgLogin, {std::string(kKindBot), DecimalText(citizen), privilegePassword,
                               botName, application, world, DecimalText(x), DecimalText(y),
                               DecimalText(z), DecimalText(yaw), DecimalText(avatarType)});
    if (line.size() > kMaxLineBytes) {
        Close();
        return kReasonMessageTooLong;
    }
    Send(line);
    int32_t answer = WaitForLoginAnswer();
    // On failure the socket is closed and any disconnect event TakeLines queued is dropped with
    // its flag, so the caller hears only the returned code.
    if (answer != kReasonSuccess) {
        Close();
        m_queue.clear();
        m_disconnectQueued = false;
    }
    return answer;
}

int32_t SimSdk::WaitForLoginAnswer() {
    // Buffered lines are handled before each wait. The loop ends on an answer, on a queued
    // disconnect (its reason is returned, a bye reason or 471), or at the deadline, which bounds
    // the whole wait.
    m_loginAnswer = -1;
    QDeadlineTimer deadline(m_answerTimeoutMs);
    while (true) {
        TakeLines();
        if (m_loginAnswer >= 0)
            return m_loginAnswer;
        if (m_disconnectQueued)
            return m_disconnectReason;
        if (deadline.hasExpired())
            return kReasonTimeout;
        // Wakes on data, on the end of the connection, or at the deadline.
        m_socket->waitForReadyRead(static_cast<int>(deadline.remainingTime()));
    }
}

// Only reports whether the login left the socket connected.
int32_t SimSdk::SdkPostLogin() {
    return Connected() ? kReasonSuccess : kReasonNotInitialized;
}

bool SimSdk::WaitForWorld(int milliseconds) {
    if (!m_socket)
        return false;
    // Pending output goes out first so the world can answer it.
    Flush();
    if (m_socket->bytesAvailable() > 0 || !m_queue.empty())
        return true;
    if (!Connected())
        return true;  // the disconnect itself is news
    // A wait that ended because the connection dropped still counts as news.
    return m_socket->waitForReadyRead(milliseconds) || !Connected();
}

void SimSdk::Take() {
    if (!m_socket)
        return;
    Flush();
    // Each zero-time wait pulls what the system holds into the socket; at most kMaxReadsPerWait
    // rounds, stopping at the first that brings nothing.
    for (int i = 0; i < kMaxReadsPerWait && Connected(); ++i)
        if (!m_socket->waitForReadyRead(0))
            break;
    TakeLines();
}

void SimSdk::TakeLines() {
    if (!m_socket)
        return;
    QByteArray bytes = m_socket->readAll();
    m_input.append(bytes.constData(), static_cast<size_t>(bytes.size()));
    std::vector<std::string> lines;
    // False here means a complete line or the unfinished tail passed kMaxLineBytes.
    bool withinLimit = sim::TakeLines(m_input, lines);
    for (const auto& line : lines) {
        // Once a disconnect is queued the remaining lines are ignored, so no event follows it.
        if (m_disconnectQueued)
            return;
        // A line HandleLine cannot use is treated like an overlong one: the connection is aborted
        // and 463 queued.
        if (!HandleLine(line)) {
            withinLimit = false;
            break;
        }
    }
    if (!withinLimit) {
        m_socket->abort();
        QueueDisconnect(kReasonProtocolError);
        return;
    }
    // A closed socket is reported only once its last bytes are read, with the reason of a
    // preceding bye, else 471.
    if (m_socket->state() != QAbstractSocket::ConnectedState && m_socket->bytesAvailable() == 0)
        QueueDisconnect(m_byeReason != 0 ? m_byeReason : kReasonConnectionLost);
}

bool SimSdk::HandleLine(const std::string& line) {
    auto message = DecodeLine(line);
    if (!message)
        return false;
    const std::string& name = message->front();
    const size_t fields = message->size() - 1;
    // The three carry the same avatar record and differ only in event kind; DecodeAvatar checks
    // their field count.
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
        // Index 0 is the message name, so the four chat fields are at 1 to 4.
        auto type = ParseNumber((*message)[1]);
        auto session = ParseNumber((*message)[2]);
        if (!type || !session)
            return false;
        Event event;
        event.kind = SdkEventKind::ChatReceived;
        event.chatType = *type;
        event.avatar.session = *session;
        event.avatar.name = (*message)[3];
        event.chatMessage = (*message)[4];
        m_queue.push_back(std::move(event));
    } else if (name == kMsgCitizen && fields == kCitizenFields) {
        auto query = ParseNumber((*message)[1]);
        auto number = ParseNumber((*message)[2]);
        if (!query || !number)
            return false;
        // A late answer to a lookup that already gave up is dropped.
        if (*query == m_pendingQuery) {
            m_citizenNumber = *number;
            m_queryAnswered = true;
        }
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
            // A success must carry the session as its second field.
            auto session = fields >= 2 ? ParseNumber((*message)[2]) : std::nullopt;
            if (!session)
                return false;
            m_ownSession = *session;
        }
        m_loginAnswer = *reason;
    } else {
        // An unknown name, or a known one with the wrong field count, refuses the line.
        return false;
    }
    return true;
}

// Only the first reason counts, so the queue holds at most one WorldDisconnected until SdkInit
// clears the flag.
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

// The milliseconds argument is unused; the call never waits beyond Take's zero-time reads.
int32_t SimSdk::SdkWait(int32_t) {
    // Events are raised one at a time: a handler that pumps again gets nothing new.
    if (m_raising)
        return kReasonSuccess;
    Take();
    // Sets m_raising and clears it on leaving the scope, a handler's exception included.
    struct Raising {
        bool& flag;
        explicit Raising(bool& f) : flag(f) { flag = true; }
        ~Raising() { flag = false; }
    } raising(m_raising);
    // What arrives while the handlers run waits for the next call.
    for (size_t count = m_queue.size(); count > 0 && !m_queue.empty(); --count) {
        m_current = std::move(m_queue.front());
        m_queue.pop_front();
        RaiseEvent(m_current.kind);
    }
    // Sends what the handlers wrote.
    Flush();
    return kReasonSuccess;
}

// Writes the line and its LF, or nothing and false when not connected.
bool SimSdk::Send(const std::string& line) {
    if (!Connected())
        return false;
    m_socket->write(line.data(), static_cast<qint64>(line.size()));
    m_socket->write("\n", 1);
    m_socket->flush();
    return true;
}

int32_t SimSdk::SdkWhisper(int32_t session, const std::string& text) {
    if (!Connected())
        return kReasonNotInitialized;
    std::string line = EncodeLine(kMsgWhisper, {DecimalText(session), text});
    if (line.size() > kMaxLineBytes)
        return kReasonMessageTooLong;
    // bytesToWrite is output the socket still holds; past kSimMaxPendingOutput a whisper is
    // refused instead of buffered.
    if (m_socket->bytesToWrite() > kSimMaxPendingOutput)
        return kReasonOutBufferFull;
    Send(line);
    return kReasonSuccess;
}

int32_t SimSdk::SdkCitizenLookup(const std::string&) {
    // Not yet asked of the world: the caller hears "not sent".
    return kReasonNotInitialized;
}

int32_t SimSdk::SdkCitizenByName(const std::string& name) {
    // Cleared first, so a failed lookup leaves CitizenNumber at 0.
    m_citizenNumber = 0;
    if (!Connected())
        return kReasonNotInitialized;
    std::string line = EncodeLine(kMsgWhois, {DecimalText(m_nextQuery), name});
    if (line.size() > kMaxLineBytes)
        return kReasonMessageTooLong;
    // Each query gets a fresh id, which HandleLine matches against m_pendingQuery.
    m_pendingQuery = m_nextQuery++;
    m_queryAnswered = false;
    Send(line);
    // Other news that comes in meanwhile is queued for the next SdkWait.
    QDeadlineTimer deadline(m_answerTimeoutMs);
    while (!m_queryAnswered && !m_disconnectQueued) {
        if (deadline.hasExpired())
            break;
        m_socket->waitForReadyRead(static_cast<int>(deadline.remainingTime()));
        TakeLines();
    }
    // Ids start at 1, so an answer arriving after this reset matches no query and is dropped.
    m_pendingQuery = 0;
    if (m_queryAnswered)
        return kReasonSuccess;
    // A queued disconnect gives its reason; otherwise the deadline passed, 402.
    return m_disconnectQueued ? m_disconnectReason : kReasonTimeout;
}

// Session fields such as the own session are left as they are; SdkInit resets them.
int32_t SimSdk::SdkDestroy() {
    Close();
    m_queue.clear();
    return kReasonSuccess;
}

int32_t SimSdk::SdkTerm() {
    return kReasonSuccess;
}

// Reads the event being raised; an unknown name gives 0.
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

// The name is the only text attribute; any other name gives the decimal text of AttributeNumber, 0
// for an unknown one.
std::string SimSdk::AttributeText(std::string_view name) const {
    if (name == kAttrName)
        return m_current.avatar.name;
    return DecimalText(AttributeNumber(name));
}

}  // namespace tally
