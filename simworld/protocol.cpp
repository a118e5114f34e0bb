#include "simworld/protocol.h"

#include <charconv>

namespace tally::sim {
namespace {

constexpr char kSeparator = '\t';
constexpr char kEscape = '\\';

void AppendEscaped(std::string& out, std::string_view field) {
    for (char c : field) {
        switch (c) {
            case '\\':
                out += "\\\\";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            default:
                out += c;
        }
    }
}

}  // namespace

std::string EncodeLine(std::string_view name, const std::vector<std::string>& fields) {
    std::string line(name);
    for (const auto& field : fields) {
        line += kSeparator;
        AppendEscaped(line, field);
    }
    return line;
}

std::optional<std::vector<std::string>> DecodeLine(std::string_view line) {
    std::vector<std::string> parts(1);
    for (size_t i = 0; i < line.size(); ++i) {
        char c = line[i];
        if (c == kSeparator) {
            parts.emplace_back();
        } else if (c == kEscape) {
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
    if (parts.front().empty())
        return std::nullopt;
    return parts;
}

std::optional<int32_t> ParseNumber(std::string_view text) {
    if (text.empty() || text.front() == '+')
        return std::nullopt;
    int32_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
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
        size_t end = buffer.find('\n', start);
        if (end == std::string::npos)
            break;
        if (end - start > kMaxLineBytes)
            return false;
        lines.emplace_back(buffer, start, end - start);
        start = end + 1;
    }
    buffer.erase(0, start);
    return buffer.size() <= kMaxLineBytes;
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
        while (loopback && begin <= host.size()) {
            size_t dot = host.find('.', begin);
            std::string_view part =
                host.substr(begin, dot == std::string_view::npos ? host.npos : dot - begin);
            auto value = ParseNumber(part);
            loopback =
                value && part.size() <= 3 && *value >= 0 && *value <= 255 && part.front() != '-';
            ++parts;
            if (dot == std::string_view::npos)
                break;
            begin = dot + 1;
        }
        loopback = loopback && parts == 4;
    }
    if (!loopback)
        return std::nullopt;
    return LoopbackAddress{std::string(host), static_cast<uint16_t>(*port)};
}

}  // namespace tally::sim
