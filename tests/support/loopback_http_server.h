#pragma once
// A small HTTP/1.1 server on 127.0.0.1 for tests. It runs on the test's own event loop, serves
// the bodies it is given by path and can misbehave on purpose: never answer, drop the
// connection, answer with an error status, stall half-way through a body, end a body by
// closing the connection instead of announcing its length, or send a body a byte at a time so
// that the connection is never silent for long. Paths without a route get 404.

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QTcpServer>

class QTcpSocket;

namespace tally {

inline constexpr int kDripIntervalMs = 50;

struct HttpRoute {
    enum class Mode {
        Serve,           // status line, Content-Length, body, then close
        NoAnswer,        // read the request and never answer; the connection stays open
        Drop,            // read the request and close the connection without a word
        StallAfterPart,  // announce the whole body, send its first half, then go silent
        NoLength,        // no Content-Length: the body ends when the connection closes
        Drip,            // announce the whole body, then send it one byte every kDripIntervalMs
    };
    int status = 200;
    QByteArray body;
    Mode mode = Mode::Serve;
};

class LoopbackHttpServer : public QObject {
    Q_OBJECT
  public:
    explicit LoopbackHttpServer(QObject* parent = nullptr);
    ~LoopbackHttpServer() override;

    bool isListening() const { return m_server.isListening(); }
    quint16 port() const { return m_server.serverPort(); }
    // "http://127.0.0.1:<port>", the form an update-site setting takes in tests.
    QString baseUrl() const;

    void setRoute(const QByteArray& path, HttpRoute route);
    // Shorthand for a plain 200 answer.
    void serve(const QByteArray& path, const QByteArray& body);

    // The paths requested so far, in order of arrival.
    const QList<QByteArray>& requests() const { return m_requests; }

  private:
    void acceptConnections();
    void readRequest(QTcpSocket* socket);
    void answer(QTcpSocket* socket, const QByteArray& path);

    QTcpServer m_server;
    QHash<QByteArray, HttpRoute> m_routes;
    QHash<QTcpSocket*, QByteArray> m_pending;  // request bytes received so far per connection
    QList<QByteArray> m_requests;
};

}  // namespace tally
