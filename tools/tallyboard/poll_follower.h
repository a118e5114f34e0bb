#pragma once
// Follows one voting file for a reader that never writes it (the results board): the poll as the
// file holds it now, kept up to date cheaply.
//
// - A file that only grew by whole vote lines at its end (the bot's votes) is read from where
//   the last look stopped: a new vote costs the reading of its own line, however many votes the
//   file already holds.
// - Anything else — another file put in its place (a rewrite goes through a new file renamed
//   over the old one), a file that shrank, changed in place, or grew by anything but vote lines
//   after a [Results] section that is the last section — is read whole again.
// - A file that is missing or does not load leaves the last good poll in place and makes the
//   follower unreadable until a later look reads the file again.
// It holds the file it read open, so that file's identity cannot pass to a new file meanwhile.

#include <sys/stat.h>

#include <cstdint>
#include <string>

#include "poll/poll_state.h"
#include "settings/durable_file.h"

namespace tally {

class PollFollower {
  public:
    enum class Outcome {
        Unchanged,   // nothing new (also: still unreadable, as before)
        Appended,    // new vote lines were read from where the last look stopped
        Reread,      // the file was read whole
        Unreadable,  // the file could be read before and cannot now
    };
    // What the follower did so far, for tests and figures.
    struct Work {
        uint64_t rereads = 0;
        uint64_t appends = 0;
        uint64_t appendedBytes = 0;
    };

    explicit PollFollower(std::string path);
    ~PollFollower();
    PollFollower(const PollFollower&) = delete;
    PollFollower& operator=(const PollFollower&) = delete;

    // Looks at the file now and brings Poll() up to date.
    Outcome Check();

    bool Readable() const { return m_readable; }
    // The poll of the last good read; an empty poll before the first one.
    const PollState& Poll() const { return m_poll; }
    // Why the file cannot be read (when not Readable): one line naming the file.
    const std::string& Problem() const { return m_problem; }
    const Work& Done() const { return m_work; }

  private:
    // Reads the whole file; false (and unreadable) when it does not load.
    bool Reread();
    // Reads what was appended since the last look; false when the change is not such an append.
    bool ReadAppended(const struct stat& now);
    void MarkUnreadable(std::string problem, const FileIdentity& failed);
    void CloseFile();

    std::string m_path;
    PollState m_poll;
    bool m_readable = false;
    std::string m_problem;
    // The failing state of the file, so the same failure is not read again and again.
    FileIdentity m_failedIdentity;
    bool m_failedExists = false;

    int m_fd = -1;
    FileIdentity m_identity;
    // Where the next vote line would start, and the bytes just before it, which must still be
    // there for the file to have only grown.
    uint64_t m_offset = 0;
    std::string m_tail;
    // Whether growth at the end can be read as vote lines: [Results] is the last section, the
    // poll has choices, and the file ended with a whole line.
    bool m_appendable = false;
    Work m_work;
};

}  // namespace tally
