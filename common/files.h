#pragma once
// Small file helpers of the core: where the program's own files live, and whole-file reads.

#include <limits>
#include <string>
#include <string_view>
#include <utility>

namespace tally {

// Where the program's own files live. The program's folder (the executable's) holds what ships
// with it: the logo, the upgrade program. The settings (config.ini) and the cache (dwn.txt) stay
// in that same folder while it is writable, as a program unpacked into a folder of its own
// expects; installed into a folder the user cannot write (/usr/bin), they move to the user's
// XDG folders instead. A test or tool points all three at a folder of its own.
class ProgramFolder {
  public:
    // The variables that place the user's folders: XDG_CONFIG_HOME, XDG_CACHE_HOME and HOME.
    struct UserEnvironment {
        std::string configHome;
        std::string cacheHome;
        std::string home;
        // Read from the process's environment (HOME from the password database when unset).
        static UserEnvironment OfProcess();
    };

    // One folder for everything.
    explicit ProgramFolder(std::string dir)
        : m_dir(dir), m_settingsDir(dir), m_cacheDir(std::move(dir)) {}
    ProgramFolder(std::string dir, std::string settingsDir, std::string cacheDir)
        : m_dir(std::move(dir)),
          m_settingsDir(std::move(settingsDir)),
          m_cacheDir(std::move(cacheDir)) {}

    // The folder of the running executable (no trailing "/" unless it is the root), for
    // everything.
    static ProgramFolder OfExecutable();
    // The folders of a program in programDir: all of them programDir when it is writable;
    // otherwise the settings in $XDG_CONFIG_HOME/tallyhand (~/.config/tallyhand when unset or
    // not absolute) and the cache in $XDG_CACHE_HOME/tallyhand (~/.cache/tallyhand). Creates
    // nothing.
    static ProgramFolder Choose(std::string programDir, bool programDirWritable,
                                const UserEnvironment& environment);
    // The program's folders: the executable's, chosen as Choose does with access(W_OK) and the
    // process's environment, with the user's folders made (MakeFolders).
    static ProgramFolder ForThisUser();

    const std::string& Dir() const { return m_dir; }
    const std::string& SettingsDir() const { return m_settingsDir; }
    const std::string& CacheDir() const { return m_cacheDir; }
    // The path of a file in the folder: the folder and the name joined with exactly one "/"
    // (none added when the folder already ends in one, as the root does).
    std::string File(std::string_view name) const;
    std::string SettingsFile(std::string_view name) const;
    std::string CacheFile(std::string_view name) const;

    // Makes the settings and cache folders, with any missing parents, mode 0700 (the user's
    // alone). Returns false when one is not a folder afterwards; a write into it then reports
    // its own failure, as it would in an unwritable program folder.
    bool MakeFolders() const;

  private:
    std::string m_dir;
    std::string m_settingsDir;
    std::string m_cacheDir;
};

// The name of the program's folders under the user's XDG folders.
inline constexpr const char* kUserFolderName = "tallyhand";

// The program's settings file, in the settings folder: the login window's fields, the update
// site, the universe's address.
inline constexpr const char* kConfigFileName = "config.ini";

std::string JoinPath(std::string_view dir, std::string_view name);

// The name of a file without its folders: "results.txt" of "/home/ann/results.txt".
std::string_view FileNameOf(std::string_view path);

// True when an ordinary file (not a folder, device or hidden dot-file) exists at path.
bool IsOrdinaryFile(const std::string& path);

// True when both paths name one file (the same device and inode), or, when either cannot be
// looked at, when they are the same text.
bool SameFile(const std::string& first, const std::string& second);

// The whole file as 8-bit text, unchanged; an empty file gives an empty text.
// Failures: 53 File not found when missing, 75 Path/file access error otherwise.
std::string ReadWholeFile(const std::string& path);

// Reads an open file from its current position to its end into text (appended; sizeHint is
// reserved first). Returns 0, or the errno of the read that failed; the caller closes fd.
// With maxBytes, it stops after maxBytes + 1 bytes: more than maxBytes appended means the file
// is larger, and nothing beyond that is read (a file that grows, or never ends, costs no more).
int ReadOpenFile(int fd, std::string& text, size_t sizeHint,
                 size_t maxBytes = std::numeric_limits<size_t>::max());

}  // namespace tally
