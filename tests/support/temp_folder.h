#pragma once
// The tests' one temporary-folder helper and their file helpers. Every test gets a folder
// of its own: CTest runs tests as separate processes at the same time, and a shared folder would
// be removed under a neighbour's feet.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace tally {

// A fresh folder under the test's temporary directory, removed with the object.
class ScratchFolder {
  public:
    ScratchFolder() {
        std::string pattern = testing::TempDir() + "tally_XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr)
            ADD_FAILURE() << "no temporary folder could be made";
        m_dir = pattern;
    }
    ~ScratchFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(m_dir, ignored);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::string& Dir() const { return m_dir; }
    std::string Path(const std::string& name) const { return m_dir + "/" + name; }

  private:
    std::string m_dir;
};

inline void WriteRaw(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// Adds bytes at the end of the file, as the bot adds a vote line.
inline void AppendRaw(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::app);
    out << bytes;
    ASSERT_TRUE(out.good()) << "could not append to " << path;
}

// Writes a new file beside the old one and renames it over, as every rewrite of the program does.
inline void ReplaceByRename(const std::string& path, const std::string& bytes) {
    const std::string fresh = path + ".new";
    WriteRaw(fresh, bytes);
    ASSERT_EQ(std::rename(fresh.c_str(), path.c_str()), 0) << path;
}

inline std::string ReadRaw(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline ino_t Inode(const std::string& path) {
    struct stat info {};
    ::stat(path.c_str(), &info);
    return info.st_ino;
}

// The file's bytes; nothing when there is no ordinary file at path.
inline std::optional<std::string> ReadIfFile(const std::string& path) {
    if (!std::filesystem::is_regular_file(path))
        return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Lines, each ended by CR LF, as the INI files hold them.
inline std::string CrLfLines(std::initializer_list<std::string> lines) {
    std::string text;
    for (const std::string& line : lines)
        text += line + "\r\n";
    return text;
}

// The lines of a text written with CR LF ends, one string per line.
inline std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find("\r\n", start);
        if (end == std::string::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

// The key lines of one section as they stand in an INI text (header excluded, CR LF removed).
inline std::vector<std::string> SectionLines(const std::string& text, const std::string& name) {
    std::vector<std::string> lines;
    bool inside = false;
    for (const std::string& line : Lines(text)) {
        if (!line.empty() && line.front() == '[')
            inside = line == "[" + name + "]";
        else if (inside)
            lines.push_back(line);
    }
    return lines;
}

// Files may grow to at most `bytes` while it lives; writes past that fail with EFBIG (the
// signal that would otherwise end the process is ignored meanwhile). Works for root too.
class FileSizeLimit {
  public:
    explicit FileSizeLimit(rlim_t bytes) {
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &m_old);
        rlimit limit = m_old;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldHandler);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

  private:
    rlimit m_old{};
    void (*m_oldHandler)(int) = SIG_DFL;
};

// Names in a folder, to show that no temporary file was left behind.
inline size_t EntryCount(const std::string& dir) {
    size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir))
        ++count;
    return count;
}

// A fixture with a folder of its own.
class TempFolder : public testing::Test {
  protected:
    std::string Path(const std::string& name) const { return m_scratch.Path(name); }
    size_t EntryCount() const { return tally::EntryCount(m_dir); }

    ScratchFolder m_scratch;
    std::string m_dir = m_scratch.Dir();
};

}  // namespace tally
