/*
 * Wraps libmicrohttpd in a small server object. Start opens and binds its own IPv4 listening
 * socket, then hands it to a daemon that runs one epoll thread. That thread calls OnRequest for
 * each request and OnConnection when a connection starts and when it closes. OnRequest passes each
 * request to the stored handler. When a deadline is set, OnConnection records each new
 * connection's descriptor and due time in a map under the mutex; CutOverdue, called from another
 * thread, shuts down the connections past due, and Exempt takes a connection out of that map.
 * Answer, AddHeaders and RefuseMethod are static helpers that build a response and queue it on a
 * connection.
 */
#include "tools/http/http_server.h"

#include <arpa/inet.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace tally {
namespace {

// Queue length passed to listen() for accepted connections the daemon has not yet taken.
constexpr int kListenBacklog = 511;
// Descriptors beyond the connections: the listener, epoll, the files a tool opens.
constexpr rlim_t kSpareDescriptors = 256;

constexpr const char* kHeaderContentType = "Content-Type";
constexpr const char* kHeaderAllow = "Allow";
constexpr const char* kHeaderNoSniff = "X-Content-Type-Options";
constexpr const char* kNoSniff = "nosniff";
constexpr const char* kClose = "close";

// Room for every connection the server may hold: the usual soft limit of 1,024 descriptors would
// refuse connections long before the server's own cap.
void RaiseDescriptorLimit(unsigned connections) {
    // This is best effort: if the limits cannot be read, the current limit stays and Start goes
    // on.
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return;
    // Example: 4096 connections plus 256 spare gives a wanted soft limit of 4352 descriptors.
    const rlim_t wanted = static_cast<rlim_t>(connections) + kSpareDescriptors;
    if (limit.rlim_cur >= wanted)
        return;
    // The soft limit may not exceed the hard limit, so it becomes wanted or, when the hard limit
    // is lower, the hard limit; setrlimit's result is not checked and Start goes on either way.
    limit.rlim_cur =
        limit.rlim_max == RLIM_INFINITY || limit.rlim_max > wanted ? wanted : limit.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &limit);
}

}  // namespace

std::string AddressText(const sockaddr_in& address) {
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &address.sin_addr, text, sizeof text);
    return std::string(text) + ":" + std::to_string(ntohs(address.sin_port));
}

std::unique_ptr<HttpServer> HttpServer::Start(const sockaddr_in& address, const HttpLimits& limits,
                                              Handler handler, std::string& error) {
    RaiseDescriptorLimit(limits.connections);
    // Built with new because the constructor is private; the heap object keeps a fixed address,
    // which the daemon's callbacks rely on.
    std::unique_ptr<HttpServer> server(new HttpServer());
    server->m_limits = limits;
    server->m_handler = std::move(handler);

    // The socket is ours, so a port in use is told as such, and port 0 gives its real number.
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener < 0) {
        error = std::string("cannot make a socket: ") + std::strerror(errno);
        return nullptr;
    }
    // SO_REUSEADDR lets a restarted server bind the port while old connections on it linger in
    // TIME_WAIT; a failure to set it is ignored.
    int yes = 1;
    ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    // The message is built before close() so that errno still holds the failure of bind or listen
    // (EADDRINUSE reads "Address already in use").
    if (::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener, kListenBacklog) != 0) {
        error = "cannot listen on " + AddressText(address) + ": " + std::strerror(errno);
        ::close(listener);
        return nullptr;
    }
    sockaddr_in bound{};
    socklen_t length = sizeof bound;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&bound), &length);
    // Stored before MHD_start_daemon so that every later return leaves the closing of the listener
    // to Stop.
    server->m_listener = listener;
    server->m_port = ntohs(bound.sin_port);

    // All callbacks run on the library's one internal thread. Suspend/resume is enabled so
    // handlers may suspend connections, which Stop's contract asks them to resume first.
    const unsigned flags = MHD_USE_EPOLL_INTERNAL_THREAD | MHD_ALLOW_SUSPEND_RESUME;
    // MHD_OPTION_LISTEN_SOCKET makes the daemon use the socket bound above instead of binding one
    // itself. server.get() is the context of both callbacks, so the server must outlive the
    // daemon. idle is passed as whole seconds.
    server->m_daemon = MHD_start_daemon(
        flags, 0, nullptr, nullptr, &HttpServer::OnRequest, server.get(), MHD_OPTION_LISTEN_SOCKET,
        listener, MHD_OPTION_CONNECTION_LIMIT, limits.connections,
        MHD_OPTION_PER_IP_CONNECTION_LIMIT, limits.perAddress, MHD_OPTION_CONNECTION_MEMORY_LIMIT,
        limits.requestBytes, MHD_OPTION_CONNECTION_TIMEOUT,
        static_cast<unsigned>(limits.idle.count()), MHD_OPTION_NOTIFY_CONNECTION,
        &HttpServer::OnConnection, server.get(), MHD_OPTION_END);
    if (server->m_daemon == nullptr) {
        error = "cannot start serving on " + AddressText(bound);
        return nullptr;  // the destructor closes the listener
    }
    return server;
}

HttpServer::~HttpServer() {
    Stop();
}

// Safe to repeat, since each handle is reset after release. The daemon stops first because its
// thread still polls the listener until MHD_stop_daemon returns.
void HttpServer::Stop() {
    if (m_daemon != nullptr) {
        MHD_stop_daemon(m_daemon);
        m_daemon = nullptr;
    }
    if (m_listener >= 0) {
        ::close(m_listener);
        m_listener = -1;
    }
}

// The first call for a request comes with *context null, once the headers are parsed. Setting
// *context there turns every later call for that request, one per piece of body, into consuming
// the upload.
MHD_Result HttpServer::OnRequest(void* cls, MHD_Connection* connection, const char* url,
                                 const char* method, const char*, const char*, size_t* uploadSize,
                                 void** context) {
    auto* server = static_cast<HttpServer*>(cls);
    if (*context != nullptr) {
        // A body the request carried: nothing here takes one; it is read and dropped.
        *uploadSize = 0;
        return MHD_YES;
    }
    *context = server;
    // Nothing may be thrown through the library's C frames: a handler that fails (out of
    // memory) closes its connection instead.
    try {
        // method and url are views into the library's strings, not copies; url holds no query
        // string, so path never does.
        return server->m_handler(HttpRequest{server, connection, method, url});
    } catch (...) {
        return MHD_NO;
    }
}

// Runs on the library thread. With a zero deadline nothing is tracked and the map stays empty. A
// new connection is recorded with due = now + deadline (30 s later for the board); a closed one is
// erased, whether or not it was still tracked.
void HttpServer::OnConnection(void* cls, MHD_Connection* connection, void**,
                              MHD_ConnectionNotificationCode code) {
    auto* server = static_cast<HttpServer*>(cls);
    if (server->m_limits.deadline.count() == 0)
        return;
    std::lock_guard<std::mutex> lock(server->m_mutex);
    if (code == MHD_CONNECTION_NOTIFY_CLOSED) {
        server->m_tracked.erase(connection);
        return;
    }
    const MHD_ConnectionInfo* info =
        MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD);
    // A connection whose descriptor cannot be read is not tracked and is bounded only by the idle
    // timeout.
    if (info != nullptr)
        server->m_tracked[connection] =
            Tracked{info->connect_fd, Clock::now() + server->m_limits.deadline};
}

// now is read before the lock is taken, so a connection that falls due while waiting for the lock
// is cut on a later call.
void HttpServer::CutOverdue() {
    if (m_limits.deadline.count() == 0)
        return;
    const Clock::time_point now = Clock::now();
    std::lock_guard<std::mutex> lock(m_mutex);
    for (auto it = m_tracked.begin(); it != m_tracked.end();) {
        // A connection accepted at t=0 with a 30 s deadline is cut on the first call at or after
        // t=30 s.
        if (it->second.due > now) {
            ++it;
            continue;
        }
        // The library still owns the socket (its closing notice takes this same lock first):
        // shutting it down makes the library see the end and close the connection itself.
        ::shutdown(it->second.fd, SHUT_RDWR);
        // Erasing it here stops later calls from shutting the same descriptor again; the CLOSED
        // notice that follows finds nothing to erase.
        it = m_tracked.erase(it);
    }
}

// Erasing is enough: an untracked connection is never cut, and its CLOSED notice erases nothing.
void HttpServer::Exempt(MHD_Connection* connection) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_tracked.erase(connection);
}

// Content-Type comes first, then nosniff, then the extra headers in the order given; the results
// of MHD_add_response_header are not checked.
void HttpServer::AddHeaders(MHD_Response* response, const char* contentType,
                            std::span<const HttpHeader> extra) {
    MHD_add_response_header(response, kHeaderContentType, contentType);
    MHD_add_response_header(response, kHeaderNoSniff, kNoSniff);
    for (const HttpHeader& header : extra)
        MHD_add_response_header(response, header.name, header.value);
}

MHD_Result HttpServer::Answer(MHD_Connection* connection, unsigned status, std::string_view body,
                              const char* contentType, bool close,
                              std::span<const HttpHeader> extra) {
    // MUST_COPY makes the library copy the body, so body may point at a temporary; the const_cast
    // only fits the C signature.
    MHD_Response* response = MHD_create_response_from_buffer(
        body.size(), const_cast<char*>(body.data()), MHD_RESPMEM_MUST_COPY);
    if (response == nullptr)
        return MHD_NO;
    AddHeaders(response, contentType, extra);
    // With "Connection: close" the library ends the connection after this response.
    if (close)
        MHD_add_response_header(response, MHD_HTTP_HEADER_CONNECTION, kClose);
    const MHD_Result queued = MHD_queue_response(connection, status, response);
    // Destroying drops only this function's reference; a queued response stays with the connection
    // until it is sent.
    MHD_destroy_response(response);
    return queued;
}

MHD_Result HttpServer::RefuseMethod(MHD_Connection* connection, const char* allowed) {
    // Empty body in PERSISTENT mode: there is nothing for the library to copy or free.
    MHD_Response* response = MHD_create_response_from_buffer(0, nullptr, MHD_RESPMEM_PERSISTENT);
    if (response == nullptr)
        return MHD_NO;
    MHD_add_response_header(response, kHeaderAllow, allowed);
    const MHD_Result queued = MHD_queue_response(connection, MHD_HTTP_METHOD_NOT_ALLOWED, response);
    MHD_destroy_response(response);
    return queued;
}

}  // namespace tally
