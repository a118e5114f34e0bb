#pragma once
// Small file helpers of the core: where the program's own files live, and whole-file reads.

#include <string>
#include <string_view>
#include <utility>

namespace tally {

// The folder that holds the program's own files (config.ini, dwn.txt, upgrade.exe, ...):
// the folder of the running executable, or another one a test or tool points it at.
class ProgramFolder {
  public:
    explicit ProgramFolder(std::string dir) : m_dir(std::move(dir)) {}
    // The folder of the running executable (no trailing "/" unless it is the root).
    static ProgramFolder OfExecutable();

    const std::string& Dir() const { return m_dir; }
    // The path of a file in the folder: the folder and the name joined with exactly one "/"
    // (none added when the folder already ends in one, as the root does).
    std::string File(std::string_view name) const;

  private:
    std::string m_dir;
};

// The program's settings file, in the program's folder: the login window's fields, the update
// site, the universe's address.
inline constexpr const char* kConfigFileName = "config.ini";

std::string JoinPath(std::string_view dir, std::string_view name);

// The name of a file without its folders: "results.txt" of "/home/ann/results.txt".
std::string_view FileNameOf(std::string_view path);

// True when an ordinary file (not a folder, device or hidden dot-file) exists at path.
bool IsOrdinaryFile(const std::string& path);

// The whole file as 8-bit text, unchanged; an empty file gives an empty text.
// Failures: 53 File not found when missing, 75 Path/file access error otherwise.
std::string ReadWholeFile(const std::string& path);

// Reads an open file from its current position to its end into text (appended; sizeHint is
// reserved first). Returns 0, or the errno of the read that failed; the caller closes fd.
int ReadOpenFile(int fd, std::string& text, size_t sizeHint);

}  // namespace tally
