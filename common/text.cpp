/*
 * Reads 8-bit texts byte by byte and UTF-8 texts one character at a time. Utf8CharBytes alone
 * decides where a character ends, and the other UTF-8 helpers advance by its answer. Multi-byte
 * characters become code points through Decode and, once lowered, go back to bytes through
 * AppendUtf8. A byte measured as one is never decoded.
 */
#include "common/text.h"

#include <cstdint>
#include <cstdio>

namespace tally {
namespace {

bool IsContinuation(unsigned char byte) {
    return byte >= 0x80 && byte <= 0xBF;
}

// Lower case of one code point under the documented rule.
char32_t LowerCodePoint(char32_t c) {
    if (c >= U'A' && c <= U'Z')
        return c + 32;
    if (c < 0x80)
        return c;
    // Latin-1: À..Þ except the multiplication sign.
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7)
        return c + 32;
    // Latin Extended-A: capital and small letters alternate. The dotted capital I (U+0130) and
    // the dotless small i (U+0131) are left alone: their case partners are ASCII letters.
    if ((c >= 0x100 && c <= 0x12F) || (c >= 0x132 && c <= 0x137) || (c >= 0x14A && c <= 0x177))
        return (c % 2 == 0) ? c + 1 : c;
    // In these ranges the capitals sit at odd points, so only odd points move up by one: U+0139
    // becomes U+013A.
    if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E))
        return (c % 2 == 1) ? c + 1 : c;
    if (c == 0x178)
        return 0xFF;  // Ÿ -> ÿ
    // Greek capitals Α..Ω (U+03A2 is unassigned).
    if (c >= 0x391 && c <= 0x3A9 && c != 0x3A2)
        return c + 32;
    // Cyrillic Ѐ..Џ and А..Я.
    if (c >= 0x400 && c <= 0x40F)
        return c + 80;
    if (c >= 0x410 && c <= 0x42F)
        return c + 32;
    return c;
}

// Rebuilds the code point from a sequence whose length Utf8CharBytes has already checked; the
// masks drop the lead and continuation markers. For C3 A9: (0x03 << 6) | 0x29 = 0xE9.
char32_t Decode(std::string_view text, size_t at, size_t length) {
    auto byte = [&](size_t i) { return static_cast<unsigned char>(text[at + i]); };
    switch (length) {
        case 2:
            return ((byte(0) & 0x1Fu) << 6) | (byte(1) & 0x3Fu);
        case 3:
            return ((byte(0) & 0x0Fu) << 12) | ((byte(1) & 0x3Fu) << 6) | (byte(2) & 0x3Fu);
        case 4:
            return ((byte(0) & 0x07u) << 18) | ((byte(1) & 0x3Fu) << 12) |
                   ((byte(2) & 0x3Fu) << 6) | (byte(3) & 0x3Fu);
        default:
            return byte(0);
    }
}

}  // namespace

// Picks the sequence length from the size of the point; U+00E9 gives 0xC0 | 0x03 and 0x80 | 0x29,
// the bytes C3 A9.
void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

std::string AsciiLower(std::string_view text) {
    std::string lower(text);
    for (char& c : lower)
        c = AsciiLower(c);
    return lower;
}

bool IsValidUtf8(std::string_view text) {
    for (size_t at = 0; at < text.size();) {
        const size_t length = Utf8CharBytes(text, at);
        // Utf8CharBytes answers 1 both for ASCII and for a byte that starts no well-formed
        // sequence; only the latter has its high bit set.
        if (length == 1 && static_cast<unsigned char>(text[at]) >= 0x80)
            return false;
        at += length;
    }
    return true;
}

size_t Utf8CharBytes(std::string_view text, size_t at) {
    if (at >= text.size())
        return 0;
    auto lead = static_cast<unsigned char>(text[at]);
    size_t length = 1;
    unsigned char low = 0x80;   // the allowed range of the second byte (no overlong forms,
    unsigned char high = 0xBF;  // no surrogates, nothing above U+10FFFF)
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        // E0 with a second byte below A0 would be an overlong form of a point under U+0800; ED
        // with one above 9F would be a surrogate.
        if (lead == 0xE0)
            low = 0xA0;
        if (lead == 0xED)
            high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        // F0 below 90 would be overlong, and F4 above 8F would pass U+10FFFF; leads C0, C1 and F5
        // to FF fall to the last branch.
        if (lead == 0xF0)
            low = 0x90;
        if (lead == 0xF4)
            high = 0x8F;
    } else {
        return 1;  // ASCII, or a byte that starts no sequence
    }
    // A sequence cut off by the end of the text counts as a one-byte malformed character.
    if (at + length > text.size())
        return 1;
    auto second = static_cast<unsigned char>(text[at + 1]);
    if (second < low || second > high)
        return 1;
    for (size_t i = 2; i < length; ++i)
        if (!IsContinuation(static_cast<unsigned char>(text[at + i])))
            return 1;
    return length;
}

size_t Utf8Length(std::string_view text) {
    size_t count = 0;
    for (size_t at = 0; at < text.size(); at += Utf8CharBytes(text, at))
        ++count;
    return count;
}

std::string_view Utf8FromCharacter(std::string_view text, size_t position) {
    size_t at = 0;
    // Counting starts at 1, so positions 0 and 1 both start at the first byte; position 3 steps
    // over two characters. Past the end the substring is empty.
    for (size_t skipped = 1; skipped < position && at < text.size(); ++skipped)
        at += Utf8CharBytes(text, at);
    return text.substr(at);
}

std::string Utf8Lower(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t at = 0; at < text.size();) {
        size_t length = Utf8CharBytes(text, at);
        // Bytes measured as one are ASCII or malformed; only A to Z change, so malformed bytes are
        // copied as they are.
        if (length == 1) {
            auto byte = static_cast<unsigned char>(text[at]);
            out += (byte >= 'A' && byte <= 'Z') ? static_cast<char>(byte + 32) : text[at];
        } else {
            char32_t lower = LowerCodePoint(Decode(text, at, length));
            AppendUtf8(out, lower);
        }
        at += length;
    }
    return out;
}

bool EqualIgnoringCase(std::string_view a, std::string_view b) {
    return Utf8Lower(a) == Utf8Lower(b);
}

std::string LogSafe(std::string_view text) {
    auto isBidi = [](char32_t point) {
        return point == 0x061C || point == 0x200E || point == 0x200F ||
               (point >= 0x202A && point <= 0x202E) || (point >= 0x2066 && point <= 0x2069);
    };
    std::string safe;
    safe.reserve(text.size());
    char hex[16];
    for (size_t at = 0; at < text.size();) {
        const auto byte = static_cast<unsigned char>(text[at]);
        // Control bytes and the backslash are handled before any decoding, so each such escape
        // covers one byte: a tab becomes \x09.
        if (byte < 0x20 || byte == 0x7f) {
            std::snprintf(hex, sizeof hex, "\\x%02X", byte);
            safe += hex;
            ++at;
            continue;
        }
        if (byte == '\\') {
            safe += "\\\\";
            ++at;
            continue;
        }
        const size_t bytes = Utf8CharBytes(text, at);
        // A byte that starts no sequence is no character to escape: it stays as it came.
        const char32_t point = bytes > 1 ? Decode(text, at, bytes) : 0;
        // C1 controls arrive as the two-byte sequences C2 80 to C2 9F; a malformed byte has point
        // 0 and bytes 1, so it falls to the plain append.
        if ((point >= 0x80 && point <= 0x9f) || isBidi(point)) {
            std::snprintf(hex, sizeof hex, "\\u{%04X}", static_cast<unsigned>(point));
            safe += hex;
        } else {
            safe.append(text, at, bytes);
        }
        at += bytes;
    }
    return safe;
}

std::string GroupedNumber(int64_t number) {
    const std::string digits = std::to_string(number < 0 ? -number : number);
    std::string grouped;
    for (size_t i = 0; i < digits.size(); ++i) {
        // A comma goes before each digit whose count of digits left, itself included, is a
        // multiple of three: 1234567 becomes 1,234,567.
        if (i > 0 && (digits.size() - i) % 3 == 0)
            grouped += ',';
        grouped += digits[i];
    }
    return number < 0 ? "-" + grouped : grouped;
}

}  // namespace tally
