#pragma once
// Character-level helpers for 8-bit texts: ASCII letter case, and the UTF-8 texts that come from
// the world (avatar names, chat). A UTF-8 character is one well-formed sequence; a byte that
// starts no well-formed sequence counts as one character of its own, so malformed input is never
// split or dropped.

#include <cstddef>
#include <string>
#include <string_view>

namespace tally {

// ASCII letters lowered; every other byte stays as it is (whatever the process's locale).
inline char AsciiLower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}
std::string AsciiLower(std::string_view text);

// The byte length of the character that starts at byte offset `at` (1 to 4; 0 at the end).
size_t Utf8CharBytes(std::string_view text, size_t at);

// True when the whole text is well-formed UTF-8.
bool IsValidUtf8(std::string_view text);

// Appends the UTF-8 sequence of one code point.
void AppendUtf8(std::string& out, char32_t point);

// The number of characters in text.
size_t Utf8Length(std::string_view text);

// The text from its position-th character on (positions count from 1); empty when the text
// has fewer characters. Position 0 is taken as 1.
std::string_view Utf8FromCharacter(std::string_view text, size_t position);

// The text in lower case: ASCII letters, the letters of Latin-1 and Latin Extended-A, and the
// basic Greek and Cyrillic capitals. Every other character, malformed bytes included, stays as
// it is. No letter is lowered into an ASCII letter from outside ASCII, so ASCII comparisons of
// the result mean the same as on the original text.
std::string Utf8Lower(std::string_view text);

// Equal when both lower-case to the same text (the rule above).
bool EqualIgnoringCase(std::string_view a, std::string_view b);

// A visitor's name or text as a log line may show it: control characters (C0, DEL, C1) as
// \xNN or \u{NNNN}, the characters that turn the direction of text (U+061C, U+200E, U+200F,
// U+202A to U+202E, U+2066 to U+2069) as \u{NNNN}, and the backslash doubled, so that one line
// stays one line and reads as it was sent.
std::string LogSafe(std::string_view text);

// A count with its thousands separated by commas: "1,234".
std::string GroupedNumber(int64_t number);

}  // namespace tally
