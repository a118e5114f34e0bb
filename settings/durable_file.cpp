#include "settings/durable_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "common/files.h"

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

// Closes a descriptor on every way out of a scope.
class FdGuard {
  public:
    explicit FdGuard(int fd) : m_fd(fd) {}
    ~FdGuard() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    FdGuard(const FdGuard&) = delete;
    FdGuard& operator=(const FdGuard&) = delete;
    int get() const { return m_fd; }

  private:
    int m_fd;
};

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
                                          const FileIdentity& expected) {
    FdGuard fd(::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC));
    if (fd.get() < 0)
        throw FileFailure(errno);
    struct stat before {};
    if (::fstat(fd.get(), &before) != 0)
        throw FileFailure(errno);
    if (!S_ISREG(before.st_mode))
        throw FileFailure(EISDIR);
    if (!(IdentityOf(before) == expected))
        return std::nullopt;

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

FileIdentity ReplaceAtomically(const std::string& path, std::string_view data) {
    if (path.empty())
        throw FileFailure(ENOENT);
    const std::string target = WriteTarget(path);
    size_t slash = target.rfind('/');
    std::string dir(".");
    std::string base(target);
    if (slash != std::string::npos) {
        dir = target.substr(0, slash == 0 ? 1 : slash);
        base = target.substr(slash + 1);
    }
    if (base.empty())
        throw FileFailure(EISDIR);

    struct stat old {};
    bool exists = ::stat(target.c_str(), &old) == 0;
    if (exists && S_ISDIR(old.st_mode))
        throw FileFailure(EISDIR);
    if (exists && !S_ISREG(old.st_mode))
        throw FileFailure(EACCES);

    std::string temp = JoinPath(dir, "." + base + ".XXXXXX");
    FdGuard fd(::mkostemp(temp.data(), O_CLOEXEC));
    if (fd.get() < 0)
        throw FileFailure(errno);

    int err = WriteAll(fd.get(), data);
    if (err == 0 && ::fchmod(fd.get(), exists ? (old.st_mode & 07777) : NewFileMode()) != 0)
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
    // The rename is durable once the folder is flushed.
    FdGuard dirFd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dirFd.get() < 0 || ::fsync(dirFd.get()) != 0)
        throw FileFailure(errno);
    struct stat after {};
    if (::fstat(fd.get(), &after) != 0)
        throw FileFailure(errno);
    return IdentityOf(after);
}

void SyncExisting(const std::string& path) {
    FdGuard fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0)
        throw FileFailure(errno);
    if (::fdatasync(fd.get()) != 0)
        throw FileFailure(errno);
}

}  // namespace tally
