/*
 * Encodes and decodes the lines of the world protocol, and cuts a received byte stream into those
 * lines. EscapeOf is the one table of escapes, used by AppendEscaped and EscapedSize when writing;
 * DecodeLine's switch holds the inverse, so the two must change together. ParseNumber is the
 * strict number reader under DecodeAvatar, HandleLine-style callers and ParseLoopbackAddress.
 * TakeLines and LineReader both cut at LF under kMaxLineBytes: TakeLines fails the whole buffer on
 * an overlong line, while LineReader reports it once and skips to its end.
 */
#include "simworld/protocol.h"

#include <algorithm>
#include <charconv>

#include "common/text.h"

namespace tally::sim {
namespace {

constexpr char kSeparator = '\t';
constexpr char kEscape = '\\';

// The escaped form of one byte, or nothing for a byte that stands for itself.
std::string_view EscapeOf(char c) {
    // Only these four bytes get an escape; every other byte, other control bytes and UTF-8
    // sequences included, is written as it is.
    switch (c) {
        case '\\':
            return "\\\\";
        case '\t':
            return "\\t";
        case '\n':
            return "\\n";
        case '\r':
            return "\\r";
        default:
            return {};
    }
}

void AppendEscaped(std::string& out, std::string_view field) {
    for (char c : field) {
        std::string_view escape = EscapeOf(c);
        if (escape.empty()) {
            out += c;
        } else {
            out += escape;
        }
    }
}

}  // namespace

// The name is copied without escaping, and an empty fields vector gives the name alone; e.g. name
// "say" with field "a<TAB>b" gives "say", TAB, "a\tb".
std::string EncodeLine(std::string_view name, const std::vector<std::string>& fields) {
    std::string line(name);
    for (const auto& field : fields) {
        line += kSeparator;
        AppendEscaped(line, field);
    }
    return line;
}

std::optional<std::vector<std::string>> DecodeLine(std::string_view line) {
    // The first part collects the name; each TAB opens a new part, so n TABs give n+1 parts and a
    // trailing TAB gives an empty last field.
    std::vector<std::string> parts(1);
    for (size_t i = 0; i < line.size(); ++i) {
        char c = line[i];
        if (c == kSeparator) {
            parts.emplace_back();
        } else if (c == kEscape) {
            // A backslash as the last byte has nothing to escape, so the line is refused.
            if (++i == line.size())
                return std::nullopt;
            switch (line[i]) {
                case '\\':
                    parts.back() += '\\';
                    break;
                case 't':
                    parts.back() += '\t';
                    break;
                case 'n':
                    parts.back() += '\n';
                    break;
                case 'r':
                    parts.back() += '\r';
                    break;
                default:
                    return std::nullopt;
            }
        } else if (IsControl(c)) {
            return std::nullopt;
        } else {
            parts.back() += c;
        }
    }
    // A line that starts with TAB, or is empty, has an empty name and is refused.
    if (parts.front().empty())
        return std::nullopt;
    return parts;
}

std::optional<int32_t> ParseNumber(std::string_view text) {
    if (text.empty() || text.front() == '+')
        return std::nullopt;
    int32_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // An overflow sets an error and trailing text leaves end short, so "2147483648" and "12x" both
    // give nothing.
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

size_t EscapedSize(std::string_view field) {
    size_t size = 0;
    for (char c : field)
        size += std::max<size_t>(1, EscapeOf(c).size());
    return size;
}

std::string_view FitField(std::string_view text, size_t budget) {
    // An escape is two characters, so a text of at most half the budget fits whatever it holds:
    // the common short reply costs no walk through it.
    constexpr size_t kLongestEscape = 2;
    if (text.size() <= budget / kLongestEscape)
        return text;
    size_t used = 0;
    size_t end = 0;
    while (end < text.size()) {
        // Steps one whole UTF-8 character at a time, so the cut never falls inside one. Example:
        // budget 5 and "abc" plus two TABs (5 bytes, over 5/2): a, b, c cost 3, the first TAB 2
        // (used 5), the second would make 7, so "abc<TAB>" is returned.
        const size_t length = Utf8CharBytes(text, end);
        const size_t cost = EscapedSize(text.substr(end, length));
        if (used + cost > budget)
            break;
        used += cost;
        end += length;
    }
    return text.substr(0, end);
}

std::string EncodeChat(int32_t type, int32_t session, std::string_view name,
                       std::string_view text) {
    return EncodeLine(
        kMsgChat, {DecimalText(type), DecimalText(session), std::string(name), std::string(text)});
}

std::string EncodeAvatar(std::string_view name, const AvatarRecord& a) {
    return EncodeLine(
        name, {DecimalText(a.session), a.name, DecimalText(a.x), DecimalText(a.y), DecimalText(a.z),
               DecimalText(a.yaw), DecimalText(a.type), DecimalText(a.citizen),
               DecimalText(a.privilege), DecimalText(a.version), DecimalText(a.gesture)});
}

std::optional<AvatarRecord> DecodeAvatar(const std::vector<std::string>& fields) {
    if (fields.size() != kAvatarFields)
        return std::nullopt;
    AvatarRecord a;
    a.name = fields[1];
    // numbers[i] is filled from fields[positions[i]]; position 1 is skipped because it is the
    // name. One bad number refuses the whole record.
    int32_t* numbers[] = {&a.session, &a.x,       &a.y,         &a.z,       &a.yaw,
                          &a.type,    &a.citizen, &a.privilege, &a.version, &a.gesture};
    const size_t positions[] = {0, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    for (size_t i = 0; i < std::size(positions); ++i) {
        auto value = ParseNumber(fields[positions[i]]);
        if (!value)
            return std::nullopt;
        *numbers[i] = *value;
    }
    return a;
}

bool TakeLines(std::string& buffer, std::vector<std::string>& lines) {
    size_t start = 0;
    while (true) {
        size_t end = buffer.find(kLineEnd, start);
        if (end == std::string::npos)
            break;
        // A complete line over the limit fails at once, before the buffer is erased; lines cut
        // before it stay in lines.
        if (end - start > kMaxLineBytes)
            return false;
        lines.emplace_back(buffer, start, end - start);
        start = end + 1;
    }
    // What remains is an unfinished tail, and it too must stay within the limit.
    buffer.erase(0, start);
    return buffer.size() <= kMaxLineBytes;
}

void LineReader::Feed(std::string_view bytes, std::vector<ReceivedLine>& lines) {
    while (!bytes.empty()) {
        // With no LF left, end is npos and substr takes the rest as piece.
        const size_t end = bytes.find(kLineEnd);
        const std::string_view piece = bytes.substr(0, end);
        if (!m_skipping) {
            // Held bytes plus this piece are checked: 16000 held and 400 new (16400 over 16384)
            // report the line now, without its LF.
            if (m_partial.size() + piece.size() > kMaxLineBytes) {
                // Reported now, not at its LF, which may never come.
                lines.push_back(ReceivedLine{{}, true});
                m_partial.clear();
                m_skipping = true;
            } else {
                m_partial.append(piece);
            }
        }
        // No LF: the unfinished line, or the skipping, carries over into the next Feed.
        if (end == std::string_view::npos)
            return;
        // At its LF a skipped line is dropped without a second report; either way the state resets
        // for the next line.
        if (!m_skipping)
            lines.push_back(ReceivedLine{std::move(m_partial), false});
        m_partial.clear();
        m_skipping = false;
        bytes.remove_prefix(end + 1);
    }
}

std::optional<LoopbackAddress> ParseLoopbackAddress(std::string_view text) {
    size_t colon = text.rfind(':');
    if (colon == std::string_view::npos)
        return std::nullopt;
    std::string_view host = text.substr(0, colon);
    auto port = ParseNumber(text.substr(colon + 1));
    if (!port || *port < 1 || *port > 65535)
        return std::nullopt;
    bool loopback = host == "localhost";
    if (!loopback && host.substr(0, 4) == "127.") {
        // Four dotted numbers from 0 to 255, the first being 127.
        int parts = 0;
        loopback = true;
        size_t begin = 0;
        // Allowing begin to reach the end lets a trailing dot yield an empty last part, which
        // ParseNumber refuses.
        while (loopback && begin <= host.size()) {
            size_t dot = host.find('.', begin);
            std::string_view part =
                host.substr(begin, dot == std::string_view::npos ? host.npos : dot - begin);
            auto value = ParseNumber(part);
            // The length check refuses padded parts such as "0001"; the '-' check refuses "-0",
            // which ParseNumber reads as 0.
            loopback =
                value && part.size() <= 3 && *value >= 0 && *value <= 255 && part.front() != '-';
            ++parts;
            if (dot == std::string_view::npos)
                break;
            begin = dot + 1;
        }
        // Exactly four parts, so "127.1" and "127.0.0.0.1" are refused.
        loopback = loopback && parts == 4;
    }
    if (!loopback)
        return std::nullopt;
    return LoopbackAddress{std::string(host), static_cast<uint16_t>(*port)};
}

}  // namespace tally::sim
