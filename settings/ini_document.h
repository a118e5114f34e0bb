#pragma once
// One INI text, parsed once: where each section lies, and a key index for large sections.
// Edits are planned against the text and come back as an append at the end or a whole new text,
// so the caller can choose the cheapest durable write.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tally {

inline constexpr std::string_view kIniLineEnd = "\r\n";

// The section that grows with every vote. A new section is placed before it, so that it stays the
// file's last section and a new vote costs one appended line; found before another section (a
// file written by hand or by an older program), it moves to the end at its first write.
inline constexpr std::string_view kIniGrowingSection = "Results";

// Letter case is ignored in section and key names (ASCII letters).
bool IniNamesEqual(std::string_view a, std::string_view b);

// Cuts text into lines: a line ends at CR LF, LF or a lone CR. Returns the content of the line
// that begins at pos (without its line end) and moves pos to the next line's beginning.
std::string_view IniNextLine(std::string_view text, size_t& pos);

// How many line ends (CR LF, LF or a lone CR, as IniNextLine cuts lines) text holds: the line
// number of the text's end, counting from 0.
size_t IniLineEnds(std::string_view text);

// The section name of a header line ("[name]" and anything after the "]"), or nullopt.
std::optional<std::string_view> IniHeaderName(std::string_view line);

class IniDocument {
  public:
    IniDocument();
    explicit IniDocument(std::string text);
    ~IniDocument();
    IniDocument(IniDocument&&) noexcept;
    IniDocument& operator=(IniDocument&&) noexcept;
    IniDocument(const IniDocument&) = delete;
    IniDocument& operator=(const IniDocument&) = delete;

    const std::string& Text() const { return m_text; }

    // The value as stored (not yet decoded) of the first line of key in the first section of that
    // name, or nullopt when the key or the section is missing.
    std::optional<std::string_view> StoredValue(std::string_view section,
                                                std::string_view key) const;

    // The lines after the first header of that name up to the next header, or nullopt.
    std::optional<std::string_view> SectionBody(std::string_view section) const;

    struct Change {
        enum class Kind { None, Append, Rewrite };
        Kind kind = Kind::None;
        std::string text;  // what to append, or the whole new text
        // A rewrite whose text is the old one with some lines overwritten by lines of the same
        // length, and lines added at its end: where the old text's sections and keys lie still
        // holds, so the parsed document can take the new text without parsing it again.
        bool keepsLayout = false;
    };

    // line is the complete key line without its line end ("key=stored value").
    Change PlanWrite(std::string_view section, std::string_view key, std::string_view line) const;
    // Several keys of one existing section at once, with the same result as PlanWrite of each
    // in turn, planned in one pass over the text (a few changed votes in a large file cost one
    // look at it, not one per vote). nullopt where that one pass does not apply: the section is
    // missing or must first move to the end, or a key comes twice; PlanWrite in turn then.
    std::optional<Change> PlanWriteAll(
        std::string_view section,
        const std::vector<std::pair<std::string_view, std::string>>& lines) const;
    Change PlanClear(std::string_view section) const;
    // lines: complete key lines without line ends.
    Change PlanReplace(std::string_view section, const std::vector<std::string>& lines) const;

    // Brings the document up to date once an Append change has reached the file.
    void ApplyAppend(std::string_view appended);
    // Brings the document up to date once a Rewrite change that keeps the layout has reached
    // the file: its key indexes stay.
    void ApplyKeepingLayout(std::string text);

  private:
    struct Section {
        std::string name;
        size_t header = 0;     // first character of the header line
        size_t headerEnd = 0;  // end of the header line's content (before its line end)
        size_t body = 0;       // first character after the header's line end
        size_t end = 0;        // first character of the next header line, or the text's end
    };
    class KeyIndex;

    void ParseFrom(size_t pos);
    const Section* FindSection(std::string_view name) const;
    // True for the one growing section when another section follows it.
    bool IsGrowingSectionBeforeAnother(const Section& section) const;
    // The text with the section's header and lines taken out and put at the end.
    std::string TextWithSectionLast(const Section& section) const;
    // Beginning of the key's line within the section, or npos.
    size_t FindKeyLine(size_t sectionIndex, std::string_view key) const;
    // Where a new section block goes, and the text to put there.
    Change PlanNewSection(std::string_view block) const;
    Change PlanInsert(size_t pos, std::string_view lines) const;
    // The text has grown from oldSize by lines at its end: their sections and keys taken in.
    void ParseGrowth(size_t oldSize);

    std::string m_text;
    std::vector<Section> m_sections;
    mutable std::vector<std::unique_ptr<KeyIndex>> m_indexes;  // parallel to m_sections
};

}  // namespace tally
