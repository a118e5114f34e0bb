#pragma once
// Durable, all-or-nothing file writes for the INI component, and the mapping of the operating
// system's failures to the program's numbered failures.

#include <sys/stat.h>
#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>

#include "common/failure.h"

namespace tally {

// What identifies one state of a file: the same file (device, inode), the same size and the same
// modification and change times. A cached parse is trusted only while all of them match.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    long long modifiedSec = 0;
    long modifiedNsec = 0;
    long long changedSec = 0;
    long changedNsec = 0;

    bool operator==(const FileIdentity&) const = default;
};

FileIdentity IdentityOf(const struct stat& info);

// Who may read a file the component writes. Default: a new file gets the usual mode (0666 less
// the umask) and a rewritten one keeps its mode. OwnerOnly: the file is created, rewritten and
// appended to as mode 0600, for files that may hold a secret (config.ini).
enum class FileAccess { Default, OwnerOnly };
inline constexpr mode_t kOwnerOnlyMode = 0600;

// The failure for an errno of a file operation:
// missing folder, bad name          -> 76 "Invalid path"
// full disk, quota, file size limit -> 61 "Disk full"
// anything else (a folder given as the file, no permission, read-only, I/O) -> 75
RuntimeError FileFailure(int err);

// Appends data to an existing file and fdatasyncs it, provided the file is still the one the
// caller parsed (`expected`); otherwise writes nothing and returns nullopt, so the caller can
// read the file again. On any failure the file is cut back to its former length, so it never
// keeps a part of data, and the failure is thrown.
// With OwnerOnly the file's mode becomes 0600 first, where this process may change it.
std::optional<FileIdentity> AppendDurably(const std::string& path, std::string_view data,
                                          const FileIdentity& expected,
                                          FileAccess access = FileAccess::Default);

// Replaces the whole file (or creates it): the data goes to a temporary file in the same folder,
// which is fsync'd and renamed over the old one, and the folder is fsync'd. At every instant the
// path holds either the complete old text or the complete new one. A symbolic link is followed,
// so the file it points to is replaced and the link stays. The temporary file is marked in use
// (a lock) while it is written, for RemoveLeftoverTemporaries.
// Once the new file is in place under path the write is done, and nothing after the rename
// throws: when the folder cannot be flushed, the errno goes to *folderNotSynced (when given)
// and the new text may, at worst, be lost to a crash of the machine before the system writes the
// folder out; an identity that cannot be taken is returned empty, which matches no file.
FileIdentity ReplaceAtomically(const std::string& path, std::string_view data,
                               FileAccess access = FileAccess::Default,
                               int* folderNotSynced = nullptr);

// Removes the temporary files that rewrites of path left behind when they were killed:
// ".NAME.XXXXXX" beside the file a rewrite replaces (NAME the file's name, six letters or
// digits), and only regular files that no running rewrite holds open. Nothing else is touched;
// a leftover that cannot be removed stays, without a word.
void RemoveLeftoverTemporaries(const std::string& path);

// Flushes an existing file to disk (for a write that found its value already in place).
// With OwnerOnly its mode becomes 0600 as well, where this process may change it.
void SyncExisting(const std::string& path, FileAccess access = FileAccess::Default);

}  // namespace tally
