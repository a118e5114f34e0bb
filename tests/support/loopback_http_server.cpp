/*
 * Answers HTTP requests on a loopback port from the test's own event loop. The constructor listens
 * on a port the system picks. acceptConnections gives each new socket an empty buffer in m_pending
 * and connects its handlers. readRequest collects bytes until the request head is complete,
 * records the path in m_requests, and hands over to answer, which looks up the route (404 when
 * there is none) and writes according to its mode. Both the disconnect handler and Drop remove
 * entries from m_pending.
 */
#include "tests/support/loopback_http_server.h"

#include <QHostAddress>
#include <QTcpSocket>
#include <QTimer>
#include <memory>

namespace tally {
namespace {

QByteArray ReasonPhrase(int status) {
    switch (status) {
        case 200:
            return "OK";
        case 403:
            return "Forbidden";
        case 404:
            return "Not Found";
        case 500:
            return "Internal Server Error";
        case 503:
            return "Service Unavailable";
        default:
            return "Status";
    }
}

// A null contentLength leaves the header out, which NoLength relies on so that its body ends only
// when the connection closes; the final empty line ends the head.
QByteArray Head(int status, const QByteArray* contentLength) {
    QByteArray head = "HTTP/1.1 " + QByteArray::number(status) + ' ' + ReasonPhrase(status) +
                      "\r\nContent-Type: text/plain\r\nConnection: close\r\n";
    if (contentLength)
        head += "Content-Length: " + *contentLength + "\r\n";
    return head + "\r\n";
}

}  // namespace

LoopbackHttpServer::LoopbackHttpServer(QObject* parent) : QObject(parent) {
    connect(&m_server, &QTcpServer::newConnection, this, &LoopbackHttpServer::acceptConnections);
    // Port 0 lets the system choose a free port, read back through port(), so test processes
    // running side by side never share one; a failed listen shows in isListening().
    m_server.listen(QHostAddress::LocalHost, 0);
}

LoopbackHttpServer::~LoopbackHttpServer() {
    // Sockets are children of the server; close them before it goes so no signal reaches a
    // half-destroyed object.
    for (QTcpSocket* socket : m_pending.keys())
        socket->disconnect(this);
    m_server.close();
}

QString LoopbackHttpServer::baseUrl() const {
    return QStringLiteral("http://127.0.0.1:%1").arg(port());
}

void LoopbackHttpServer::setRoute(const QByteArray& path, HttpRoute route) {
    m_routes.insert(path, std::move(route));
}

void LoopbackHttpServer::serve(const QByteArray& path, const QByteArray& body) {
    setRoute(path, HttpRoute{200, body, HttpRoute::Mode::Serve});
}

void LoopbackHttpServer::acceptConnections() {
    // The loop drains every queued connection, not just one per signal.
    while (QTcpSocket* socket = m_server.nextPendingConnection()) {
        m_pending.insert(socket, {});
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readRequest(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            // deleteLater rather than delete, because this runs inside the socket's own signal.
            m_pending.remove(socket);
            socket->deleteLater();
        });
    }
}

void LoopbackHttpServer::readRequest(QTcpSocket* socket) {
    auto it = m_pending.find(socket);
    // A socket that is no longer pending, for example after Drop, is ignored.
    if (it == m_pending.end())
        return;
    it->append(socket->readAll());
    const qsizetype headEnd = it->indexOf("\r\n\r\n");
    // With no blank line yet, the bytes stay buffered and the next readyRead appends to them; any
    // request body is never read.
    if (headEnd < 0)
        return;
    // "GET /path HTTP/1.1"
    const QByteArray requestLine = it->left(it->indexOf("\r\n"));
    const QList<QByteArray> words = requestLine.split(' ');
    // For "GET /current.txt HTTP/1.1" the second word is "/current.txt"; a request line with fewer
    // than two words is treated as "/".
    const QByteArray path = words.size() >= 2 ? words.at(1) : QByteArray("/");
    // Clearing the buffer lets a further request on the same connection start fresh.
    it->clear();
    m_requests.append(path);
    answer(socket, path);
}

void LoopbackHttpServer::answer(QTcpSocket* socket, const QByteArray& path) {
    const auto found = m_routes.constFind(path);
    const HttpRoute route = found != m_routes.constEnd()
                                ? *found
                                : HttpRoute{404, "no such file", HttpRoute::Mode::Serve};
    // The length is always the whole body, so StallAfterPart and Drip promise more than they have
    // sent: for a 10-byte body, StallAfterPart sends 5 and leaves the client waiting for the other
    // 5.
    const QByteArray length = QByteArray::number(route.body.size());
    switch (route.mode) {
        case HttpRoute::Mode::Serve:
            socket->write(Head(route.status, &length) + route.body);
            socket->disconnectFromHost();  // after the bytes are written
            break;
        // The socket stays open and in m_pending until the client gives up.
        case HttpRoute::Mode::NoAnswer:
            break;
        case HttpRoute::Mode::Drop:
            socket->abort();
            // Removing the socket here stops any later readyRead from reaching readRequest for it.
            m_pending.remove(socket);
            socket->deleteLater();
            break;
        case HttpRoute::Mode::StallAfterPart:
            socket->write(Head(route.status, &length) + route.body.left(route.body.size() / 2));
            socket->flush();
            break;
        case HttpRoute::Mode::Drip: {
            socket->write(Head(route.status, &length));
            // The timer is a child of the socket, so it goes away with it, and the shared counter
            // keeps the byte count in one place for every call of the lambda.
            auto* drip = new QTimer(socket);
            auto sent = std::make_shared<qsizetype>(0);
            connect(drip, &QTimer::timeout, socket, [socket, drip, sent, body = route.body] {
                // For a 4-byte body, four ticks send one byte each and the fifth closes the
                // connection, about 250 ms in all.
                if (*sent >= body.size()) {
                    drip->stop();
                    socket->disconnectFromHost();
                    return;
                }
                socket->write(body.mid(*sent, 1));
                ++*sent;
            });
            drip->start(kDripIntervalMs);
            break;
        }
        case HttpRoute::Mode::NoLength:
            socket->write(Head(route.status, nullptr) + route.body);
            socket->disconnectFromHost();
            break;
    }
}

}  // namespace tally
