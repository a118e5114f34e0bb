// The world's line protocol as a peer's bytes reach it: cut into lines (LineReader, and
// TakeLines on the same bytes), each line decoded, and what decodes encoded again.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "simworld/protocol.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

using tally::fuzz::Check;
namespace sim = tally::sim;

// The stream arrives in pieces of these sizes in turn, so a line is often split mid-escape.
constexpr size_t kPieceSizes[] = {1, 7, 64, 3, 4096};

void CheckDecoded(std::string_view line) {
    const auto parts = sim::DecodeLine(line);
    if (!parts)
        return;
    Check(!parts->empty() && !parts->front().empty(), "a decoded line has a name");
    const std::vector<std::string> fields(parts->begin() + 1, parts->end());
    // Escapes have one spelling and every other byte stands for itself, so the encoding of what
    // was decoded is the line itself. (Only fields are encoded: a name is one of the protocol's
    // own words, and an escape in a received name just makes a name nobody knows.)
    const std::string_view name = line.substr(0, line.find('\t'));
    if (name.find('\\') == std::string_view::npos)
        Check(sim::EncodeLine(parts->front(), fields) == line,
              "a decoded line encodes back to itself");
    for (const std::string& field : fields) {
        for (size_t budget : {size_t{0}, size_t{1}, field.size() / 2, field.size()}) {
            const std::string_view fitted = sim::FitField(field, budget);
            Check(std::string_view(field).substr(0, fitted.size()) == fitted,
                  "a fitted field is a beginning of the text");
            Check(sim::EscapedSize(fitted) <= budget, "a fitted field keeps to its budget");
        }
    }
    if (const auto avatar = sim::DecodeAvatar(fields)) {
        const auto again = sim::DecodeLine(sim::EncodeAvatar(sim::kMsgAdd, *avatar));
        Check(again.has_value(), "an encoded avatar decodes");
        const std::vector<std::string> againFields(again->begin() + 1, again->end());
        const auto avatarAgain = sim::DecodeAvatar(againFields);
        Check(avatarAgain && avatarAgain->session == avatar->session &&
                  avatarAgain->name == avatar->name && avatarAgain->citizen == avatar->citizen &&
                  avatarAgain->gesture == avatar->gesture,
              "an avatar comes back unchanged");
    }
    if (const auto address = sim::ParseLoopbackAddress(line)) {
        Check(address->port != 0, "a loopback address has a port");
        Check(address->host == "localhost" || address->host.rfind("127.", 0) == 0,
              "a loopback address is a loopback host");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view stream(reinterpret_cast<const char*>(data), size);

    sim::LineReader reader;
    std::vector<sim::ReceivedLine> received;
    size_t at = 0;
    for (size_t piece = 0; at < stream.size(); ++piece) {
        const size_t length = kPieceSizes[piece % std::size(kPieceSizes)];
        reader.Feed(stream.substr(at, length), received);
        at += std::min(length, stream.size() - at);
        Check(reader.Held() <= sim::kMaxLineBytes, "the reader holds at most one line");
    }

    std::string buffer(stream);
    std::vector<std::string> taken;
    if (sim::TakeLines(buffer, taken)) {
        // Without a line too long, both cutters see the same complete lines.
        Check(taken.size() == received.size(), "both cutters find the same lines");
        for (size_t i = 0; i < taken.size(); ++i)
            Check(!received[i].tooLong && received[i].text == taken[i],
                  "both cutters find the same lines");
        Check(buffer.size() == reader.Held(), "both cutters keep the same unfinished line");
    }

    for (const sim::ReceivedLine& line : received) {
        Check(line.text.size() <= sim::kMaxLineBytes, "no line passes the limit");
        Check(line.text.find('\n') == std::string::npos, "a line holds no LF");
        if (!line.tooLong)
            CheckDecoded(line.text);
    }
    return 0;
}
