#pragma once
// tallyworld's engine: a QTcpServer on 127.0.0.1 that admits avatars into the worlds of a
// Universe and relays what they do (arrivals, moves, departures, chat, whispers) to the others
// of the same world. Everyone in a world is in view of everyone else.
//
// A client that sends something the protocol does not allow (garbage, an oversized line, a
// message out of turn), that does not log in in time, or that stops taking its output loses its
// connection; nobody else is affected. A say or whisper too long to pass on is refused to its
// sender, who stays, so no client ever receives a line longer than the limit.
//
// Flow: what one client sends is read in bounded slices and handled a line at a time. While any
// member of a world has more than kBackedUpBytes of output waiting, the server stops reading the
// members of that world (their lines wait in their own sockets, and the kernel slows their
// senders down) and takes them up again once it has drained below kDrainedBytes. So however fast
// someone talks, a listener that reads is never more than about kBackedUpBytes behind and keeps
// its connection. A listener is cut off only when it truly stops reading: its output passes
// kMaxClientBacklog, or it stays backed up for kStallMs without taking a byte.

#include <QObject>
#include <QString>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "simworld/protocol.h"
#include "simworld/universe.h"

class QTcpServer;
class QTcpSocket;
class QTimer;

namespace tally::sim {

// Time a new connection has to log in.
inline constexpr int kLoginTimeoutMs = 10000;
// Time a closing connection has to take its last lines before it is cut.
inline constexpr int kCloseGraceMs = 5000;
// Connections the kernel may hold for the server before it accepts them.
inline constexpr int kListenBacklog = 1024;
// Output a client has not taken yet beyond which it is cut off.
inline constexpr int64_t kMaxClientBacklog = 1024 * 1024;
// Output waiting for one member beyond which the server stops reading its world's members.
inline constexpr int64_t kBackedUpBytes = 256 * 1024;
// Output waiting below which a backed-up member counts as drained again.
inline constexpr int64_t kDrainedBytes = 64 * 1024;
// Time a backed-up member may go without taking any of its output before it is cut off.
inline constexpr int kStallMs = 5000;
// Bytes of one client's input the server holds or takes at once.
inline constexpr int64_t kReadSliceBytes = 64 * 1024;

class WorldServer : public QObject {
    Q_OBJECT
  public:
    explicit WorldServer(Universe universe, QObject* parent = nullptr);
    ~WorldServer() override;

    // Listens on 127.0.0.1; port 0 picks a free one. False when the port cannot be had.
    bool Listen(uint16_t port);
    uint16_t Port() const;

    // Operator commands, one line each: "eject NAME", "stopworld NAME", "quit". Returns the
    // line to show the operator; sets QuitRequested for "quit".
    std::string Command(const std::string& line);
    bool QuitRequested() const { return m_quit; }

    // Disconnects every avatar of that name (letter case ignored) with 466 "Ejected".
    int Eject(const std::string& name);
    // Marks the world stopped and disconnects everyone in it. -1 when there is no such world.
    int StopWorld(const std::string& name);
    // Closes every connection.
    void CloseAll();

    size_t ConnectionCount() const { return m_clients.size(); }

  private:
    struct World;
    struct Client {
        QTcpSocket* socket = nullptr;
        std::string input;
        bool loggedIn = false;
        bool closing = false;
        bool paused = false;    // not read while its world is backed up
        bool backedUp = false;  // more than kBackedUpBytes of its output is waiting
        QTimer* stall = nullptr;
        std::string worldKey;
        // Its entry in m_worlds from its login until it leaves (a world lasts while it has
        // members), so that no line it sends looks its world up.
        World* world = nullptr;
        AvatarRecord avatar;
    };
    struct World {
        std::vector<Client*> members;                     // in order of arrival
        std::unordered_map<std::string, Client*> byName;  // by name key
        int backedUp = 0;                                 // members with output backed up
    };

    void Accept();
    void Read(Client* client);
    // Reads a paused client again, from the event loop (never inside a write's signal).
    void ReadLater(Client* client);
    // Its world's members stop being read while it is backed up; they are taken up again when
    // it has drained (or left).
    void MarkBackedUp(Client* client);
    void Drained(Client* client);
    void ResumeWorld(World& world);
    // Cuts a client that does not take its output, at once and without a word.
    void CutOff(Client* client);
    void Handle(Client* client, const std::vector<std::string>& message);
    void HandleLogin(Client* client, const std::vector<std::string>& message);
    // A said or whispered text whose chat line would pass the line limit is not passed on: its
    // sender hears "refused 426" and stays. True when it was refused.
    bool RefusedAsTooLong(Client* client, const std::string& chat);
    void Send(Client* client, const std::string& line, bool urgent = true);
    void Broadcast(const World& world, const Client* except, const std::string& line);
    // Ends a connection: an optional "bye" with the reason, then a graceful close.
    void Close(Client* client, int32_t byeReason);
    void Leave(Client* client);
    void Forget(QTcpSocket* socket);

    Universe m_universe;
    std::unique_ptr<QTcpServer> m_server;
    std::unordered_map<QTcpSocket*, std::unique_ptr<Client>> m_clients;
    std::unordered_map<std::string, World> m_worlds;   // by world key, only while populated
    std::unordered_map<int32_t, Client*> m_bySession;  // avatars in a world
    int32_t m_nextSession = 1;
    bool m_quit = false;
};

}  // namespace tally::sim
