#pragma once
// The INI file component: every settings file and the voting file are read and written here.
//
// Layout written: 8-bit text; a section is a line "[name]"; a key is a line "key=value" with
// nothing around "="; every line ends with CR LF; no blank lines. Section and key names compare
// without regard to letter case. New sections are appended at the end of the file, new keys at
// the end of their section.
//
// Guarantees (the voting file holds people's votes):
// - Durable: a write is flushed and fsync'd before the call returns.
// - Atomic: a rewrite goes to a temporary file in the same folder, is fsync'd and renamed over
//   the old one; appending a new key to the file's last section appends one line instead.
// - Values holding CR, LF or a backslash are encoded so they never make another line (see the
//   encoding note in ini.cpp); older files without the encoding read back unchanged.
// - Failures are RuntimeError: 76 "Invalid path" (missing folder), 75 "Path/file access error"
//   (a folder given as the file, no permission), 61 "Disk full".

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tally {

inline constexpr std::string_view kIniNotFound = "[NOT FOUND]";

// The key's value; "[NOT FOUND]" when the key, its section or the file is missing.
std::string IniRead(std::string_view section, std::string_view key, const std::string& file);

// Creates file, section and key as needed; replaces the value of an existing key.
void IniWrite(std::string_view value, std::string_view section, std::string_view key,
              const std::string& file);

// With an empty text: leaves the section without any key (the header stays).
void IniClearSection(std::string_view text, std::string_view section, const std::string& file);

// Empty when the section is missing or holds no keys; its key lines otherwise.
std::string IniReadSection(std::string_view section, const std::string& file);

// Replaces all keys of a section with the given ones, in order, in one atomic write.
void IniReplaceSection(std::string_view section,
                       const std::vector<std::pair<std::string, std::string>>& keys,
                       const std::string& file);

}  // namespace tally
