/*
 * Keeps a bounded queue of shared event texts for each stream viewer and hands its bytes to the
 * HTTP library on request. Send() fans one event out to every viewer, and Read() drains a viewer's
 * queue into the library's buffer. A viewer with nothing left is suspended, and the next Send() or
 * Close() resumes it. Every method takes the one mutex, so the board's thread and the library's
 * thread never touch a viewer at the same time.
 */
#include "tools/tallyboard/viewer_hub.h"

#include <algorithm>
#include <cstring>

namespace tally {

// Owned by the hub from Join() until Leave(), or until the destructor deletes whatever is still
// joined.
struct ViewerHub::Viewer {
    MHD_Connection* connection = nullptr;
    std::deque<Event> queue;
    size_t sentOfFront = 0;  // bytes of queue.front() already handed to the library
    // The bytes still unsent across the whole queue, so the front's already-sent part is not
    // counted; Send() checks this against the backlog bound.
    size_t queuedBytes = 0;
    bool suspended = false;
    bool dropped = false;
};

ViewerHub::~ViewerHub() {
    std::lock_guard<std::mutex> lock(m_mutex);
    for (Viewer* viewer : m_viewers)
        delete viewer;
}

// The first event is queued whatever the backlog bound, and the viewer is built outside the lock,
// which is taken only for the insert.
ViewerHub::Viewer* ViewerHub::Join(MHD_Connection* connection, Event first) {
    auto* viewer = new Viewer();
    viewer->connection = connection;
    viewer->queuedBytes = first->size();
    viewer->queue.push_back(std::move(first));
    std::lock_guard<std::mutex> lock(m_mutex);
    m_viewers.insert(viewer);
    return viewer;
}

// A dropped viewer ends with an error and a closed hub ends cleanly, but only once its queue is
// empty; Close() empties it. Otherwise as many queued bytes as fit are copied, possibly ending
// part-way into an event, which sentOfFront remembers.
ssize_t ViewerHub::Read(Viewer* viewer, char* buffer, size_t max) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (viewer->dropped)
        return MHD_CONTENT_READER_END_WITH_ERROR;
    if (viewer->queue.empty()) {
        if (m_closed)
            return MHD_CONTENT_READER_END_OF_STREAM;
        // Nothing to send: rest until Send() wakes it.
        MHD_suspend_connection(viewer->connection);
        viewer->suspended = true;
        return 0;
    }
    size_t copied = 0;
    while (copied < max && !viewer->queue.empty()) {
        const std::string& front = *viewer->queue.front();
        const size_t take = std::min(max - copied, front.size() - viewer->sentOfFront);
        std::memcpy(buffer + copied, front.data() + viewer->sentOfFront, take);
        copied += take;
        viewer->sentOfFront += take;
        viewer->queuedBytes -= take;
        if (viewer->sentOfFront == front.size()) {
            viewer->queue.pop_front();
            viewer->sentOfFront = 0;
        }
    }
    return static_cast<ssize_t>(copied);
}

void ViewerHub::Leave(Viewer* viewer) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Erased under the lock before the delete, so a Send() running at the same time can no
        // longer reach it.
        m_viewers.erase(viewer);
    }
    delete viewer;
}

void ViewerHub::Send(const Event& event) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_closed)
        return;
    for (Viewer* viewer : m_viewers) {
        if (viewer->dropped)
            continue;
        // With a bound of 1000, 900 bytes queued and a 200-byte event, 1100 > 1000 drops the
        // viewer.
        if (viewer->queuedBytes + event->size() > m_backlogBytes) {
            // It stopped reading: let its backlog go; the library ends the connection.
            viewer->dropped = true;
            viewer->queue.clear();
            viewer->sentOfFront = 0;
            viewer->queuedBytes = 0;
        } else {
            viewer->queue.push_back(event);
            viewer->queuedBytes += event->size();
        }
        // A viewer dropped just now is woken as well, so its next Read() returns the error that
        // ends the connection.
        if (viewer->suspended) {
            viewer->suspended = false;
            MHD_resume_connection(viewer->connection);
        }
    }
}

void ViewerHub::Close() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_closed = true;
    for (Viewer* viewer : m_viewers) {
        viewer->queue.clear();
        viewer->sentOfFront = 0;
        viewer->queuedBytes = 0;
        if (viewer->suspended) {
            viewer->suspended = false;
            MHD_resume_connection(viewer->connection);
        }
    }
}

size_t ViewerHub::Count() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_viewers.size();
}

}  // namespace tally
