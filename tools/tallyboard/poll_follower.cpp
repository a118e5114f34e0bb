#include "tools/tallyboard/poll_follower.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <new>
#include <string_view>
#include <utility>

#include "common/failure.h"
#include "common/files.h"
#include "poll/voting_file.h"
#include "settings/ini.h"
#include "settings/ini_document.h"

namespace tally {
namespace {

// The bytes before the stopping place kept to check that the file only grew.
constexpr size_t kTailBytes = 64;
// A file that changes while it is read is read again, this many times at most per look.
constexpr int kReadAttempts = 3;

constexpr std::string_view kCannotOpen = "cannot open ";
constexpr std::string_view kNotAFile = " is not a file";
constexpr std::string_view kOutOfMemory = "out of memory";
constexpr std::string_view kInternal = "internal error";
constexpr std::string_view kKeepsChanging = " keeps changing while it is read";

bool SameFile(const FileIdentity& a, const FileIdentity& b) {
    return a.device == b.device && a.inode == b.inode;
}

// Whether the last section header of text is [Results], so that lines added at the end are
// votes. Vote lines hold no "[", so the search from the end stops at the last header at once.
bool ResultsLast(std::string_view text) {
    size_t end = text.size();
    while (end > 0) {
        const void* found = ::memrchr(text.data(), '[', end);
        if (found == nullptr)
            return false;
        const size_t at = static_cast<size_t>(static_cast<const char*>(found) - text.data());
        if (at == 0 || text[at - 1] == '\n' || text[at - 1] == '\r') {
            size_t pos = at;
            const std::optional<std::string_view> name = IniHeaderName(IniNextLine(text, pos));
            return name && IniNamesEqual(*name, kSectionResults);
        }
        end = at;
    }
    return false;
}

bool ReadAt(int fd, std::string& out, uint64_t from, size_t count) {
    out.resize(count);
    size_t got = 0;
    while (got < count) {
        const ssize_t n =
            ::pread(fd, out.data() + got, count - got, static_cast<off_t>(from + got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        got += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

PollFollower::PollFollower(std::string path) : m_path(std::move(path)) {
    ResetPoll(m_poll);
}

PollFollower::~PollFollower() {
    CloseFile();
}

void PollFollower::CloseFile() {
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    m_appendable = false;
}

void PollFollower::MarkUnreadable(std::string problem, const FileIdentity& failed) {
    m_readable = false;
    m_problem = std::move(problem);
    m_failedIdentity = failed;
    m_failedExists = true;
    CloseFile();
}

PollFollower::Outcome PollFollower::Check() {
    const bool wasReadable = m_readable;
    struct stat now {};
    if (::stat(m_path.c_str(), &now) != 0) {
        const int err = errno;
        if (!wasReadable && !m_failedExists && !m_problem.empty())
            return Outcome::Unchanged;
        m_readable = false;
        m_problem = std::string(kCannotOpen) + m_path + ": " + std::strerror(err);
        m_failedExists = false;
        CloseFile();
        return wasReadable ? Outcome::Unreadable : Outcome::Unchanged;
    }
    const FileIdentity identity = IdentityOf(now);
    if (wasReadable && m_fd >= 0) {
        if (identity == m_identity)
            return Outcome::Unchanged;
        if (m_appendable && SameFile(identity, m_identity) && identity.size > m_identity.size &&
            static_cast<uint64_t>(identity.size) >= m_offset && ReadAppended(now))
            return Outcome::Appended;
    } else if (!wasReadable && m_failedExists && identity == m_failedIdentity) {
        return Outcome::Unchanged;  // the same file that failed: it fails the same way
    }
    if (Reread())
        return Outcome::Reread;
    return wasReadable ? Outcome::Unreadable : Outcome::Unchanged;
}

bool PollFollower::ReadAppended(const struct stat& now) {
    const uint64_t from = m_offset - m_tail.size();
    std::string bytes;
    if (!ReadAt(m_fd, bytes, from, static_cast<size_t>(static_cast<uint64_t>(now.st_size) - from)))
        return false;
    if (bytes.compare(0, m_tail.size(), m_tail) != 0)
        return false;  // the text before the stopping place changed: not an append
    const std::string_view added = std::string_view(bytes).substr(m_tail.size());
    const size_t lastLineEnd = added.rfind('\n');
    if (lastLineEnd != std::string_view::npos) {
        const std::string_view lines = added.substr(0, lastLineEnd + 1);
        if (lines.find('[') != std::string_view::npos)
            return false;  // a new section: read it all
        const size_t votesBefore = m_poll.votes.size();
        const size_t tallyBefore = m_poll.tally.size();
        try {
            // Numbered from the file's end; a failure is reported by the whole read that follows.
            ReadResultsSection(m_poll, lines, FileNameOf(m_path), 1);
        } catch (const std::exception&) {
            // The reader keeps the votes of the lines before a bad one (a load that fails shows
            // them); the poll kept here must stay that of the last good read.
            for (size_t column = votesBefore; column < m_poll.votes.size(); ++column)
                m_poll.tally[static_cast<size_t>(m_poll.votes[column].choice)] -= 1.0f;
            m_poll.votes.resize(votesBefore);
            m_poll.tally.resize(tallyBefore);
            return false;
        }
        m_offset += lines.size();
        const size_t kept = std::min(kTailBytes, m_tail.size() + lines.size());
        m_tail = bytes.substr(m_tail.size() + lines.size() - kept, kept);
        m_work.appendedBytes += lines.size();
    }
    // A line still being written stays where it is, to be read whole at the next look.
    m_identity = IdentityOf(now);
    ++m_work.appends;
    return true;
}

bool PollFollower::Reread() {
    ++m_work.rereads;
    for (int attempt = 0; attempt < kReadAttempts; ++attempt) {
        const int fd = ::open(m_path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
        struct stat opened {};
        if (fd < 0 || ::fstat(fd, &opened) != 0) {
            const std::string problem =
                std::string(kCannotOpen) + m_path + ": " + std::strerror(errno);
            if (fd >= 0)
                ::close(fd);
            MarkUnreadable(problem, FileIdentity{});
            m_failedExists = false;
            return false;
        }
        if (!S_ISREG(opened.st_mode)) {
            ::close(fd);
            MarkUnreadable(m_path + std::string(kNotAFile), IdentityOf(opened));
            return false;
        }
        std::string text;
        if (const int err = ReadOpenFile(fd, text, static_cast<size_t>(opened.st_size)); err != 0) {
            ::close(fd);
            MarkUnreadable(std::string(kCannotOpen) + m_path + ": " + std::strerror(err),
                           IdentityOf(opened));
            return false;
        }
        struct stat after {};
        ::fstat(fd, &after);
        const FileIdentity identity = IdentityOf(after);
        if (static_cast<uint64_t>(after.st_size) != text.size() || IdentityOf(opened) != identity) {
            ::close(fd);
            continue;  // it changed while being read
        }
        try {
            PollState poll;
            ResetPoll(poll);
            const bool resultsLast = ResultsLast(text);
            const bool wholeLines = text.empty() || text.back() == '\n';
            std::string tail = text.substr(text.size() - std::min(kTailBytes, text.size()));
            {
                IniFiles ini;
                ini.Adopt(m_path, identity, std::move(text));
                ReadPoll(ini, poll, m_path);
            }
            // The reading above took the path afresh should the file have changed meanwhile:
            // then it is not the text whose end is known here.
            struct stat still {};
            if (::stat(m_path.c_str(), &still) != 0 || IdentityOf(still) != identity) {
                ::close(fd);
                continue;
            }
            CloseFile();
            m_fd = fd;
            m_identity = identity;
            m_offset = static_cast<uint64_t>(identity.size);
            m_tail = std::move(tail);
            m_appendable = resultsLast && wholeLines && poll.ChoiceCount() > 0;
            m_poll = std::move(poll);
            m_readable = true;
            m_problem.clear();
            m_failedExists = false;
            return true;
        } catch (const RuntimeError& e) {
            ::close(fd);
            MarkUnreadable(
                m_path + ": error " + std::to_string(NumberOf(e.Number())) + ": " + e.Description(),
                identity);
            return false;
        } catch (const std::bad_alloc&) {
            ::close(fd);
            MarkUnreadable(m_path + ": " + std::string(kOutOfMemory), identity);
            return false;
        } catch (const std::exception&) {
            ::close(fd);
            MarkUnreadable(m_path + ": " + std::string(kInternal), identity);
            return false;
        }
    }
    MarkUnreadable(m_path + std::string(kKeepsChanging), FileIdentity{});
    m_failedExists = false;
    return false;
}

}  // namespace tally
