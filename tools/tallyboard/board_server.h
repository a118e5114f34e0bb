#pragma once
// The results board: a read-only web page that follows the poll in a voting file as votes arrive.
//
//   tallyboard --voting-file FILE [--listen HOST:PORT]      (board_options.h)
//
// What it serves (HTTP through tools/http; GET and HEAD only, anything else 405; any other path
// 404; a query string is ignored, so "/?theme=dark" is "/"):
//   /              the page, tools/tallyboard/page/board.html, built into the program
//   /results.json  the results object (application/json)
//   /events        Server-Sent Events (text/event-stream): "data: <results object>\n\n" at once
//                  and on every change, ": keepalive\n\n" every 15 s
// The results object is `tallypoll show --json`'s (poll/poll_json.h) without the votes (no
// citizen number leaves the board), with "readable" first and "poll" always present:
//   {"readable": true, "question": "…", "choices": [{"number": 1, "text": "…", "votes": 2,
//    "percent": 66, "meter": 67}, …], "total": 3, "welcome": {"enabled": 1, "message": …},
//    "poll": {"closes": "2026-12-24T18:00:00Z" | null, "closed": false, "hideResults": false,
//             "allowChange": false}}
// "readable" is false while the file cannot be read; the rest is then the last good results (an
// empty poll when there never were any). While results are hidden (hideResults and not closed)
// each choice has its "number" and "text" only, and "total" gives the votes cast. A poll not set
// up has an empty "question" or no "choices". docs/guide.md shows each case.
//
// The board is its own process and only reads the file, so nothing a viewer does reaches the bot.
// Changes reach viewers within a second, at most kMinEventGap apart however many votes arrive.

#include <chrono>
#include <memory>
#include <ostream>
#include <string>

#include "tools/http/http_server.h"
#include "tools/tallyboard/board_options.h"
#include "tools/tallyboard/poll_follower.h"
#include "tools/tallyboard/viewer_hub.h"

namespace tally {

// Exit statuses.
inline constexpr int kBoardExitStopped = 0;
inline constexpr int kBoardExitUsage = 2;

// Events are at least this far apart; changes in between are sent as one.
inline constexpr std::chrono::milliseconds kMinEventGap{250};
// A comment line to every stream this often, so proxies and browsers keep it open.
inline constexpr std::chrono::seconds kKeepAliveEvery{15};
// The file is looked at this often even when no change notice came (a file behind a link, a
// file system without notices).
inline constexpr std::chrono::milliseconds kLookEvery{250};
// Bytes queued for one viewer before it is dropped as one that stopped reading.
inline constexpr size_t kViewerBacklogBytes = 256 * 1024;

// Connections: thousands, so a crowd of idle sockets from one address keeps nobody else out.
inline constexpr unsigned kBoardMaxConnections = 8192;
inline constexpr unsigned kBoardMaxPerAddress = 4096;
// A request's header, at most.
inline constexpr size_t kBoardMaxRequestBytes = 16 * 1024;
// A connection with no traffic for this long is closed; a connection that is not a stream is
// closed this long after it was accepted, however slowly it trickles its request.
inline constexpr std::chrono::seconds kBoardIdleTimeout{30};
inline constexpr std::chrono::seconds kBoardRequestDeadline{30};

inline constexpr const char* kPathPage = "/";
inline constexpr const char* kPathResults = "/results.json";
inline constexpr const char* kPathEvents = "/events";
inline constexpr const char* kKeepAliveText = ": keepalive\n\n";

// The results object of a poll (see above).
std::string BoardJson(const PollState& poll, bool readable);
// One event of the stream carrying it.
std::string BoardEvent(const std::string& json);

// The HTTP side: the routes and the viewers of /events.
class BoardServer {
  public:
    static std::unique_ptr<BoardServer> Start(const sockaddr_in& address, std::string json,
                                              std::string& error);
    ~BoardServer();
    BoardServer(const BoardServer&) = delete;
    BoardServer& operator=(const BoardServer&) = delete;

    int Port() const { return m_http->Port(); }
    // New results: served from now on and sent to every viewer.
    void Publish(std::string json);
    void KeepAlive();
    // Closes requests past their deadline; call it a few times a second.
    void Tick();
    // Ends every stream and stops serving.
    void Stop();

  private:
    BoardServer();
    MHD_Result Handle(const HttpRequest& request);
    std::shared_ptr<const std::string> Current() const;

    ViewerHub m_hub;
    mutable std::mutex m_mutex;
    std::shared_ptr<const std::string> m_json;
    std::shared_ptr<const std::string> m_event;
    std::unique_ptr<HttpServer> m_http;
};

// The whole program after its command line: follows the file and serves until stopFd (a
// signalfd, or any descriptor) becomes readable. Prints "listening on http://HOST:PORT/" to out
// once it accepts connections; problems go to err. Returns the exit status.
int RunBoard(const BoardOptions& options, int stopFd, std::ostream& out, std::ostream& err);

}  // namespace tally
