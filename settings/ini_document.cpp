#include "settings/ini_document.h"

#include <algorithm>
#include <cstring>

#include "common/text.h"

namespace tally {
namespace {

// Sections smaller than this are scanned line by line; larger ones get a key index.
constexpr size_t kIndexThreshold = 4096;

bool IsLineEnd(char c) {
    return c == '\r' || c == '\n';
}

// The key of a key line that begins at pos: its characters up to the first "=".
std::string_view KeyAt(std::string_view text, size_t pos) {
    size_t cursor = pos;
    std::string_view line = IniNextLine(text, cursor);
    return line.substr(0, line.find('='));
}

}  // namespace

bool IniNamesEqual(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (AsciiLower(a[i]) != AsciiLower(b[i]))
            return false;
    return true;
}

std::string_view IniNextLine(std::string_view text, size_t& pos) {
    size_t begin = pos;
    size_t end = begin;
    while (end < text.size() && !IsLineEnd(text[end]))
        ++end;
    pos = end;
    if (pos < text.size() && text[pos] == '\r')
        ++pos;
    if (pos < text.size() && text[pos] == '\n' && (pos == end || text[pos - 1] == '\r'))
        ++pos;
    return text.substr(begin, end - begin);
}

size_t IniLineEnds(std::string_view text) {
    size_t ends = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' || (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n')))
            ++ends;
    }
    return ends;
}

std::optional<std::string_view> IniHeaderName(std::string_view line) {
    if (line.empty() || line.front() != '[')
        return std::nullopt;
    size_t close = line.find(']');
    if (close == std::string_view::npos)
        return std::nullopt;
    return line.substr(1, close - 1);
}

// Open-addressing table from a key (letter case ignored) to the beginning of its first line. It
// holds offsets only: the keys stay in the document's text, so a section of a million keys
// costs a few bytes per key.
class IniDocument::KeyIndex {
  public:
    void Build(std::string_view text, size_t body, size_t end) {
        size_t lines = 0;
        for (size_t i = body; i < end; ++i)
            if (text[i] == '\n')
                ++lines;
        Reserve(text, lines + 1);
        AddLines(text, body, end);
    }

    // Takes in the key lines from pos up to end.
    void AddLines(std::string_view text, size_t pos, size_t end) {
        const std::string_view range = text.substr(0, end);
        while (pos < end) {
            size_t begin = pos;
            std::string_view line = IniNextLine(range, pos);
            size_t equals = line.find('=');
            if (equals != std::string_view::npos)
                Add(text, begin, line.substr(0, equals));
        }
    }

    size_t Find(std::string_view text, std::string_view key) const {
        if (m_slots.empty())
            return std::string_view::npos;
        size_t mask = m_slots.size() - 1;
        for (size_t i = Hash(key) & mask;; i = (i + 1) & mask) {
            uint64_t slot = m_slots[i];
            if (slot == 0)
                return std::string_view::npos;
            if (IniNamesEqual(KeyAt(text, slot - 1), key))
                return slot - 1;
        }
    }

    // Records the line at lineStart unless its key is already known (the first line wins).
    void Add(std::string_view text, size_t lineStart, std::string_view key) {
        if ((m_count + 1) * 2 > m_slots.size())
            Reserve(text, (m_count + 1) * 2);
        size_t mask = m_slots.size() - 1;
        for (size_t i = Hash(key) & mask;; i = (i + 1) & mask) {
            uint64_t slot = m_slots[i];
            if (slot == 0) {
                m_slots[i] = lineStart + 1;
                ++m_count;
                return;
            }
            if (IniNamesEqual(KeyAt(text, slot - 1), key))
                return;
        }
    }

  private:
    static uint64_t Hash(std::string_view key) {
        uint64_t hash = 1469598103934665603ULL;  // FNV-1a
        for (char c : key) {
            hash ^= static_cast<unsigned char>(AsciiLower(c));
            hash *= 1099511628211ULL;
        }
        return hash ^ (hash >> 29);
    }

    void Reserve(std::string_view text, size_t keys) {
        size_t capacity = 16;
        while (capacity < keys * 2)
            capacity *= 2;
        if (capacity <= m_slots.size())
            return;
        std::vector<uint64_t> old = std::move(m_slots);
        m_slots.assign(capacity, 0);
        size_t mask = capacity - 1;
        for (uint64_t slot : old) {
            if (slot == 0)
                continue;
            size_t i = Hash(KeyAt(text, slot - 1)) & mask;
            while (m_slots[i] != 0)
                i = (i + 1) & mask;
            m_slots[i] = slot;
        }
    }

    std::vector<uint64_t> m_slots;  // line beginning + 1; 0 is a free slot
    size_t m_count = 0;
};

IniDocument::IniDocument() = default;
IniDocument::~IniDocument() = default;
IniDocument::IniDocument(IniDocument&&) noexcept = default;
IniDocument& IniDocument::operator=(IniDocument&&) noexcept = default;

IniDocument::IniDocument(std::string text) : m_text(std::move(text)) {
    ParseFrom(0);
}

// Finds the header lines from `from` on. Only a "[" at the beginning of a line can open one, so
// the search jumps from "[" to "[" and never looks at the lines of a large section one by one.
void IniDocument::ParseFrom(size_t from) {
    const size_t size = m_text.size();
    size_t pos = from;
    while (pos < size) {
        const void* hit = std::memchr(m_text.data() + pos, '[', size - pos);
        if (hit == nullptr)
            break;
        size_t at = static_cast<size_t>(static_cast<const char*>(hit) - m_text.data());
        if (at != 0 && !IsLineEnd(m_text[at - 1])) {
            pos = at + 1;
            continue;
        }
        size_t next = at;
        std::string_view line = IniNextLine(m_text, next);
        if (auto name = IniHeaderName(line)) {
            if (!m_sections.empty())
                m_sections.back().end = at;
            m_sections.push_back(Section{std::string(*name), at, at + line.size(), next, size});
            m_indexes.emplace_back();
        }
        pos = next;
    }
    if (!m_sections.empty())
        m_sections.back().end = size;
}

const IniDocument::Section* IniDocument::FindSection(std::string_view name) const {
    for (const Section& section : m_sections)
        if (IniNamesEqual(section.name, name))
            return &section;
    return nullptr;
}

size_t IniDocument::FindKeyLine(size_t sectionIndex, std::string_view key) const {
    const Section& section = m_sections[sectionIndex];
    std::string_view text = m_text;
    if (section.end - section.body > kIndexThreshold) {
        auto& index = m_indexes[sectionIndex];
        if (!index) {
            index = std::make_unique<KeyIndex>();
            index->Build(text, section.body, section.end);
        }
        return index->Find(text, key);
    }
    std::string_view range = text.substr(0, section.end);
    size_t pos = section.body;
    while (pos < section.end) {
        size_t begin = pos;
        std::string_view line = IniNextLine(range, pos);
        size_t equals = line.find('=');
        if (equals != std::string_view::npos && IniNamesEqual(line.substr(0, equals), key))
            return begin;
    }
    return std::string_view::npos;
}

std::optional<std::string_view> IniDocument::StoredValue(std::string_view section,
                                                         std::string_view key) const {
    const Section* found = FindSection(section);
    if (found == nullptr)
        return std::nullopt;
    size_t at = FindKeyLine(static_cast<size_t>(found - m_sections.data()), key);
    if (at == std::string_view::npos)
        return std::nullopt;
    std::string_view line = IniNextLine(m_text, at);
    return line.substr(line.find('=') + 1);
}

std::optional<std::string_view> IniDocument::SectionBody(std::string_view section) const {
    const Section* found = FindSection(section);
    if (found == nullptr)
        return std::nullopt;
    return std::string_view(m_text).substr(found->body, found->end - found->body);
}

IniDocument::Change IniDocument::PlanInsert(size_t pos, std::string_view lines) const {
    if (pos == m_text.size())
        return {Change::Kind::Append, std::string(lines)};
    std::string text;
    text.reserve(m_text.size() + lines.size());
    text.append(m_text, 0, pos).append(lines).append(m_text, pos);
    return {Change::Kind::Rewrite, std::move(text)};
}

IniDocument::Change IniDocument::PlanNewSection(std::string_view block) const {
    if (const Section* growing = FindSection(kIniGrowingSection))
        return PlanInsert(growing->header, block);
    std::string lines;
    if (!m_text.empty() && !IsLineEnd(m_text.back()))
        lines += kIniLineEnd;
    lines += block;
    return PlanInsert(m_text.size(), lines);
}

bool IniDocument::IsGrowingSectionBeforeAnother(const Section& section) const {
    if (!IniNamesEqual(section.name, kIniGrowingSection) || &section == &m_sections.back())
        return false;
    // With a second section of that name, moving the first would change which one is read.
    size_t named = 0;
    for (const Section& other : m_sections)
        if (IniNamesEqual(other.name, kIniGrowingSection))
            ++named;
    return named == 1;
}

std::string IniDocument::TextWithSectionLast(const Section& section) const {
    std::string text;
    text.reserve(m_text.size() + kIniLineEnd.size());
    text.append(m_text, 0, section.header).append(m_text, section.end);
    if (!text.empty() && !IsLineEnd(text.back()))
        text += kIniLineEnd;
    text.append(m_text, section.header, section.end - section.header);
    return text;
}

IniDocument::Change IniDocument::PlanWrite(std::string_view section, std::string_view key,
                                           std::string_view line) const {
    const Section* found = FindSection(section);
    if (found != nullptr && IsGrowingSectionBeforeAnother(*found)) {
        // Moved to the end together with this write, in one rewrite, so that every later write
        // to it is an append. The other sections keep their keys and their order.
        IniDocument moved(TextWithSectionLast(*found));
        Change change = moved.PlanWrite(section, key, line);
        if (change.kind == Change::Kind::Rewrite) {
            change.keepsLayout = false;  // planned against the moved text, not this one
            return change;
        }
        std::string text = std::move(moved.m_text);
        if (change.kind == Change::Kind::Append)
            text += change.text;
        return {Change::Kind::Rewrite, std::move(text)};
    }
    if (found == nullptr) {
        std::string block;
        block.append("[").append(section).append("]").append(kIniLineEnd);
        block.append(line).append(kIniLineEnd);
        return PlanNewSection(block);
    }
    // One key of an existing section: planned as several are (never refused for one key).
    return *PlanWriteAll(section, {{key, std::string(line)}});
}

std::optional<IniDocument::Change> IniDocument::PlanWriteAll(
    std::string_view section,
    const std::vector<std::pair<std::string_view, std::string>>& lines) const {
    const Section* found = FindSection(section);
    if (found == nullptr || IsGrowingSectionBeforeAnother(*found))
        return std::nullopt;
    const size_t sectionIndex = static_cast<size_t>(found - m_sections.data());
    struct Replacement {
        size_t at;
        size_t length;
        std::string line;
    };
    std::vector<Replacement> replacements;
    std::string added;
    for (size_t i = 0; i < lines.size(); ++i) {
        const auto& [key, line] = lines[i];
        for (size_t j = 0; j < i; ++j)
            if (IniNamesEqual(lines[j].first, key))
                return std::nullopt;
        const size_t at = FindKeyLine(sectionIndex, key);
        if (at == std::string_view::npos) {
            added.append(line).append(kIniLineEnd);
            continue;
        }
        size_t cursor = at;
        const std::string_view existing = IniNextLine(m_text, cursor);
        // Keep the key as the file spells it; only the value changes.
        std::string replaced(existing.substr(0, existing.find('=')));
        replaced.append(line.substr(line.find('=')));
        if (replaced != existing)
            replacements.push_back({at, existing.size(), std::move(replaced)});
    }
    // New keys go where PlanWrite puts them: after the section's last non-empty line.
    size_t contentEnd = found->end;
    while (contentEnd > found->headerEnd && IsLineEnd(m_text[contentEnd - 1]))
        --contentEnd;
    size_t insertAt = contentEnd;
    IniNextLine(std::string_view(m_text).substr(0, found->end), insertAt);
    if (!added.empty() && insertAt == contentEnd)
        added.insert(0, kIniLineEnd);  // the line before has no line end
    if (replacements.empty()) {
        if (added.empty())
            return Change{};
        return PlanInsert(insertAt, added);
    }
    std::sort(replacements.begin(), replacements.end(),
              [](const Replacement& a, const Replacement& b) { return a.at < b.at; });
    // A changed vote of the same width, as most are: the parsed text stays valid.
    bool keepsLayout = insertAt == m_text.size();
    for (const Replacement& replacement : replacements)
        keepsLayout = keepsLayout && replacement.line.size() == replacement.length;
    std::string text;
    text.reserve(m_text.size() + added.size() + replacements.size() * 8);
    size_t copied = 0;
    for (const Replacement& replacement : replacements) {
        text.append(m_text, copied, replacement.at - copied).append(replacement.line);
        copied = replacement.at + replacement.length;
    }
    text.append(m_text, copied, insertAt - copied).append(added).append(m_text, insertAt);
    return Change{Change::Kind::Rewrite, std::move(text), keepsLayout};
}

IniDocument::Change IniDocument::PlanClear(std::string_view section) const {
    const Section* found = FindSection(section);
    if (found == nullptr || found->body == found->end)
        return {};
    std::string text;
    text.reserve(m_text.size());
    text.append(m_text, 0, found->body).append(m_text, found->end);
    return {Change::Kind::Rewrite, std::move(text)};
}

IniDocument::Change IniDocument::PlanReplace(std::string_view section,
                                             const std::vector<std::string>& lines) const {
    std::string block;
    for (const std::string& line : lines)
        block.append(line).append(kIniLineEnd);
    const Section* found = FindSection(section);
    if (found == nullptr) {
        std::string whole;
        whole.append("[").append(section).append("]").append(kIniLineEnd).append(block);
        return PlanNewSection(whole);
    }
    std::string text;
    text.reserve(m_text.size() + block.size() + kIniLineEnd.size());
    text.append(m_text, 0, found->body);
    if (found->body == found->headerEnd)
        text.append(kIniLineEnd);
    text.append(block).append(m_text, found->end);
    if (text == m_text)
        return {};
    return {Change::Kind::Rewrite, std::move(text)};
}

void IniDocument::ApplyAppend(std::string_view appended) {
    const size_t oldSize = m_text.size();
    m_text.append(appended);
    ParseGrowth(oldSize);
}

void IniDocument::ApplyKeepingLayout(std::string text) {
    const size_t oldSize = m_text.size();
    m_text = std::move(text);
    ParseGrowth(oldSize);
}

void IniDocument::ParseGrowth(size_t oldSize) {
    const size_t lastSection = m_sections.size();
    ParseFrom(oldSize);
    if (lastSection == 0)
        return;
    size_t sectionIndex = lastSection - 1;
    Section& section = m_sections[sectionIndex];
    if (section.body == oldSize) {
        // A header that ended the text without a line end has one now: the section's lines
        // begin after it, where a fresh parse of the text finds them.
        size_t next = section.header;
        const std::string_view header = IniNextLine(m_text, next);
        section.headerEnd = section.header + header.size();
        section.body = std::min(next, section.end);
    }
    // New key lines of the section that was last before the append join its index.
    auto& index = m_indexes[sectionIndex];
    if (!index)
        return;
    index->AddLines(m_text, oldSize, m_sections[sectionIndex].end);
}

}  // namespace tally
