/*
 * Checks that the voting file can be written by opening it for appending, creating it with mode
 * 0644 when it is missing. The UniqueFd closes it at once.
 */
#include "poll/voting_file_open.h"

#include <fcntl.h>
#include <unistd.h>
#include <cerrno>

#include "common/failure.h"
#include "common/unique_fd.h"

namespace tally {

void TouchForAppend(const std::string& path) {
    constexpr mode_t kNewFileMode = 0644;
    const UniqueFd fd(
        ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, kNewFileMode));
    if (!fd.valid()) {
        if (errno == ENOENT || errno == ENOTDIR || errno == ENAMETOOLONG) {
            throw RuntimeError(Failure::InvalidPath);
        }
        throw RuntimeError::PathFileAccess();
    }
}

}  // namespace tally
