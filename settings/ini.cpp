#include "settings/ini.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <memory>

#include "common/failure.h"
#include "common/files.h"
#include "common/unique_fd.h"
#include "settings/durable_file.h"
#include "settings/ini_document.h"

namespace tally {

// Encoding of values
// ------------------
// A line of the file holds one key, so a value may never hold a line end. A value that holds CR
// or LF is stored as the marker "\*" followed by the value with three escapes:
//     "\\" for a backslash, "\r" for CR, "\n" for LF.
// A value that begins with the marker itself is encoded the same way, so every value comes back
// exactly as it was written. Every other value is stored as it is, with no escape at all: plain
// values, key lines of the [Results] section ("812=2") and the values of files written before
// this encoding existed ("FileName=c:\results.txt") read back unchanged. Only an old value that
// began with the two characters "\*" would read differently; no path can begin so, since "*" is
// no character of a file name. On reading, an unknown escape keeps its backslash.
namespace {

constexpr std::string_view kEncodedMarker = "\\*";
constexpr size_t kCachedFiles = 8;

// How often a write reads the file again when another program changed it meanwhile.
constexpr int kWriteAttempts = 3;

bool HoldsLineEnd(std::string_view text) {
    return text.find_first_of("\r\n") != std::string_view::npos;
}

void CheckSection(std::string_view section) {
    if (section.empty() || HoldsLineEnd(section) || section.find(']') != std::string_view::npos)
        throw RuntimeError::InvalidArgument();
}

void CheckKey(std::string_view key) {
    if (key.empty() || HoldsLineEnd(key) || key.find('=') != std::string_view::npos ||
        key.front() == '[')
        throw RuntimeError::InvalidArgument();
}

// The text after a planned change.
void ApplyToText(std::string& text, const IniDocument::Change& change) {
    if (change.kind == IniDocument::Change::Kind::Append)
        text += change.text;
    else if (change.kind == IniDocument::Change::Kind::Rewrite)
        text = change.text;
}

// Several planned changes as one: an append when they only add lines at the end, else one
// rewrite.
IniDocument::Change WholeChange(const std::string& before, std::string after) {
    IniDocument::Change whole;
    if (after == before)
        return whole;
    if (after.size() > before.size() && after.compare(0, before.size(), before) == 0) {
        whole.kind = IniDocument::Change::Kind::Append;
        whole.text = after.substr(before.size());
    } else {
        whole.kind = IniDocument::Change::Kind::Rewrite;
        whole.text = std::move(after);
    }
    return whole;
}

std::string KeyLine(std::string_view key, std::string_view value) {
    std::string line(key);
    line += '=';
    line += EncodeIniValue(value);
    return line;
}

}  // namespace

IniFiles::Loaded IniFiles::Load(const std::string& file) {
    auto& cache = m_cache;
    struct stat info {};
    if (file.empty() || ::stat(file.c_str(), &info) != 0) {
        int err = file.empty() ? ENOENT : errno;
        cache.erase(file);
        if (err == ENOENT || err == ENOTDIR)
            return {false, {}, std::make_shared<IniDocument>()};
        throw FileFailure(err);
    }
    if (S_ISDIR(info.st_mode))
        throw FileFailure(EISDIR);
    if (!S_ISREG(info.st_mode))
        throw FileFailure(EACCES);
    auto found = cache.find(file);
    if (found != cache.end() && found->second.identity == IdentityOf(info))
        return {true, found->second.identity, found->second.document};

    const UniqueFd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.valid())
        throw FileFailure(errno);
    struct stat opened {};
    std::string text;
    const int failure = ::fstat(fd.get(), &opened) != 0
                            ? errno
                            : ReadOpenFile(fd.get(), text, static_cast<size_t>(opened.st_size));
    if (failure != 0)
        throw FileFailure(failure);
    if (cache.size() >= kCachedFiles && found == cache.end())
        cache.clear();
    auto document = std::make_shared<IniDocument>(std::move(text));
    // The identity taken before reading: a change made while reading shows at the next check.
    cache[file] = CacheEntry{IdentityOf(opened), document};
    return {true, IdentityOf(opened), document};
}

void IniFiles::Remember(const std::string& file, const FileIdentity& identity, std::string text) {
    m_cache[file] = CacheEntry{identity, std::make_shared<IniDocument>(std::move(text))};
}

FileIdentity IniFiles::Replace(const std::string& file, std::string_view text, FileAccess access) {
    int folderNotSynced = 0;
    FileIdentity identity = ReplaceAtomically(file, text, access, &folderNotSynced);
    if (folderNotSynced != 0 && m_folderNotSynced)
        m_folderNotSynced(file, FileFailure(folderNotSynced));
    return identity;
}

bool IniFiles::Apply(const std::string& file, const Loaded& loaded, IniDocument::Change change,
                     FileAccess access) {
    using Kind = IniDocument::Change::Kind;
    switch (change.kind) {
        case Kind::None:
            if (loaded.exists)
                SyncExisting(file, access);
            return true;
        case Kind::Append: {
            if (!loaded.exists) {
                std::string text = loaded.document->Text() + change.text;
                FileIdentity identity = Replace(file, text, access);
                Remember(file, identity, std::move(text));
                return true;
            }
            std::optional<FileIdentity> identity =
                AppendDurably(file, change.text, loaded.identity, access);
            if (!identity) {
                m_cache.erase(file);
                return false;
            }
            CacheEntry& entry = m_cache[file];
            if (entry.document == loaded.document && loaded.document.use_count() <= 2) {
                entry.document->ApplyAppend(change.text);
                entry.identity = *identity;
            } else {
                // Someone still reads the old text: leave it alone and parse a new one.
                Remember(file, *identity, loaded.document->Text() + change.text);
            }
            return true;
        }
        case Kind::Rewrite: {
            FileIdentity identity = Replace(file, change.text, access);
            CacheEntry& entry = m_cache[file];
            if (change.keepsLayout && loaded.exists && entry.document == loaded.document &&
                loaded.document.use_count() <= 2) {
                entry.document->ApplyKeepingLayout(std::move(change.text));
                entry.identity = identity;
            } else {
                Remember(file, identity, std::move(change.text));
            }
            return true;
        }
    }
    return true;
}

template <typename Plan>
void IniFiles::Update(const std::string& file, FileAccess access, Plan plan) {
    for (int attempt = 0; attempt < kWriteAttempts; ++attempt) {
        Loaded loaded = Load(file);
        if (Apply(file, loaded, plan(*loaded.document), access))
            return;
    }
    throw RuntimeError::PathFileAccess();
}

std::string EncodeIniValue(std::string_view value) {
    if (!HoldsLineEnd(value) && value.substr(0, kEncodedMarker.size()) != kEncodedMarker)
        return std::string(value);
    std::string stored(kEncodedMarker);
    for (char c : value) {
        switch (c) {
            case '\\':
                stored += "\\\\";
                break;
            case '\r':
                stored += "\\r";
                break;
            case '\n':
                stored += "\\n";
                break;
            default:
                stored += c;
        }
    }
    return stored;
}

std::string DecodeIniValue(std::string_view stored) {
    if (stored.substr(0, kEncodedMarker.size()) != kEncodedMarker)
        return std::string(stored);
    std::string value;
    for (size_t i = kEncodedMarker.size(); i < stored.size(); ++i) {
        char c = stored[i];
        if (c != '\\' || i + 1 == stored.size()) {
            value += c;
            continue;
        }
        char next = stored[i + 1];
        if (next == '\\') {
            value += '\\';
        } else if (next == 'r') {
            value += '\r';
        } else if (next == 'n') {
            value += '\n';
        } else {
            value += c;
            continue;
        }
        ++i;
    }
    return value;
}

std::string IniFiles::Read(std::string_view section, std::string_view key,
                           const std::string& file) {
    return Find(section, key, file).value_or(std::string(kIniNotFound));
}

std::optional<std::string> IniFiles::Find(std::string_view section, std::string_view key,
                                          const std::string& file) {
    Loaded loaded = Load(file);
    auto stored = loaded.document->StoredValue(section, key);
    if (!stored)
        return std::nullopt;
    return DecodeIniValue(*stored);
}

void IniFiles::Write(std::string_view value, std::string_view section, std::string_view key,
                     const std::string& file) {
    CheckSection(section);
    CheckKey(key);
    const std::string line = KeyLine(key, value);
    Update(file, FileAccess::Default,
           [&](const IniDocument& document) { return document.PlanWrite(section, key, line); });
}

void IniFiles::WriteKeys(std::string_view section,
                         const std::vector<std::pair<std::string, std::string>>& keys,
                         const std::string& file, FileAccess access) {
    CheckSection(section);
    std::vector<std::pair<std::string_view, std::string>> lines;
    lines.reserve(keys.size());
    for (const auto& [key, value] : keys) {
        CheckKey(key);
        lines.emplace_back(key, KeyLine(key, value));
    }
    Update(file, access, [&](const IniDocument& document) {
        // The common case first, planned against the parsed document in one pass: keys of an
        // existing section (new keys of the file's last section, the votes of one turn, are one
        // append).
        if (std::optional<IniDocument::Change> all = document.PlanWriteAll(section, lines))
            return *all;
        // Otherwise each key planned against the text the keys before it leave, then the whole
        // change as one.
        std::string text = document.Text();
        for (const auto& [key, line] : lines)
            ApplyToText(text, IniDocument(text).PlanWrite(section, key, line));
        return WholeChange(document.Text(), std::move(text));
    });
}

void IniFiles::ClearSection(std::string_view text, std::string_view section,
                            const std::string& file) {
    // The text only ever comes empty; anything else would have to become lines of the file.
    if (!text.empty())
        throw RuntimeError::InvalidArgument();
    CheckSection(section);
    Update(file, FileAccess::Default,
           [&](const IniDocument& document) { return document.PlanClear(section); });
}

std::string IniFiles::ReadSection(std::string_view section, const std::string& file) {
    Loaded loaded = Load(file);
    auto body = loaded.document->SectionBody(section);
    if (!body)
        return {};
    // Its key lines, each ended by CR LF; stray lines without "=" are no keys.
    std::string keys;
    size_t pos = 0;
    while (pos < body->size()) {
        std::string_view line = IniNextLine(*body, pos);
        if (line.find('=') == std::string_view::npos)
            continue;
        keys.append(line).append(kIniLineEnd);
    }
    return keys;
}

void IniFiles::ReplaceSection(std::string_view section,
                              const std::vector<std::pair<std::string, std::string>>& keys,
                              const std::string& file) {
    ReplaceSections({{std::string(section), keys}}, file);
}

void IniFiles::ReplaceSections(const std::vector<IniSectionKeys>& sections,
                               const std::string& file) {
    std::vector<std::vector<std::string>> lines(sections.size());
    for (size_t i = 0; i < sections.size(); ++i) {
        CheckSection(sections[i].first);
        for (const auto& [key, value] : sections[i].second) {
            CheckKey(key);
            lines[i].push_back(KeyLine(key, value));
        }
    }
    Update(file, FileAccess::Default, [&](const IniDocument& document) {
        if (sections.size() == 1)
            return document.PlanReplace(sections[0].first, lines[0]);
        std::string text = document.Text();
        for (size_t i = 0; i < sections.size(); ++i)
            ApplyToText(text, IniDocument(text).PlanReplace(sections[i].first, lines[i]));
        return WholeChange(document.Text(), std::move(text));
    });
}

void IniFiles::WithSectionText(std::string_view section, const std::string& file,
                               const std::function<void(std::optional<IniSectionText>)>& use) {
    Loaded loaded = Load(file);
    // Holding the document keeps its text alive even if use writes to the same file (a write
    // then parses a fresh copy instead of changing this one).
    const std::optional<std::string_view> body =
        loaded.exists ? loaded.document->SectionBody(section) : std::nullopt;
    if (!body) {
        use(std::nullopt);
        return;
    }
    const std::string_view whole = loaded.document->Text();
    const size_t offset = static_cast<size_t>(body->data() - whole.data());
    use(IniSectionText{*body, static_cast<long long>(IniLineEnds(whole.substr(0, offset))) + 1});
}

void IniFiles::Adopt(const std::string& file, const FileIdentity& identity, std::string text) {
    Remember(file, identity, std::move(text));
}

void IniFiles::Forget() {
    m_cache.clear();
}

}  // namespace tally
