#pragma once
// Small file helpers of the core: where the program's own files live, and whole-file reads.

#include <string>
#include <string_view>

namespace tally {

// The folder of the running executable (no trailing "/" unless it is the root).
std::string ProgramDir();
// Tests and tools may point the program folder elsewhere; an empty text restores the default.
void SetProgramDirForTesting(std::string dir);

// The program's settings file, in the program's folder: the login window's fields, the update
// site, the universe's address.
inline constexpr const char* kConfigFileName = "config.ini";

// The path of a file in the program's folder: the folder and the name joined with exactly one
// "/" (none added when the folder already ends in one, as the root does).
std::string ProgramDirFile(std::string_view name);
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
