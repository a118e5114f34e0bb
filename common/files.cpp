#include "common/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "common/failure.h"

namespace tally {
namespace {

std::string ExecutableDir() {
    char buffer[4096];
    ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (length <= 0)
        return ".";
    std::string path(buffer, static_cast<size_t>(length));
    size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

}  // namespace

ProgramFolder ProgramFolder::OfExecutable() {
    return ProgramFolder(ExecutableDir());
}

std::string ProgramFolder::File(std::string_view name) const {
    return JoinPath(m_dir, name);
}

std::string JoinPath(std::string_view dir, std::string_view name) {
    std::string path(dir);
    if (path.empty() || path.back() != '/')
        path += '/';
    path += name;
    return path;
}

std::string_view FileNameOf(std::string_view path) {
    const size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

bool IsOrdinaryFile(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    size_t slash = path.rfind('/');
    std::string_view base = slash == std::string::npos ? std::string_view(path)
                                                       : std::string_view(path).substr(slash + 1);
    return base.empty() || base.front() != '.';
}

std::string ReadWholeFile(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT)
            throw RuntimeError::FileNotFound();
        throw RuntimeError::PathFileAccess();
    }
    std::string text;
    struct stat info {};
    const size_t sizeHint = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0
                                ? static_cast<size_t>(info.st_size)
                                : 0;
    const int failure = ReadOpenFile(fd, text, sizeHint);
    ::close(fd);
    if (failure != 0)
        throw RuntimeError::PathFileAccess();
    return text;
}

int ReadOpenFile(int fd, std::string& text, size_t sizeHint) {
    text.reserve(text.size() + sizeHint);
    char buffer[1 << 16];
    for (;;) {
        ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (got == 0)
            return 0;
        text.append(buffer, static_cast<size_t>(got));
    }
}

}  // namespace tally
