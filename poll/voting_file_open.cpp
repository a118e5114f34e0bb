#include "poll/voting_file_open.h"

#include <fcntl.h>
#include <unistd.h>
#include <cerrno>

#include "common/failure.h"

namespace tally {

void TouchForAppend(const std::string& path) {
    constexpr mode_t kNewFileMode = 0644;
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, kNewFileMode);
    if (fd < 0) {
        if (errno == ENOENT || errno == ENOTDIR || errno == ENAMETOOLONG) {
            throw RuntimeError(Failure::InvalidPath);
        }
        throw RuntimeError::PathFileAccess();
    }
    ::close(fd);
}

}  // namespace tally
