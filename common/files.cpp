/*
 * Decides where the program keeps its files, and reads files whole. ForThisUser finds the
 * executable's folder and checks whether it may write there. Choose then keeps everything in that
 * folder or moves the settings and cache under the user's XDG folders, which MakeFolders creates.
 * The path helpers split and join on '/' only. ReadWholeFile opens a file, passes the descriptor
 * to ReadOpenFile, and turns a failure into a RuntimeError.
 */
#include "common/files.h"

#include <fcntl.h>
#include <pwd.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "common/failure.h"
#include "common/unique_fd.h"

namespace tally {
namespace {

std::string ExecutableDir() {
    char buffer[4096];
    // readlink does not end its text with a NUL, so only length bytes are used. Any failure, or a
    // path without a slash, gives "."; "/usr/bin/tally" gives "/usr/bin", and "/tally" gives "/".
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

std::string Variable(const char* name) {
    const char* value = ::getenv(name);
    // An unset variable and an empty one both give an empty text.
    return value == nullptr ? std::string() : std::string(value);
}

// An XDG base folder: the variable's value when it is an absolute path (a relative one is to be
// ignored), otherwise the default under the home folder.
std::string BaseFolder(const std::string& value, const std::string& home,
                       std::string_view defaultUnderHome) {
    // With a relative XDG_CONFIG_HOME "cfg" and HOME "/home/u", the result is "/home/u/.config".
    // With no home at all it is "/.config".
    if (!value.empty() && value.front() == '/')
        return value;
    return JoinPath(home.empty() ? "/" : home, defaultUnderHome);
}

// mkdir -p with mode 0700 for every folder it makes; true when path is a folder afterwards.
bool MakeFolder(const std::string& path) {
    std::vector<std::string> missing;
    std::string at = path;
    // Walks up from path and collects each folder that does not exist, stopping at one that does.
    // A non-folder met on the way fails at once.
    while (!at.empty() && at != "/") {
        struct stat info {};
        if (::stat(at.c_str(), &info) == 0) {
            if (!S_ISDIR(info.st_mode))
                return false;
            break;
        }
        missing.push_back(at);
        const size_t slash = at.find_last_of('/');
        if (slash == std::string::npos)
            break;
        at.resize(slash);
        // Trailing slashes are dropped, so "a//b" steps to "a" and not to "a/".
        while (at.size() > 1 && at.back() == '/')
            at.pop_back();
    }
    // Walking the list backwards makes parents before children. EEXIST is accepted because the
    // folder may appear between the stat and the mkdir.
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
        if (::mkdir(it->c_str(), 0700) != 0 && errno != EEXIST)
            return false;
    }
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

ProgramFolder::UserEnvironment ProgramFolder::UserEnvironment::OfProcess() {
    UserEnvironment environment{Variable("XDG_CONFIG_HOME"), Variable("XDG_CACHE_HOME"),
                                Variable("HOME")};
    // When getpwuid_r fails or finds no entry, home stays empty and BaseFolder falls back to the
    // root.
    if (environment.home.empty()) {
        struct passwd entry {};
        struct passwd* found = nullptr;
        std::vector<char> buffer(16384);
        if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 &&
            found != nullptr && found->pw_dir != nullptr)
            environment.home = found->pw_dir;
    }
    return environment;
}

ProgramFolder ProgramFolder::OfExecutable() {
    return ProgramFolder(ExecutableDir());
}

ProgramFolder ProgramFolder::Choose(std::string programDir, bool programDirWritable,
                                    const UserEnvironment& environment) {
    if (programDirWritable)
        return ProgramFolder(std::move(programDir));
    std::string settings =
        JoinPath(BaseFolder(environment.configHome, environment.home, ".config"), kUserFolderName);
    std::string cache =
        JoinPath(BaseFolder(environment.cacheHome, environment.home, ".cache"), kUserFolderName);
    return ProgramFolder(std::move(programDir), std::move(settings), std::move(cache));
}

ProgramFolder ProgramFolder::ForThisUser() {
    std::string dir = ExecutableDir();
    // access checks the real user's permission. The result of MakeFolders is not checked here.
    const bool writable = ::access(dir.c_str(), W_OK) == 0;
    ProgramFolder folder = Choose(std::move(dir), writable, UserEnvironment::OfProcess());
    folder.MakeFolders();
    return folder;
}

std::string ProgramFolder::File(std::string_view name) const {
    return JoinPath(m_dir, name);
}

std::string ProgramFolder::SettingsFile(std::string_view name) const {
    return JoinPath(m_settingsDir, name);
}

std::string ProgramFolder::CacheFile(std::string_view name) const {
    return JoinPath(m_cacheDir, name);
}

bool ProgramFolder::MakeFolders() const {
    // The program's own folder is never made or changed: it is where the program was put.
    const bool settings = m_settingsDir == m_dir || MakeFolder(m_settingsDir);
    const bool cache = m_cacheDir == m_dir || MakeFolder(m_cacheDir);
    return settings && cache;
}

std::string JoinPath(std::string_view dir, std::string_view name) {
    std::string path(dir);
    // An empty folder yields "/name", and "/usr/bin" with "x" gives "/usr/bin/x".
    if (path.empty() || path.back() != '/')
        path += '/';
    path += name;
    return path;
}

std::string_view FileNameOf(std::string_view path) {
    const size_t slash = path.rfind('/');
    // A path ending in '/' gives an empty name.
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

bool IsOrdinaryFile(const std::string& path) {
    struct stat info {};
    // stat follows symbolic links, so a link to an ordinary file counts. Only the first character
    // of the name decides whether it is hidden.
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    const std::string_view base = FileNameOf(path);
    return base.empty() || base.front() != '.';
}

bool SameFile(const std::string& first, const std::string& second) {
    if (first == second)
        return true;  // no need to look: a reload names the running poll's own file
    struct stat one {};
    struct stat other {};
    if (::stat(first.c_str(), &one) != 0 || ::stat(second.c_str(), &other) != 0)
        return first == second;
    // Comparing device and inode makes two spellings of one file, or a link to it, equal.
    return one.st_dev == other.st_dev && one.st_ino == other.st_ino;
}

std::string ReadWholeFile(const std::string& path) {
    const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.valid()) {
        // Only ENOENT becomes 53; every other failure to open becomes 75.
        if (errno == ENOENT)
            throw RuntimeError::FileNotFound();
        throw RuntimeError::PathFileAccess();
    }
    std::string text;
    struct stat info {};
    // Only a regular file's positive size is taken as a hint. Pipes, and files that report size 0,
    // are still read to their end.
    const size_t sizeHint =
        ::fstat(fd.get(), &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0
            ? static_cast<size_t>(info.st_size)
            : 0;
    const int failure = ReadOpenFile(fd.get(), text, sizeHint);
    if (failure != 0)
        throw RuntimeError::PathFileAccess();
    return text;
}

int ReadOpenFile(int fd, std::string& text, size_t sizeHint, size_t maxBytes) {
    // The reservation is capped at maxBytes, so a wrong size cannot reserve more than will be
    // kept.
    text.reserve(text.size() + std::min(sizeHint, maxBytes));
    char buffer[1 << 16];
    size_t appended = 0;
    while (appended <= maxBytes) {
        const size_t room = maxBytes - appended;  // one byte more tells a larger file
        // With maxBytes 10 and nothing read yet, want is 11. If all 11 bytes arrive, appended
        // becomes 11 and the loop ends.
        const size_t want = room < sizeof buffer ? room + 1 : sizeof buffer;
        const ssize_t got = ::read(fd, buffer, want);
        if (got < 0) {
            // An interrupted read is retried. Any other failure returns its errno and keeps what
            // was already appended.
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (got == 0)
            return 0;
        text.append(buffer, static_cast<size_t>(got));
        appended += static_cast<size_t>(got);
    }
    return 0;
}

}  // namespace tally
