/*
 * Runs the results board. RunBoard follows the voting file through a PollFollower and starts a
 * BoardServer with the first results. It then loops on poll() over the stop descriptor and the
 * inotify notices of the file's folder, rechecking the file, publishing changed results at most
 * once per kMinEventGap, sending keep-alives and cutting overdue requests. BoardServer's Handle
 * answers on the library's thread, while Publish and KeepAlive run on RunBoard's thread; m_mutex
 * guards the current JSON and event that both sides read. Each /events viewer is a Stream joined
 * to the ViewerHub; the library reads it through ReadStream and ends it through EndStream.
 */
#include "tools/tallyboard/board_server.h"

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <array>
#include <optional>
#include <string_view>
#include <thread>
#include <utility>

#include "common/files.h"
#include "poll/poll_json.h"
#include "tools/tallyboard/board_page.h"

namespace tally {
namespace {

using namespace std::chrono_literals;

constexpr std::string_view kMethodGet = "GET";
constexpr std::string_view kMethodHead = "HEAD";
constexpr const char* kAllowed = "GET, HEAD";
constexpr const char* kTypeHtml = "text/html; charset=utf-8";
constexpr const char* kTypeJson = "application/json";
constexpr const char* kTypeEvents = "text/event-stream";
constexpr const char* kTypeText = "text/plain; charset=utf-8";
constexpr const char* kHeaderCache = "Cache-Control";
constexpr const char* kNoStore = "no-store";
constexpr const char* kHeaderReferrer = "Referrer-Policy";
constexpr const char* kNoReferrer = "no-referrer";
// Tells a proxy in front of the board not to hold the stream's events back.
constexpr const char* kHeaderBuffering = "X-Accel-Buffering";
constexpr const char* kNo = "no";
// Besides the headers every answer has: the board's answers are never kept and name no page
// they came from; its stream is never kept nor held back.
constexpr HttpHeader kAnswerHeaders[] = {{kHeaderCache, kNoStore}, {kHeaderReferrer, kNoReferrer}};
constexpr HttpHeader kStreamHeaders[] = {{kHeaderCache, kNoStore}, {kHeaderBuffering, kNo}};
constexpr std::string_view kNotFound = "Not found\n";
constexpr std::string_view kEventPrefix = "data: ";
constexpr std::string_view kEventEnd = "\n\n";
// The stream is handed to the library in blocks of this size.
constexpr size_t kStreamBlock = 4096;
// At the end, streams are given this long to finish before the server stops.
constexpr auto kStreamsEndWait = 2s;
constexpr auto kStreamsEndPoll = 10ms;

// Watching the folder also catches a file replaced by renaming another over it (MOVED_TO, CREATE),
// not only writes to the file itself.
constexpr uint32_t kWatchedChanges = IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE | IN_MOVED_FROM |
                                     IN_MOVED_TO | IN_CREATE | IN_DELETE | IN_DELETE_SELF |
                                     IN_MOVE_SELF;

// Every plain answer keeps the connection open and carries kAnswerHeaders.
MHD_Result Respond(MHD_Connection* connection, unsigned status, std::string_view body,
                   const char* contentType) {
    return HttpServer::Answer(connection, status, body, contentType, false, kAnswerHeaders);
}

// What the library's content reader of one stream works with.
struct Stream {
    ViewerHub* hub = nullptr;
    ViewerHub::Viewer* viewer = nullptr;
};

// The library's offset argument is ignored: what comes next is up to ViewerHub::Read, whose result
// goes back to the library unchanged.
ssize_t ReadStream(void* cls, uint64_t, char* buffer, size_t max) {
    auto* stream = static_cast<Stream*>(cls);
    return stream->hub->Read(stream->viewer, buffer, max);
}

// The library's free callback for the stream response, and Handle's own cleanup path when no
// response can be made. It leaves the hub and frees the Stream allocated in Handle.
void EndStream(void* cls) {
    auto* stream = static_cast<Stream*>(cls);
    stream->hub->Leave(stream->viewer);
    delete stream;
}

// The folder of the file, to watch for changes of the file (written in place or replaced).
std::string FolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The inotify descriptor is nonblocking, so the loop ends once every pending notice is read; only
// the fact of a change matters, not its content.
void Drain(int fd) {
    std::array<char, 4096> buffer{};
    while (::read(fd, buffer.data(), buffer.size()) > 0) {
    }
}

}  // namespace

// form.readable points at the parameter, which stays alive until AppendPollJson returns.
// citizenVotes false keeps the votes themselves out of the object.
std::string BoardJson(const PollState& poll, bool readable) {
    PollJsonForm form;
    form.citizenVotes = false;
    form.settingsAlways = true;
    form.respectHidden = true;
    form.readable = &readable;
    std::string json;
    AppendPollJson(json, poll, form);
    return json;
}

// {"total":3} becomes "data: {\"total\":3}" followed by a blank line, which ends the event.
std::string BoardEvent(const std::string& json) {
    std::string event;
    event.reserve(kEventPrefix.size() + json.size() + kEventEnd.size());
    event.append(kEventPrefix).append(json).append(kEventEnd);
    return event;
}

// The hub is built with the per-viewer backlog cap.
BoardServer::BoardServer() : m_hub(kViewerBacklogBytes) {}

BoardServer::~BoardServer() {
    Stop();
}

// m_event is built from json before json is moved into m_json.
std::unique_ptr<BoardServer> BoardServer::Start(const sockaddr_in& address, std::string json,
                                                std::string& error) {
    std::unique_ptr<BoardServer> board(new BoardServer());
    board->m_event = std::make_shared<const std::string>(BoardEvent(json));
    board->m_json = std::make_shared<const std::string>(std::move(json));
    HttpLimits limits;
    limits.connections = kBoardMaxConnections;
    limits.perAddress = kBoardMaxPerAddress;
    limits.requestBytes = kBoardMaxRequestBytes;
    limits.idle = kBoardIdleTimeout;
    limits.deadline = kBoardRequestDeadline;
    // The handler captures a raw pointer; it stays valid because Stop, called by the destructor
    // too, resets m_http before the BoardServer is gone.
    BoardServer* self = board.get();
    board->m_http = HttpServer::Start(
        address, limits, [self](const HttpRequest& request) { return self->Handle(request); },
        error);
    if (!board->m_http)
        return nullptr;
    return board;
}

// Copies the shared pointer under the lock, so a caller keeps the JSON it got even if Publish
// replaces m_json meanwhile.
std::shared_ptr<const std::string> BoardServer::Current() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_json;
}

MHD_Result BoardServer::Handle(const HttpRequest& request) {
    // The method is checked before the path, so POST to any path gets 405 rather than 404; paths
    // must match exactly.
    const bool head = request.method == kMethodHead;
    if (request.method != kMethodGet && !head)
        return HttpServer::RefuseMethod(request.connection, kAllowed);
    if (request.path == kPathPage)
        return Respond(request.connection, MHD_HTTP_OK, BoardPage(), kTypeHtml);
    if (request.path == kPathResults)
        return Respond(request.connection, MHD_HTTP_OK, *Current(), kTypeJson);
    if (request.path != kPathEvents)
        return Respond(request.connection, MHD_HTTP_NOT_FOUND, kNotFound, kTypeText);
    // A HEAD of /events gets the stream's content type with no body and joins no hub.
    if (head)
        return Respond(request.connection, MHD_HTTP_OK, "", kTypeEvents);

    // The Stream starts with no viewer; the viewer is filled in under the lock.
    auto* stream = new Stream{&m_hub, nullptr};
    {
        // Joined under the same lock Publish() takes, so no event falls between the first one
        // and the viewer's joining.
        std::lock_guard<std::mutex> lock(m_mutex);
        stream->viewer = m_hub.Join(request.connection, m_event);
    }
    MHD_Response* response = MHD_create_response_from_callback(MHD_SIZE_UNKNOWN, kStreamBlock,
                                                               &ReadStream, stream, &EndStream);
    // EndStream removes the viewer that just joined and frees the Stream.
    if (response == nullptr) {
        EndStream(stream);
        return MHD_NO;
    }
    HttpServer::AddHeaders(response, kTypeEvents, kStreamHeaders);
    // Through the request: the handler runs on the library's thread, which may serve a first
    // request before Start() has stored m_http.
    request.server->Exempt(request.connection);
    const MHD_Result queued = MHD_queue_response(request.connection, MHD_HTTP_OK, response);
    MHD_destroy_response(response);
    return queued;
}

// The event is built before the lock is taken, to keep the locked part short. Replacing m_json and
// m_event and sending all happen under the lock, so a viewer joining in Handle gets either the old
// event followed by this send, or the new event.
void BoardServer::Publish(std::string json) {
    auto event = std::make_shared<const std::string>(BoardEvent(json));
    std::lock_guard<std::mutex> lock(m_mutex);
    m_json = std::make_shared<const std::string>(std::move(json));
    m_event = event;
    m_hub.Send(event);
}

// Not under m_mutex: a keep-alive is a comment line with no results, so its order against Publish
// or a join does not matter. The static string is made once and shared by every send.
void BoardServer::KeepAlive() {
    static const auto keepAlive = std::make_shared<const std::string>(kKeepAliveText);
    m_hub.Send(keepAlive);
}

void BoardServer::Tick() {
    if (m_http)
        m_http->CutOverdue();
}

// The hub is closed first so the streams end. Stop then waits up to 2 s, checking every 10 ms, for
// viewers to leave through EndStream before stopping HTTP. A second call returns at once because
// m_http is reset.
void BoardServer::Stop() {
    if (!m_http)
        return;
    m_hub.Close();
    const auto giveUp = std::chrono::steady_clock::now() + kStreamsEndWait;
    while (m_hub.Count() > 0 && std::chrono::steady_clock::now() < giveUp)
        std::this_thread::sleep_for(kStreamsEndPoll);
    m_http->Stop();
    m_http.reset();
}

int RunBoard(const BoardOptions& options, int stopFd, std::ostream& out, std::ostream& err) {
    using Clock = std::chrono::steady_clock;
    PollFollower follower(options.votingFile);
    // One Check before serving: a file unreadable at start ends the program with status 2, while
    // later failures only turn "readable" false.
    follower.Check();
    if (!follower.Readable()) {
        err << "tallyboard: " << follower.Problem() << "\n";
        return kBoardExitUsage;
    }
    std::string sent = BoardJson(follower.Poll(), true);
    std::string error;
    std::unique_ptr<BoardServer> server = BoardServer::Start(options.listen, sent, error);
    if (!server) {
        err << "tallyboard: " << error << "\n";
        return kBoardExitUsage;
    }
    sockaddr_in shown = options.listen;
    shown.sin_port = htons(static_cast<uint16_t>(server->Port()));
    out << "listening on http://" << AddressText(shown) << "/" << std::endl;

    // Change notices from the file's folder wake the board at once; without them (a file system
    // that gives none) it still looks every kLookEvery.
    const int notices = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    // Without inotify, notices is negative: poll watches only the stop descriptor, and changes are
    // found by the periodic look.
    if (notices >= 0)
        ::inotify_add_watch(notices, FolderOf(options.votingFile).c_str(), kWatchedChanges);

    std::optional<std::string> pending;
    Clock::time_point lastEvent = Clock::now();
    Clock::time_point nextLook = Clock::now() + kLookEvery;
    Clock::time_point nextKeepAlive = Clock::now() + kKeepAliveEvery;
    for (;;) {
        // Wakes at the earliest of the next look, the next keep-alive and, when an event is held
        // back, the time the gap allows it. With the last event at t=0 and a change seen at t=0.1
        // s, it wakes at t=0.25 s.
        Clock::time_point wake = std::min(nextLook, nextKeepAlive);
        if (pending)
            wake = std::min(wake, lastEvent + kMinEventGap);
        const auto wait =
            std::chrono::duration_cast<std::chrono::milliseconds>(wake - Clock::now());
        std::array<pollfd, 2> watched{pollfd{stopFd, POLLIN, 0}, pollfd{notices, POLLIN, 0}};
        // A wake time already past gives a negative wait, which is clamped to 0 so that poll
        // returns at once.
        const int ready = ::poll(watched.data(), notices >= 0 ? 2 : 1,
                                 static_cast<int>(std::max<long long>(0, wait.count())));
        // Stop is checked first, so a held-back change is not published once stop is readable.
        if (ready > 0 && (watched[0].revents & POLLIN) != 0)
            break;
        const bool noticed = ready > 0 && notices >= 0 && (watched[1].revents & POLLIN) != 0;
        if (noticed)
            Drain(notices);
        Clock::time_point now = Clock::now();
        if (noticed || now >= nextLook) {
            nextLook = now + kLookEvery;
            // The JSON is rebuilt only when the outcome changed. If the new JSON equals what was
            // last sent, a held-back change is dropped because viewers already have that state.
            if (follower.Check() != PollFollower::Outcome::Unchanged) {
                std::string json = BoardJson(follower.Poll(), follower.Readable());
                if (json != sent)
                    pending = std::move(json);
                else
                    pending.reset();
            }
        }
        now = Clock::now();
        // now is read again because the file check may have taken time.
        if (pending && now >= lastEvent + kMinEventGap) {
            // sent is copied before the move, so later comparisons use exactly what viewers were
            // sent.
            sent = *pending;
            server->Publish(std::move(*pending));
            pending.reset();
            lastEvent = now;
        }
        if (now >= nextKeepAlive) {
            server->KeepAlive();
            nextKeepAlive = now + kKeepAliveEvery;
        }
        // Each pass is at most kLookEvery (250 ms) apart, which meets "a few times a second".
        server->Tick();
    }
    if (notices >= 0)
        ::close(notices);
    // Streams get their chance to end before the server goes; the destructor would call Stop as
    // well.
    server->Stop();
    return kBoardExitStopped;
}

}  // namespace tally
