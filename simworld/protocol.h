#pragma once
// The line protocol between the simulated universe (tallyworld) and its clients (the bot's
// SimSdk, tallyvisit). The whole description is in simworld/protocol.md; this header holds the
// message names, the limits and the encoding.
//
// A message is one line ending in LF: its name, then its fields, each joined by one TAB. Inside a
// field a backslash, TAB, LF and CR are written \\, \t, \n and \r. Numbers are plain decimal
// 32-bit signed integers.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/numbers.h"

namespace tally::sim {

// Longest line either side accepts, LF not counted. A longer line from a client costs it its
// connection; a client skips a longer line from the world and reads on.
inline constexpr size_t kMaxLineBytes = 16384;
// The end of every line.
inline constexpr char kLineEnd = '\n';

// Client to server.
inline constexpr std::string_view kMsgLogin = "login";      // kind citizen password name
                                                            // application world x y z yaw type
inline constexpr std::string_view kMsgMove = "move";        // x y z yaw
inline constexpr std::string_view kMsgSay = "say";          // text
inline constexpr std::string_view kMsgWhisper = "whisper";  // session text
inline constexpr std::string_view kMsgWhois = "whois";      // query name

// Server to client.
// "login" code, and on success: session name (after the "add" of everyone already there)
inline constexpr std::string_view kMsgAdd = "add";  // the eleven avatar attributes
inline constexpr std::string_view kMsgChange = "change";
inline constexpr std::string_view kMsgDelete = "delete";
inline constexpr std::string_view kMsgChat = "chat";        // type session name text
inline constexpr std::string_view kMsgCitizen = "citizen";  // query number (0: none)
inline constexpr std::string_view kMsgBye = "bye";          // reason; the server then closes
inline constexpr std::string_view kMsgRefused =
    "refused";  // reason: a say or whisper not passed on

// Login kinds.
inline constexpr std::string_view kKindBot = "bot";
inline constexpr std::string_view kKindCitizen = "citizen";
inline constexpr std::string_view kKindTourist = "tourist";

inline constexpr size_t kLoginFields = 11;   // after the name
inline constexpr size_t kAvatarFields = 11;  // after the name

// Field counts after the message name.
inline constexpr size_t kMoveFields = 4;
inline constexpr size_t kSayFields = 1;
inline constexpr size_t kWhisperFields = 2;
inline constexpr size_t kWhoisFields = 2;
inline constexpr size_t kChatFields = 4;
inline constexpr size_t kCitizenFields = 2;
inline constexpr size_t kByeFields = 1;
inline constexpr size_t kRefusedFields = 1;

// One avatar as the world shows it, in the order of its fields on the wire.
struct AvatarRecord {
    int32_t session = 0;
    std::string name;
    int32_t x = 0;
    int32_t y = 0;  // altitude
    int32_t z = 0;
    int32_t yaw = 0;  // tenths of a degree
    int32_t type = 0;
    int32_t citizen = 0;  // 0 for a tourist
    int32_t privilege = 0;
    int32_t version = 0;
    int32_t gesture = 0;
};

// A whole line (without its LF) from a name and raw fields.
std::string EncodeLine(std::string_view name, const std::vector<std::string>& fields);
// The name and the decoded fields; nothing for a line that is not well formed (a bad escape, a
// control character other than TAB, an empty name).
std::optional<std::vector<std::string>> DecodeLine(std::string_view line);

// A control character (C0 or DEL): it would break a one-line display of a name or a chat.
inline bool IsControl(char c) {
    const auto u = static_cast<unsigned char>(c);
    return u < 0x20 || u == 0x7f;
}

// A strict decimal 32-bit number: optional "-", digits only, no blanks, no overflow.
std::optional<int32_t> ParseNumber(std::string_view text);

// The bytes a field takes on the wire, its escapes counted.
size_t EscapedSize(std::string_view field);
// The longest beginning of text that takes at most budget bytes as a field and ends between two
// UTF-8 characters (a byte that starts no well-formed sequence counts as one character).
std::string_view FitField(std::string_view text, size_t budget);

// The "chat" line the world passes on for a text said (type 0) or whispered (type 2) by the
// avatar of that session and shown name.
std::string EncodeChat(int32_t type, int32_t session, std::string_view name, std::string_view text);

std::string EncodeAvatar(std::string_view name, const AvatarRecord& avatar);
// From the fields after the name; nothing when they are not eleven or a number is bad.
std::optional<AvatarRecord> DecodeAvatar(const std::vector<std::string>& fields);

// Cuts complete lines off the front of a receive buffer. Returns false when the buffer holds a
// line, or an unfinished tail, longer than kMaxLineBytes.
bool TakeLines(std::string& buffer, std::vector<std::string>& lines);

// One line cut from a received stream by LineReader.
struct ReceivedLine {
    std::string text;      // without its LF; empty for a line too long
    bool tooLong = false;  // longer than kMaxLineBytes: skipped, never held
};

// Cuts a received byte stream into lines for a reader that outlives one bad line: a line longer
// than kMaxLineBytes is reported once, as soon as it passes the limit, and its bytes are thrown
// away up to its LF, so at most one line's worth of bytes is ever held.
class LineReader {
  public:
    // Takes the next bytes of the stream; adds each line they finish, and each line that passes
    // the limit in them, to lines in stream order.
    void Feed(std::string_view bytes, std::vector<ReceivedLine>& lines);
    // Bytes of an unfinished line held (none while a line too long is being skipped).
    size_t Held() const { return m_partial.size(); }

  private:
    std::string m_partial;
    bool m_skipping = false;
};

// "host:port" for a loopback host (127.x.x.x or localhost); nothing otherwise.
struct LoopbackAddress {
    std::string host;
    uint16_t port = 0;
};
std::optional<LoopbackAddress> ParseLoopbackAddress(std::string_view text);

}  // namespace tally::sim
