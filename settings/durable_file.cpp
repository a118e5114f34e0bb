#include "settings/durable_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <utility>

#include "common/files.h"
#include "common/unique_fd.h"

namespace tally {

FileIdentity IdentityOf(const struct stat& info) {
    FileIdentity id;
    id.device = info.st_dev;
    id.inode = info.st_ino;
    id.size = info.st_size;
    id.modifiedSec = info.st_mtim.tv_sec;
    id.modifiedNsec = info.st_mtim.tv_nsec;
    id.changedSec = info.st_ctim.tv_sec;
    id.changedNsec = info.st_ctim.tv_nsec;
    return id;
}

namespace {

// Writes all of data; returns 0 or the errno of the failing write.
int WriteAll(int fd, std::string_view data) {
    while (!data.empty()) {
        ssize_t written = ::write(fd, data.data(), data.size());
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (written == 0)
            return ENOSPC;
        data.remove_prefix(static_cast<size_t>(written));
    }
    return 0;
}

mode_t NewFileMode() {
    static const mode_t mode = [] {
        mode_t mask = ::umask(0);
        ::umask(mask);
        return static_cast<mode_t>(0666 & ~mask);
    }();
    return mode;
}

// A rewrite's temporary file: "." + the target's name + "." + six letters or digits, beside
// the target (mkostemp fills in the six).
constexpr const char* kTemporaryTemplate = ".XXXXXX";
constexpr size_t kTemporaryUniqueLetters = 6;
// How often a rewrite makes a new temporary file when a loader removed its fresh one.
constexpr int kTemporaryAttempts = 5;

bool SameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The folder and the name of a path.
std::pair<std::string, std::string> SplitPath(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return {std::string("."), path};
    return {path.substr(0, slash == 0 ? 1 : slash), path.substr(slash + 1)};
}

// Takes the lock that marks a temporary file as in use. False only when the file system has no
// locks; the file is then written unmarked, and no loader ever takes it for a leftover.
bool LockInUse(int fd) {
    while (::flock(fd, LOCK_EX) != 0) {
        if (errno != EINTR)
            return false;
    }
    return true;
}

// Creates the temporary file of a rewrite of dir/base and marks it in use for as long as it is
// open, so that RemoveLeftoverTemporaries never takes it; a process killed mid-rewrite drops the
// mark with its life. A loader may remove the fresh file in the instant before the mark: then
// the name no longer leads to it, and a new one is made. Returns the descriptor (temp holds its
// name), or -1 with errno set.
int CreateTemporary(const std::string& dir, const std::string& base, std::string& temp) {
    for (int attempt = 0; attempt < kTemporaryAttempts; ++attempt) {
        temp = JoinPath(dir, "." + base + kTemporaryTemplate);
        const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
        if (fd < 0)
            return -1;
        struct stat opened {};
        struct stat named {};
        if (!LockInUse(fd) || (::fstat(fd, &opened) == 0 && ::lstat(temp.c_str(), &named) == 0 &&
                               SameFile(opened, named)))
            return fd;
        ::close(fd);
    }
    errno = EEXIST;
    return -1;
}

// True when name is the name of a temporary file of a rewrite of base.
bool IsTemporaryName(std::string_view name, std::string_view base) {
    const size_t prefix = 1 + base.size() + 1;
    if (name.size() != prefix + kTemporaryUniqueLetters || name[0] != '.' ||
        name.substr(1, base.size()) != base || name[prefix - 1] != '.')
        return false;
    for (char c : name.substr(prefix)) {
        const bool letterOrDigit =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (!letterOrDigit)
            return false;
    }
    return true;
}

// Closes a directory stream on every way out of a scope.
class DirGuard {
  public:
    explicit DirGuard(DIR* dir) : m_dir(dir) {}
    ~DirGuard() {
        if (m_dir != nullptr)
            ::closedir(m_dir);
    }
    DirGuard(const DirGuard&) = delete;
    DirGuard& operator=(const DirGuard&) = delete;
    DIR* get() const { return m_dir; }

  private:
    DIR* m_dir;
};

// Removes the temporary file at path when it is a regular file that no live rewrite holds.
void RemoveIfLeftover(const std::string& path) {
    struct stat named {};
    // Never a link, a folder, a device or a pipe: only what a rewrite itself creates.
    if (::lstat(path.c_str(), &named) != 0 || !S_ISREG(named.st_mode))
        return;
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat opened {};
    if (fd.get() < 0 || ::fstat(fd.get(), &opened) != 0 || !SameFile(named, opened))
        return;
    // Held: a rewrite is under way. Not lockable here: leave it, to be safe.
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0)
        return;
    // Still the same file under that name (not renamed into place meanwhile).
    if (::lstat(path.c_str(), &named) == 0 && SameFile(named, opened))
        ::unlink(path.c_str());
}

// Makes an existing file owner-only. Best effort: a file of another owner keeps its mode, and the
// write goes on (the component never writes a secret itself; this keeps one that the file
// already holds from being readable by others).
void RestrictToOwner(int fd, const struct stat& info) {
    if ((info.st_mode & 07777) != kOwnerOnlyMode) {
        [[maybe_unused]] int ignored = ::fchmod(fd, kOwnerOnlyMode);
    }
}

// The file a write really replaces: a symbolic link is followed so the link itself survives.
std::string WriteTarget(const std::string& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) {
        char resolved[PATH_MAX];
        if (::realpath(path.c_str(), resolved) != nullptr)
            return resolved;
        // A dangling link: write where it points is unknown, so refuse.
        throw FileFailure(errno);
    }
    return path;
}

}  // namespace

RuntimeError FileFailure(int err) {
    switch (err) {
        case ENOENT:
        case ENOTDIR:
        case ENAMETOOLONG:
        case ELOOP:
        case EINVAL:
            return RuntimeError(Failure::InvalidPath);
        case ENOSPC:
        case EDQUOT:
        case EFBIG:
            return RuntimeError(Failure::DiskFull);
        default:
            return RuntimeError(Failure::PathFileAccess);
    }
}

std::optional<FileIdentity> AppendDurably(const std::string& path, std::string_view data,
                                          const FileIdentity& expected, FileAccess access) {
    UniqueFd fd(::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC));
    if (fd.get() < 0)
        throw FileFailure(errno);
    struct stat before {};
    if (::fstat(fd.get(), &before) != 0)
        throw FileFailure(errno);
    if (!S_ISREG(before.st_mode))
        throw FileFailure(EISDIR);
    if (!(IdentityOf(before) == expected))
        return std::nullopt;
    if (access == FileAccess::OwnerOnly)
        RestrictToOwner(fd.get(), before);

    int err = WriteAll(fd.get(), data);
    if (err == 0 && ::fdatasync(fd.get()) != 0)
        err = errno;
    if (err != 0) {
        // Never leave a part of a line behind: cut back to the length before this call.
        if (::ftruncate(fd.get(), before.st_size) == 0)
            ::fdatasync(fd.get());
        throw FileFailure(err);
    }
    struct stat after {};
    if (::fstat(fd.get(), &after) != 0)
        throw FileFailure(errno);
    return IdentityOf(after);
}

FileIdentity ReplaceAtomically(const std::string& path, std::string_view data, FileAccess access,
                               int* folderNotSynced) {
    if (path.empty())
        throw FileFailure(ENOENT);
    const std::string target = WriteTarget(path);
    const auto [dir, base] = SplitPath(target);
    if (base.empty())
        throw FileFailure(EISDIR);

    struct stat old {};
    bool exists = ::stat(target.c_str(), &old) == 0;
    if (exists && S_ISDIR(old.st_mode))
        throw FileFailure(EISDIR);
    if (exists && !S_ISREG(old.st_mode))
        throw FileFailure(EACCES);

    std::string temp;
    UniqueFd fd(CreateTemporary(dir, base, temp));
    if (fd.get() < 0)
        throw FileFailure(errno);

    int err = WriteAll(fd.get(), data);
    const mode_t mode = access == FileAccess::OwnerOnly ? kOwnerOnlyMode
                        : exists                        ? (old.st_mode & 07777)
                                                        : NewFileMode();
    if (err == 0 && ::fchmod(fd.get(), mode) != 0)
        err = errno;
    if (err == 0 && exists && (old.st_uid != ::geteuid() || old.st_gid != ::getegid())) {
        // Keep the owner where we may; when we may not, only the owner differs.
        [[maybe_unused]] int kept = ::fchown(fd.get(), old.st_uid, old.st_gid);
    }
    if (err == 0 && ::fsync(fd.get()) != 0)
        err = errno;
    if (err == 0 && ::rename(temp.c_str(), target.c_str()) != 0)
        err = errno;
    if (err != 0) {
        ::unlink(temp.c_str());
        throw FileFailure(err);
    }
    // The rename is durable once the folder is flushed. The new text is in place already: a
    // failure from here on is no failed write.
    UniqueFd dirFd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if ((dirFd.get() < 0 || ::fsync(dirFd.get()) != 0) && folderNotSynced != nullptr)
        *folderNotSynced = errno;
    struct stat after {};
    if (::fstat(fd.get(), &after) != 0)
        return FileIdentity{};
    return IdentityOf(after);
}

void RemoveLeftoverTemporaries(const std::string& path) {
    if (path.empty())
        return;
    std::string target = path;
    try {
        target = WriteTarget(path);
    } catch (const RuntimeError&) {
        return;  // a dangling link: its rewrites would have been refused
    }
    const auto [dir, base] = SplitPath(target);
    if (base.empty())
        return;
    DirGuard folder(::opendir(dir.c_str()));
    if (folder.get() == nullptr)
        return;
    while (const dirent* entry = ::readdir(folder.get())) {
        if (IsTemporaryName(entry->d_name, base))
            RemoveIfLeftover(JoinPath(dir, entry->d_name));
    }
}

void SyncExisting(const std::string& path, FileAccess access) {
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0)
        throw FileFailure(errno);
    struct stat info {};
    if (access == FileAccess::OwnerOnly && ::fstat(fd.get(), &info) == 0)
        RestrictToOwner(fd.get(), info);
    if (::fdatasync(fd.get()) != 0)
        throw FileFailure(errno);
}

}  // namespace tally
