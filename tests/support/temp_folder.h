#pragma once
// The tests' one temporary-folder helper and their whole-file helpers. Every test gets a folder
// of its own: CTest runs tests as separate processes at the same time, and a shared folder would
// be removed under a neighbour's feet.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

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

inline std::string ReadRaw(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline ino_t Inode(const std::string& path) {
    struct stat info {};
    ::stat(path.c_str(), &info);
    return info.st_ino;
}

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
