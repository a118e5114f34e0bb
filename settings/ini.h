#pragma once
// The INI file component: every settings file and the voting file are read and written here.
//
// Layout written: 8-bit text; a section is a line "[name]"; a key is a line "key=value" with
// nothing around "="; every line ends with CR LF; no blank lines. Section and key names compare
// without regard to letter case. New keys go at the end of their section; new sections at the
// end of the file, except that they are placed before a [Results] section, which grows with
// every vote and so stays last. A [Results] section that another section follows is moved to the
// end, in the one rewrite of its first write; the other sections keep their keys and order.
//
// Guarantees (the voting file holds people's votes):
// - Durable: a write is flushed and fsync'd before the call returns.
// - Atomic: a rewrite goes to a temporary file in the same folder, is fsync'd and renamed over
//   the old one; appending a new key to the file's last section appends one line instead, and a
//   failed append is cut back, so no part of a line stays behind.
// - Values holding CR or LF are encoded so they never make another line (see the encoding note
//   in ini.cpp); every other value is stored as it is, and older files read back unchanged.
// - IniFiles parses a file once and keeps it while its identity, size and times stay the same.
// - Failures are RuntimeError: 76 "Invalid path" (missing folder), 75 "Path/file access error"
//   (a folder given as the file, no permission), 61 "Disk full"; a name holding a line end, a
//   key holding "=" and a non-empty ClearSection text are 5 "Invalid procedure call or
//   argument". A missing file reads as empty; an existing file that cannot be read is 75.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "settings/durable_file.h"
#include "settings/ini_document.h"

namespace tally {

inline constexpr std::string_view kIniNotFound = "[NOT FOUND]";

// The raw text of a section's lines (after its first header, up to the next header, as the
// file holds them), and the line number in the file of its first line (counting from 1).
struct IniSectionText {
    std::string_view text;
    long long firstLine = 1;
};

// A section's name and its keys, in order.
using IniSectionKeys = std::pair<std::string, std::vector<std::pair<std::string, std::string>>>;

// The component: reads and writes settings files, keeping each file it parsed while the file
// stays the same (identity, size and times), so that reading many keys of a large file parses
// it once and an append to a file's last section does not read it again. One owner uses it at a
// time; this process's own writes keep the parsed copies current.
class IniFiles {
  public:
    IniFiles() = default;
    IniFiles(const IniFiles&) = delete;
    IniFiles& operator=(const IniFiles&) = delete;

    // The key's value; "[NOT FOUND]" when the key, its section or the file is missing (for the
    // callers whose behaviour is tied to that text).
    std::string Read(std::string_view section, std::string_view key, const std::string& file);
    // The key's value; empty when the key, its section or the file is missing.
    std::optional<std::string> Find(std::string_view section, std::string_view key,
                                    const std::string& file);

    // Creates file, section and key as needed; replaces the value of an existing key.
    void Write(std::string_view value, std::string_view section, std::string_view key,
               const std::string& file);

    // Several keys of one section, each written as Write writes it, in order, all in one
    // durable write: the file holds either all of them or none.
    // With FileAccess::OwnerOnly the file is created, or left after the write, with mode 0600
    // (see durable_file.h).
    void WriteKeys(std::string_view section,
                   const std::vector<std::pair<std::string, std::string>>& keys,
                   const std::string& file, FileAccess access = FileAccess::Default);

    // With an empty text: leaves the section without any key (the header stays).
    void ClearSection(std::string_view text, std::string_view section, const std::string& file);

    // Empty when the section is missing or holds no keys; otherwise its key lines as the file
    // stores them (values not decoded), each ended by CR LF.
    std::string ReadSection(std::string_view section, const std::string& file);

    // Replaces all keys of a section with the given ones, in order, in one atomic write.
    void ReplaceSection(std::string_view section,
                        const std::vector<std::pair<std::string, std::string>>& keys,
                        const std::string& file);
    // The same for several sections, one after the other, all in one atomic write: the file
    // holds either all of them or none.
    void ReplaceSections(const std::vector<IniSectionKeys>& sections, const std::string& file);

    // Hands a section's text to use, or nullopt when the file or the section is missing. The
    // text is valid only during the call. Readers that take a section straight from the file's
    // text use this, so a large file is read and scanned for sections once.
    void WithSectionText(std::string_view section, const std::string& file,
                         const std::function<void(std::optional<IniSectionText>)>& use);

    // Takes text as the content of file in the state identity, as if it had read it there: a
    // reader that read the file itself (to know where it stopped) has it parsed once. Reads go
    // on checking the file's identity, so a file changed since is read afresh.
    void Adopt(const std::string& file, const FileIdentity& identity, std::string text);

    // Forgets every parsed file (the next read parses again).
    void Forget();

    // Told, with the file and the failure, when a rewrite put the new file in place but its
    // folder could not be flushed to disk: the write counts as done (see ReplaceAtomically).
    using FolderNotSyncedHandler =
        std::function<void(const std::string& file, const RuntimeError&)>;
    void SetFolderNotSyncedHandler(FolderNotSyncedHandler handler) {
        m_folderNotSynced = std::move(handler);
    }

  private:
    struct CacheEntry {
        FileIdentity identity;
        std::shared_ptr<IniDocument> document;
    };
    struct Loaded {
        bool exists = false;
        FileIdentity identity;
        std::shared_ptr<IniDocument> document;
    };

    // The parsed file, from the cache while the file is unchanged.
    Loaded Load(const std::string& file);
    void Remember(const std::string& file, const FileIdentity& identity, std::string text);
    // Puts a planned change on disk and keeps the cache in step with it. False when an append
    // found the file changed by someone else since it was parsed (nothing written).
    bool Apply(const std::string& file, const Loaded& loaded, IniDocument::Change change,
               FileAccess access);
    // Reads the file, plans the change on it and writes it; again from the start when another
    // program changed the file between the reading and the writing.
    template <typename Plan>
    void Update(const std::string& file, FileAccess access, Plan plan);

    // A rewrite through ReplaceAtomically that tells m_folderNotSynced of a folder not flushed.
    FileIdentity Replace(const std::string& file, std::string_view text, FileAccess access);

    std::map<std::string, CacheEntry> m_cache;
    FolderNotSyncedHandler m_folderNotSynced;
};

// The stored form of a value and back (see ini.cpp).
std::string EncodeIniValue(std::string_view value);
std::string DecodeIniValue(std::string_view stored);

}  // namespace tally
