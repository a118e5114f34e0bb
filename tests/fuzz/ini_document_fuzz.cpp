// The INI document as any file on disk may hold it: parsed, read, and changed as the INI
// component changes it. Each read is checked against a plain line-by-line reading of the text,
// each planned change against the text it makes, and a document brought up to date in place
// against one parsed afresh.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "settings/ini.h"
#include "settings/ini_document.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

using tally::IniDocument;
using tally::fuzz::Check;

// Enough names to reach a few sections and keys of the text without making every input slow.
constexpr size_t kMostNames = 4;

struct Name {
    std::string section;
    std::string key;
};

bool HoldsLineEnd(std::string_view text) {
    return text.find_first_of("\r\n") != std::string_view::npos;
}

// The names the INI component accepts for a write (it refuses the others before planning).
bool WritableSection(std::string_view name) {
    return !name.empty() && !HoldsLineEnd(name) && name.find(']') == std::string_view::npos;
}
bool WritableKey(std::string_view key) {
    return !key.empty() && !HoldsLineEnd(key) && key.find('=') == std::string_view::npos &&
           key.front() != '[';
}

// The value of the first line of key in the first section of that name, read line by line.
std::optional<std::string_view> PlainValue(std::string_view text, std::string_view section,
                                           std::string_view key) {
    bool inside = false;
    bool seen = false;
    size_t pos = 0;
    while (pos < text.size()) {
        const std::string_view line = tally::IniNextLine(text, pos);
        if (const auto header = tally::IniHeaderName(line)) {
            if (inside)
                return std::nullopt;
            inside = !seen && tally::IniNamesEqual(*header, section);
            seen = seen || inside;
            continue;
        }
        const size_t equals = line.find('=');
        if (inside && equals != std::string_view::npos &&
            tally::IniNamesEqual(line.substr(0, equals), key))
            return line.substr(equals + 1);
    }
    return std::nullopt;
}

// Sections and keys the text names, then names it may not hold.
std::vector<Name> NamesOf(std::string_view text) {
    std::vector<Name> names;
    std::string section;
    size_t pos = 0;
    while (pos < text.size() && names.size() < kMostNames) {
        const std::string_view line = tally::IniNextLine(text, pos);
        if (const auto header = tally::IniHeaderName(line)) {
            section = std::string(*header);
            continue;
        }
        const size_t equals = line.find('=');
        if (equals != std::string_view::npos && WritableSection(section) &&
            WritableKey(line.substr(0, equals)))
            names.push_back({section, std::string(line.substr(0, equals))});
    }
    names.push_back({section.empty() || !WritableSection(section) ? "Choices" : section, "New"});
    names.push_back({"Results", "812"});
    names.push_back({"Fresh", "Key"});
    return names;
}

std::string Applied(const std::string& text, const IniDocument::Change& change) {
    switch (change.kind) {
        case IniDocument::Change::Kind::None:
            return text;
        case IniDocument::Change::Kind::Append:
            return text + change.text;
        case IniDocument::Change::Kind::Rewrite:
            return change.text;
    }
    return text;
}

bool SameName(const Name& a, const Name& b) {
    return tally::IniNamesEqual(a.section, b.section) && tally::IniNamesEqual(a.key, b.key);
}

void CheckReads(const IniDocument& document, const std::vector<Name>& names) {
    for (const Name& name : names) {
        Check(document.StoredValue(name.section, name.key) ==
                  PlainValue(document.Text(), name.section, name.key),
              "a stored value is the first line of the key in the first section of its name");
        if (const auto body = document.SectionBody(name.section)) {
            const std::string_view text = document.Text();
            Check(body->data() >= text.data() &&
                      body->data() + body->size() <= text.data() + text.size(),
                  "a section's body lies within the text");
        }
    }
}

// A document changed in place, as the INI component keeps the file it wrote, reads as the text
// parsed afresh.
void CheckKeptInStep(const std::string& before, const std::vector<Name>& names,
                     const IniDocument::Change& change) {
    const bool inPlace = change.kind == IniDocument::Change::Kind::Append ||
                         (change.kind == IniDocument::Change::Kind::Rewrite && change.keepsLayout);
    if (!inPlace)
        return;
    IniDocument kept(before);
    CheckReads(kept, names);  // builds the key indexes the change must keep up to date
    if (change.kind == IniDocument::Change::Kind::Append)
        kept.ApplyAppend(change.text);
    else
        kept.ApplyKeepingLayout(change.text);
    const IniDocument fresh(kept.Text());
    for (const Name& name : names) {
        Check(kept.StoredValue(name.section, name.key) == fresh.StoredValue(name.section, name.key),
              "a document changed in place reads as one parsed afresh");
        Check(kept.SectionBody(name.section) == fresh.SectionBody(name.section),
              "a document changed in place has the sections of one parsed afresh");
    }
}

void CheckWrite(const std::string& text, const std::vector<Name>& names, const Name& target,
                std::string_view value) {
    const IniDocument document(text);
    const std::string stored = tally::EncodeIniValue(value);
    const std::string line = target.key + "=" + stored;
    const IniDocument::Change change = document.PlanWrite(target.section, target.key, line);
    const std::string after = Applied(text, change);
    Check(PlainValue(after, target.section, target.key) == std::string_view(stored),
          "a written key reads back");
    for (const Name& other : names)
        if (!SameName(other, target))
            Check(PlainValue(after, other.section, other.key) ==
                      PlainValue(text, other.section, other.key),
                  "a write leaves every other key as it was");
    CheckKeptInStep(text, names, change);
}

// Several keys of one section planned at once give the text of PlanWrite of each in turn.
void CheckWriteAll(const std::string& text, const std::vector<Name>& names,
                   std::string_view value) {
    const std::string& section = names.front().section;
    std::vector<std::pair<std::string_view, std::string>> lines;
    for (const Name& name : names)
        if (tally::IniNamesEqual(name.section, section))
            lines.emplace_back(name.key, name.key + "=" + tally::EncodeIniValue(value));
    const IniDocument document(text);
    const auto all = document.PlanWriteAll(section, lines);
    if (!all)
        return;
    std::string inTurn = text;
    for (const auto& [key, line] : lines)
        inTurn = Applied(inTurn, IniDocument(inTurn).PlanWrite(section, key, line));
    Check(Applied(text, *all) == inTurn, "keys written at once give the text of one by one");
    CheckKeptInStep(text, names, *all);
}

void CheckClearAndReplace(const std::string& text, const Name& target) {
    const IniDocument document(text);
    const IniDocument cleared(Applied(text, document.PlanClear(target.section)));
    if (const auto body = cleared.SectionBody(target.section))
        Check(body->empty(), "a cleared section holds nothing");

    const std::vector<std::string> lines{target.key + "=1", "other=2"};
    const IniDocument replaced(Applied(text, document.PlanReplace(target.section, lines)));
    const auto body = replaced.SectionBody(target.section);
    Check(body.has_value(), "a replaced section is there");
    Check(*body == lines[0] + "\r\n" + lines[1] + "\r\n", "a replaced section holds its lines");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);

    // Values as the file stores them: whatever they hold, one line that decodes to them.
    const std::string_view firstLine = std::string_view(text).substr(0, text.find('\n') + 1);
    for (const std::string_view value : {std::string_view(text), firstLine}) {
        const std::string stored = tally::EncodeIniValue(value);
        Check(!HoldsLineEnd(stored), "a stored value is one line");
        Check(tally::DecodeIniValue(stored) == value, "a stored value decodes to itself");
    }

    const std::vector<Name> names = NamesOf(text);
    CheckReads(IniDocument(text), names);
    for (const Name& name : names) {
        CheckWrite(text, names, name, "a\r\nb");
        CheckWrite(text, names, name, "2");
        CheckClearAndReplace(text, name);
    }
    CheckWriteAll(text, names, "3");
    return 0;
}
