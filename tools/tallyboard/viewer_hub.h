#pragma once
// The viewers of the event stream and what each still has to receive.
//
// Every viewer has a queue of its own, bounded: events are shared texts, so a thousand viewers
// hold one copy of an event. A viewer with nothing to receive is suspended in the HTTP library
// (no work, no time-out) and woken by the next event. A viewer whose queue passes the bound — it
// stopped reading, so the library cannot send — is dropped: its queue is let go at once and its
// connection ends at the next chance the library gets (at the latest at the idle time-out). No
// viewer slows another: sending is the library's, one non-blocking socket at a time.
//
// Send() and Close() come from the board's own thread; Join(), Read() and Leave() from the HTTP
// library's thread. One lock keeps them apart.

#include <microhttpd.h>
#include <sys/types.h>

#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_set>

namespace tally {

class ViewerHub {
  public:
    struct Viewer;
    using Event = std::shared_ptr<const std::string>;

    // How far behind a viewer may fall (bytes queued for it) before it is dropped.
    explicit ViewerHub(size_t backlogBytes) : m_backlogBytes(backlogBytes) {}
    ~ViewerHub();
    ViewerHub(const ViewerHub&) = delete;
    ViewerHub& operator=(const ViewerHub&) = delete;

    // A new viewer on connection, with first queued for it.
    Viewer* Join(MHD_Connection* connection, Event first);
    // The library asks for the viewer's next bytes (its content reader).
    ssize_t Read(Viewer* viewer, char* buffer, size_t max);
    // The library is done with the viewer's connection.
    void Leave(Viewer* viewer);

    // Queues the event for every viewer.
    void Send(const Event& event);
    // Ends every stream: no viewer gets anything more, and suspended ones are woken to end.
    void Close();

    size_t Count() const;

  private:
    const size_t m_backlogBytes;
    mutable std::mutex m_mutex;
    std::unordered_set<Viewer*> m_viewers;
    bool m_closed = false;
};

}  // namespace tally
