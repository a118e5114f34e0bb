#pragma once
// The HTTP side of the tools that serve pages (tallysite, tallyboard), on GNU libmicrohttpd: one
// internal thread waits on all connections through epoll, so thousands of open connections cost
// a little memory each and no thread. The library parses every request; the tools only answer.
//
// Bounds every server keeps, whatever a client does:
// - at most `connections` connections, at most `perAddress` of them from one address (a full
//   server refuses a new connection at once; it never queues);
// - a request's header may take at most `requestBytes` (beyond it the library answers an error);
// - a connection with nothing sent or received for `idle` is closed;
// - a connection that is not a stream is closed at `deadline` after it was accepted, however
//   it trickles its bytes (a deadline of zero: no such limit). A handler that starts a stream
//   exempts its connection with Exempt().

#include <microhttpd.h>
#include <netinet/in.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>

namespace tally {

struct HttpLimits {
    unsigned connections = 4096;
    unsigned perAddress = 1024;
    size_t requestBytes = 16 * 1024;
    std::chrono::seconds idle{30};
    std::chrono::milliseconds deadline{0};
};

class HttpServer;

// "HOST:PORT" of an address, as the tools print it.
std::string AddressText(const sockaddr_in& address);

// A header an answer carries besides the ones every answer has.
struct HttpHeader {
    const char* name;
    const char* value;
};

// One request as the handler sees it: the method, the path (without its query), the connection
// to queue the answer on and the server it came to.
struct HttpRequest {
    HttpServer* server = nullptr;
    MHD_Connection* connection = nullptr;
    std::string_view method;
    std::string_view path;
};

class HttpServer {
  public:
    // Answers one request by queueing a response on its connection (MHD_queue_response);
    // returns what MHD_queue_response returned, or MHD_NO to close the connection.
    using Handler = std::function<MHD_Result(const HttpRequest&)>;

    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;
    ~HttpServer();

    // Listens on address:port (port 0: any free port) and serves. nullptr with error set (one
    // line: what went wrong, e.g. "address already in use") when it cannot.
    static std::unique_ptr<HttpServer> Start(const sockaddr_in& address, const HttpLimits& limits,
                                             Handler handler, std::string& error);

    int Port() const { return m_port; }

    // Closes every connection that is past its deadline. Call it now and then (a few times a
    // second); a server without a deadline has nothing to do here.
    void CutOverdue();
    // Leaves this connection out of the deadline from now on (a stream that lives long).
    void Exempt(MHD_Connection* connection);

    // Stops accepting and ends every connection. Whoever suspended connections resumes them
    // first. Called by the destructor too.
    void Stop();

    // A response with a fixed body and content type, queued with the status; with close, the
    // connection ends after it (no further request on it); extra headers are added as given.
    static MHD_Result Answer(MHD_Connection* connection, unsigned status, std::string_view body,
                             const char* contentType, bool close = false,
                             std::span<const HttpHeader> extra = {});
    // The headers every answer has (its content type; no sniffing of another type) and the extra
    // ones, for a handler that makes its own response (a stream).
    static void AddHeaders(MHD_Response* response, const char* contentType,
                           std::span<const HttpHeader> extra);
    // 405 with the methods allowed.
    static MHD_Result RefuseMethod(MHD_Connection* connection, const char* allowed);

  private:
    HttpServer() = default;

    static MHD_Result OnRequest(void* cls, MHD_Connection* connection, const char* url,
                                const char* method, const char* version, const char* uploadData,
                                size_t* uploadSize, void** context);
    static void OnConnection(void* cls, MHD_Connection* connection, void** socketContext,
                             MHD_ConnectionNotificationCode code);

    using Clock = std::chrono::steady_clock;
    struct Tracked {
        int fd = -1;
        Clock::time_point due;
    };

    MHD_Daemon* m_daemon = nullptr;
    int m_listener = -1;
    int m_port = 0;
    HttpLimits m_limits;
    Handler m_handler;
    std::mutex m_mutex;
    std::map<MHD_Connection*, Tracked> m_tracked;
};

}  // namespace tally
