#include "simworld/world_server.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include "world/reasons.h"
#include "world/sdk.h"

namespace tally::sim {
namespace {

constexpr std::string_view kCommandEject = "eject";
constexpr std::string_view kCommandStopWorld = "stopworld";
constexpr std::string_view kCommandQuit = "quit";
constexpr int32_t kAvatarVersion = 0;

std::string Trimmed(std::string_view text) {
    size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos)
        return {};
    size_t last = text.find_last_not_of(" \t\r");
    return std::string(text.substr(first, last - first + 1));
}

std::optional<LoginKind> KindOf(std::string_view text) {
    if (text == kKindBot)
        return LoginKind::Bot;
    if (text == kKindCitizen)
        return LoginKind::Citizen;
    if (text == kKindTourist)
        return LoginKind::Tourist;
    return std::nullopt;
}

}  // namespace

WorldServer::WorldServer(Universe universe, QObject* parent)
    : QObject(parent), m_universe(std::move(universe)), m_server(new QTcpServer) {
    connect(m_server.get(), &QTcpServer::newConnection, this, &WorldServer::Accept);
}

WorldServer::~WorldServer() {
    for (auto& [socket, client] : m_clients) {
        socket->disconnect(this);
        socket->abort();
        delete socket;
    }
}

bool WorldServer::Listen(uint16_t port) {
    // A crowd that arrives at once must not find the queue of new connections full: the
    // kernel would drop their first attempts and they would retry only a second later.
    m_server->setListenBacklogSize(kListenBacklog);
    m_server->setMaxPendingConnections(kListenBacklog);
    return m_server->listen(QHostAddress(QHostAddress::LocalHost), port);
}

uint16_t WorldServer::Port() const {
    return m_server->serverPort();
}

void WorldServer::Accept() {
    while (QTcpSocket* socket = m_server->nextPendingConnection()) {
        socket->setParent(nullptr);
        // A line protocol of short messages: each goes out when written, not held back until
        // the peer acknowledges the one before (which a delayed acknowledgement makes a wait of
        // tens of milliseconds).
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        auto client = std::make_unique<Client>();
        Client* raw = client.get();
        raw->socket = socket;
        m_clients.emplace(socket, std::move(client));
        // Qt takes no more than a slice from the kernel while the server is not reading this
        // client, so a paused sender waits in its own socket, not in the server's memory.
        socket->setReadBufferSize(kReadSliceBytes);
        raw->stall = new QTimer(socket);
        raw->stall->setSingleShot(true);
        raw->stall->setInterval(kStallMs);
        connect(raw->stall, &QTimer::timeout, this, [this, raw] {
            if (raw->backedUp)
                CutOff(raw);
        });
        connect(socket, &QTcpSocket::readyRead, this, [this, raw] { Read(raw); });
        connect(socket, &QTcpSocket::bytesWritten, this, [this, raw] { Drained(raw); });
        // Queued, so a client is never freed while a broadcast that reaches it is running.
        connect(
            socket, &QTcpSocket::disconnected, this, [this, socket] { Forget(socket); },
            Qt::QueuedConnection);
        QTimer::singleShot(kLoginTimeoutMs, socket, [this, socket] {
            auto found = m_clients.find(socket);
            if (found != m_clients.end() && !found->second->loggedIn)
                Close(found->second.get(), 0);
        });
    }
}

void WorldServer::Forget(QTcpSocket* socket) {
    auto found = m_clients.find(socket);
    if (found == m_clients.end())
        return;
    Leave(found->second.get());
    socket->disconnect(this);
    m_clients.erase(found);
    socket->deleteLater();
}

void WorldServer::Read(Client* client) {
    QTcpSocket* socket = client->socket;
    if (client->closing) {
        socket->readAll();
        return;
    }
    // One line at a time, so that a world that backs up stops the reading between two lines;
    // what is not handled yet stays in input (at most a slice and a line) or in the socket.
    std::string& input = client->input;
    size_t start = 0;
    bool tookSlice = false;
    while (!client->closing && !client->paused) {
        const size_t end = input.find(kLineEnd, start);
        if (end == std::string::npos) {
            input.erase(0, start);
            start = 0;
            if (input.size() > kMaxLineBytes) {
                Close(client, kReasonProtocolError);
                return;
            }
            if (socket->bytesAvailable() == 0)
                return;
            if (tookSlice) {
                // One slice a turn: the other clients get theirs in between.
                ReadLater(client);
                return;
            }
            tookSlice = true;
            QByteArray bytes = socket->read(kReadSliceBytes);
            input.append(bytes.constData(), static_cast<size_t>(bytes.size()));
            continue;
        }
        if (end - start > kMaxLineBytes) {
            Close(client, kReasonProtocolError);
            return;
        }
        if (client->world != nullptr && client->world->backedUp > 0) {
            client->paused = true;
            break;
        }
        auto message = DecodeLine(std::string_view(input).substr(start, end - start));
        start = end + 1;
        if (!message) {
            Close(client, kReasonProtocolError);
            return;
        }
        Handle(client, *message);
    }
    if (!client->closing)
        input.erase(0, start);
}

void WorldServer::ReadLater(Client* client) {
    QTcpSocket* socket = client->socket;
    QTimer::singleShot(0, socket, [this, socket] {
        auto found = m_clients.find(socket);
        if (found != m_clients.end())
            Read(found->second.get());
    });
}

void WorldServer::MarkBackedUp(Client* client) {
    World* world = client->world;
    if (client->backedUp || world == nullptr)
        return;
    client->backedUp = true;
    ++world->backedUp;
    client->stall->start();
}

void WorldServer::Drained(Client* client) {
    if (!client->backedUp)
        return;
    if (client->socket->bytesToWrite() > kDrainedBytes) {
        client->stall->start();  // it takes its output, only slowly
        return;
    }
    client->backedUp = false;
    client->stall->stop();
    World* world = client->world;
    if (world != nullptr && --world->backedUp == 0)
        ResumeWorld(*world);
}

void WorldServer::ResumeWorld(World& world) {
    for (Client* member : world.members) {
        if (member->paused) {
            member->paused = false;
            ReadLater(member);
        }
    }
}

void WorldServer::CutOff(Client* client) {
    if (client->closing)
        return;
    client->closing = true;
    Leave(client);
    client->socket->abort();
}

void WorldServer::Handle(Client* client, const std::vector<std::string>& message) {
    const std::string& name = message.front();
    const size_t fields = message.size() - 1;
    if (!client->loggedIn) {
        if (name == kMsgLogin && fields == kLoginFields) {
            HandleLogin(client, message);
        } else {
            Close(client, kReasonProtocolError);
        }
        return;
    }
    World* world = client->world;
    if (world == nullptr) {
        Close(client, kReasonProtocolError);
        return;
    }
    if (name == kMsgMove && fields == kMoveFields) {
        auto x = ParseNumber(message[1]), y = ParseNumber(message[2]), z = ParseNumber(message[3]),
             yaw = ParseNumber(message[4]);
        if (!x || !y || !z || !yaw) {
            Close(client, kReasonProtocolError);
            return;
        }
        client->avatar.x = *x;
        client->avatar.y = *y;
        client->avatar.z = *z;
        client->avatar.yaw = *yaw;
        Broadcast(*world, client, EncodeAvatar(kMsgChange, client->avatar));
    } else if (name == kMsgSay && fields == kSayFields) {
        std::string chat =
            EncodeChat(kChatSaid, client->avatar.session, client->avatar.name, message[1]);
        if (RefusedAsTooLong(client, chat))
            return;
        Broadcast(*world, client, chat);
    } else if (name == kMsgWhisper && fields == kWhisperFields) {
        auto session = ParseNumber(message[1]);
        if (!session) {
            Close(client, kReasonProtocolError);
            return;
        }
        std::string chat =
            EncodeChat(kChatWhisper, client->avatar.session, client->avatar.name, message[2]);
        if (RefusedAsTooLong(client, chat))
            return;
        // A whisper reaches one session of the same world; any other goes nowhere.
        auto target = m_bySession.find(*session);
        if (target != m_bySession.end() && target->second->worldKey == client->worldKey)
            Send(target->second, chat);
    } else if (name == kMsgWhois && fields == kWhoisFields) {
        // The query is echoed: read as a number, so the answer stays a short line.
        auto query = ParseNumber(message[1]);
        if (!query) {
            Close(client, kReasonProtocolError);
            return;
        }
        Send(client, EncodeLine(kMsgCitizen, {DecimalText(*query),
                                              DecimalText(m_universe.CitizenByName(message[2]))}));
    } else {
        Close(client, kReasonProtocolError);
    }
}

bool WorldServer::RefusedAsTooLong(Client* client, const std::string& chat) {
    // The speaker's session and name make the chat line longer than the line that carried the
    // text here; passed on, it would cost its listeners their connections.
    if (chat.size() <= kMaxLineBytes)
        return false;
    Send(client, EncodeLine(kMsgRefused, {DecimalText(kReasonMessageTooLong)}));
    return true;
}

void WorldServer::HandleLogin(Client* client, const std::vector<std::string>& message) {
    // login kind citizen password name application world x y z yaw type
    auto kind = KindOf(message[1]);
    auto citizen = ParseNumber(message[2]);
    auto x = ParseNumber(message[7]), y = ParseNumber(message[8]), z = ParseNumber(message[9]),
         yaw = ParseNumber(message[10]), type = ParseNumber(message[11]);
    if (!kind || !citizen || !x || !y || !z || !yaw || !type) {
        Close(client, kReasonProtocolError);
        return;
    }
    LoginRequest request;
    request.kind = *kind;
    request.citizen = *citizen;
    request.password = message[3];
    request.name = message[4];
    request.world = message[6];
    request.avatarType = *type;
    LoginDecision decision = m_universe.CheckLogin(
        request, [this](const std::string& worldKey, const std::string& nameKey) {
            auto world = m_worlds.find(worldKey);
            return world != m_worlds.end() && world->second.byName.count(nameKey) != 0;
        });
    if (decision.reason != kReasonSuccess) {
        Send(client, EncodeLine(kMsgLogin, {DecimalText(decision.reason)}));
        Close(client, 0);
        return;
    }

    client->loggedIn = true;
    client->worldKey = decision.worldKey;
    AvatarRecord& avatar = client->avatar;
    avatar.session = m_nextSession++;
    avatar.name = decision.shownName;
    avatar.x = *x;
    avatar.y = *y;
    avatar.z = *z;
    avatar.yaw = *yaw;
    avatar.type = *type;
    avatar.citizen = decision.citizen;
    avatar.privilege = decision.privilege;
    avatar.version = kAvatarVersion;
    avatar.gesture = 0;

    World& world = m_worlds[client->worldKey];
    client->world = &world;
    // The newcomer sees everyone already there, in order of arrival, before its login is
    // answered, so its view is whole when it starts to act; then they all see it.
    for (Client* other : world.members)
        Send(client, EncodeAvatar(kMsgAdd, other->avatar), false);
    // A newcomer that takes no output may be cut off by the member list alone; it has already
    // left, so it must not be entered in the world it is leaving.
    if (client->closing)
        return;
    Send(client, EncodeLine(kMsgLogin, {DecimalText(kReasonSuccess), DecimalText(avatar.session),
                                        avatar.name}));
    Broadcast(world, client, EncodeAvatar(kMsgAdd, avatar));
    world.members.push_back(client);
    world.byName.emplace(NameKey(avatar.name), client);
    m_bySession.emplace(avatar.session, client);
}

void WorldServer::Send(Client* client, const std::string& line, bool urgent) {
    if (client->closing)
        return;
    QTcpSocket* socket = client->socket;
    socket->write(line.data(), static_cast<qint64>(line.size()));
    socket->write("\n", 1);
    // Answers and whispers leave at once; news for the whole world is gathered until the event
    // loop writes it, so a crowd arriving together costs few writes.
    if (urgent)
        socket->flush();
    const qint64 backlog = socket->bytesToWrite();
    if (backlog > kMaxClientBacklog) {
        // It stopped reading: cut it off rather than hold its output without end.
        CutOff(client);
    } else if (backlog > kBackedUpBytes && !client->backedUp) {
        // Let the kernel take what it can before deciding.
        socket->flush();
        if (socket->bytesToWrite() > kBackedUpBytes)
            MarkBackedUp(client);
    }
}

void WorldServer::Broadcast(const World& world, const Client* except, const std::string& line) {
    // A copy: sending may cut a slow client off, which changes the member list.
    std::vector<Client*> members = world.members;
    for (Client* member : members)
        if (member != except)
            Send(member, line, false);
}

void WorldServer::Close(Client* client, int32_t byeReason) {
    if (client->closing)
        return;
    if (byeReason != 0)
        Send(client, EncodeLine(kMsgBye, {DecimalText(byeReason)}));
    client->closing = true;
    Leave(client);
    QTcpSocket* socket = client->socket;
    socket->disconnectFromHost();
    if (socket->state() != QAbstractSocket::UnconnectedState)
        QTimer::singleShot(kCloseGraceMs, socket, [socket] { socket->abort(); });
}

void WorldServer::Leave(Client* client) {
    if (!client->loggedIn)
        return;
    client->loggedIn = false;
    client->world = nullptr;
    m_bySession.erase(client->avatar.session);
    auto found = m_worlds.find(client->worldKey);
    if (found == m_worlds.end())
        return;
    World& world = found->second;
    std::erase(world.members, client);
    world.byName.erase(NameKey(client->avatar.name));
    if (client->backedUp) {
        client->backedUp = false;
        client->stall->stop();
        --world.backedUp;
    }
    Broadcast(world, client, EncodeAvatar(kMsgDelete, client->avatar));
    if (world.members.empty())
        m_worlds.erase(found);
    else if (world.backedUp == 0)
        ResumeWorld(world);
}

int WorldServer::Eject(const std::string& name) {
    std::string key = NameKey(name);
    std::vector<Client*> found;
    for (auto& [worldKey, world] : m_worlds) {
        auto member = world.byName.find(key);
        if (member != world.byName.end())
            found.push_back(member->second);
    }
    for (Client* client : found)
        Close(client, kReasonEjected);
    return static_cast<int>(found.size());
}

int WorldServer::StopWorld(const std::string& name) {
    if (!m_universe.StopWorld(name))
        return -1;
    auto found = m_worlds.find(m_universe.WorldKey(name));
    if (found == m_worlds.end())
        return 0;
    std::vector<Client*> members = found->second.members;
    // The world's server goes away: its avatars lose their connections without a word.
    for (Client* client : members)
        Close(client, 0);
    return static_cast<int>(members.size());
}

void WorldServer::CloseAll() {
    std::vector<Client*> all;
    for (auto& [socket, client] : m_clients)
        all.push_back(client.get());
    for (Client* client : all)
        Close(client, 0);
}

std::string WorldServer::Command(const std::string& line) {
    std::string text = Trimmed(line);
    size_t blank = text.find(' ');
    std::string verb = text.substr(0, blank);
    std::string argument = blank == std::string::npos ? std::string() : Trimmed(text.substr(blank));
    if (verb == kCommandEject && !argument.empty()) {
        int count = Eject(argument);
        return count == 0 ? "no avatar named " + argument : "ejected " + argument;
    }
    if (verb == kCommandStopWorld && !argument.empty()) {
        int count = StopWorld(argument);
        if (count < 0)
            return "no world named " + argument;
        return "stopped world " + argument + " (" + std::to_string(count) + " disconnected)";
    }
    if (verb == kCommandQuit && argument.empty()) {
        m_quit = true;
        return "quitting";
    }
    if (text.empty())
        return {};
    return "unknown command: " + text + " (eject NAME, stopworld NAME, quit)";
}

}  // namespace tally::sim
