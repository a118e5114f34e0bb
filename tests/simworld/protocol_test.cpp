// The line protocol's encoding: what goes in comes out, and what is not well formed is refused.

#include "simworld/protocol.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>
#include "tests/case_name.h"

namespace tally::sim {
namespace {

// Parameterised gtest suites fix how the line protocol behaves: EncodeLine and DecodeLine must
// return any field list unchanged on a single line, and DecodeLine must refuse malformed lines.
// ParseNumber reads 32-bit integers strictly, and the avatar encoders carry all eleven attributes.
// TakeLines and LineReader split a byte stream under kMaxLineBytes, FitField trims text to a
// budget counted after escaping, and ParseLoopbackAddress keeps only loopback hosts. Each case
// type derives from NamedCase so that CaseName() can name the generated tests, and no state is
// shared between cases.
struct RoundTripCase : NamedCase {
    std::vector<std::string> fields;
};
class RoundTripTest : public ::testing::TestWithParam<RoundTripCase> {};

// The encoded line may hold neither LF nor CR, so line breaks inside fields must come out escaped;
// decoding gives the message name as element zero, then the fields in order.
TEST_P(RoundTripTest, FieldsComeBackUnchangedOnOneLine) {
    std::string line = EncodeLine("chat", GetParam().fields);
    EXPECT_EQ(line.find('\n'), std::string::npos);
    EXPECT_EQ(line.find('\r'), std::string::npos);
    auto decoded = DecodeLine(line);
    // ASSERT rather than EXPECT, because the next lines dereference the optional.
    ASSERT_TRUE(decoded.has_value());
    // Built as "chat" followed by the case's fields, matching DecodeLine putting the name first.
    std::vector<std::string> expected{"chat"};
    expected.insert(expected.end(), GetParam().fields.begin(), GetParam().fields.end());
    EXPECT_EQ(*decoded, expected);
}

// The rows cover empty fields, raw CR, LF and tab, backslashes, text that already looks like an
// escape (so the backslash itself must be escaped to come back unchanged), multi-byte UTF-8 passed
// through, and a line holding only the name.
INSTANTIATE_TEST_SUITE_P(Texts, RoundTripTest,
                         ::testing::ValuesIn(std::vector<RoundTripCase>{
                             {"Plain", {"2", "17", "Marla", "vote 2"}},
                             {"EmptyFields", {"", "", ""}},
                             {"LineBreaksAndTabs", {"a\r\nb", "c\td", "\n"}},
                             {"Backslashes", {"\\", "\\n", "C:\\results.txt"}},
                             {"EscapeLookalikes", {"\\t\\\\", "tab\\"}},
                             {"Utf8", {"Grüße", "投票"}},
                             {"NoFields", {}},
                         }),
                         CaseName());

struct BadLineCase : NamedCase {
    std::string line;
};
class BadLineTest : public ::testing::TestWithParam<BadLineCase> {};

TEST_P(BadLineTest, IsNotDecoded) {
    // Every row must give an empty optional, whatever the reason for the refusal.
    EXPECT_FALSE(DecodeLine(GetParam().line).has_value());
}

// Each row breaks one rule: no text at all, an empty name before the first tab, a backslash
// followed by an unknown letter or by nothing, and a raw CR, control byte or DEL inside a field.
INSTANTIATE_TEST_SUITE_P(Lines, BadLineTest,
                         ::testing::ValuesIn(std::vector<BadLineCase>{
                             {"Empty", ""},
                             {"EmptyName", "\tfield"},
                             {"UnknownEscape", "say\thello\\x"},
                             {"DanglingBackslash", "say\thello\\"},
                             {"RawCarriageReturn", "say\thello\r"},
                             {"RawControlCharacter", std::string("say\thel\x01lo")},
                             {"RawDelete", "say\thel\x7flo"},
                         }),
                         CaseName());

struct NumberCase : NamedCase {
    // A C string, so the empty-text row passes "" rather than a null pointer.
    const char* text;
    // std::nullopt where the text must be refused.
    std::optional<int32_t> expected;
};
class NumberTest : public ::testing::TestWithParam<NumberCase> {};

TEST_P(NumberTest, IsReadStrictly) {
    EXPECT_EQ(ParseNumber(GetParam().text), GetParam().expected);
}

// Both ends of int32_t are read, while one past INT32_MAX, a leading plus or blank, trailing
// letters, a decimal point and empty text are all refused.
INSTANTIATE_TEST_SUITE_P(Numbers, NumberTest,
                         ::testing::ValuesIn(std::vector<NumberCase>{
                             {"Zero", "0", 0},
                             {"Negative", "-2147483648", INT32_MIN},
                             {"Largest", "2147483647", INT32_MAX},
                             {"Overflow", "2147483648", std::nullopt},
                             {"Plus", "+5", std::nullopt},
                             {"Blank", " 5", std::nullopt},
                             {"Trailing", "5x", std::nullopt},
                             {"Fraction", "1.5", std::nullopt},
                             {"EmptyText", "", std::nullopt},
                         }),
                         CaseName());

TEST(AvatarRecordTest, ElevenAttributesRoundTripAndAShortRecordIsRefused) {
    // The values fill AvatarRecord in its declaration order; the name keeps its quotes through
    // encoding, and the two zeros between type and version are not checked below.
    AvatarRecord avatar{7, "\"Guest\"", -1000, 20, 3000, 900, 255, 0, 0, 4, 3};
    auto decoded = DecodeLine(EncodeAvatar("add", avatar));
    ASSERT_TRUE(decoded.has_value());
    // DecodeAvatar takes only the fields after the message name, hence begin() + 1.
    auto back = DecodeAvatar({decoded->begin() + 1, decoded->end()});
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->session, 7);
    EXPECT_EQ(back->name, "\"Guest\"");
    EXPECT_EQ(back->x, -1000);
    EXPECT_EQ(back->y, 20);
    EXPECT_EQ(back->z, 3000);
    EXPECT_EQ(back->yaw, 900);
    EXPECT_EQ(back->type, 255);
    EXPECT_EQ(back->version, 4);
    EXPECT_EQ(back->gesture, 3);
    // Dropping the last field leaves ten attributes, which must be refused.
    EXPECT_FALSE(DecodeAvatar({decoded->begin() + 1, decoded->end() - 1}).has_value());
}

TEST(TakeLinesTest, KeepsAnUnfinishedTailAndRefusesOversizedLines) {
    // "thr" has no newline, so it must stay in buffer for the next read while the complete lines
    // move out without their '\n'.
    std::string buffer = "one\ntwo\nthr";
    std::vector<std::string> lines;
    EXPECT_TRUE(TakeLines(buffer, lines));
    EXPECT_EQ(lines, (std::vector<std::string>{"one", "two"}));
    EXPECT_EQ(buffer, "thr");

    // A line of exactly kMaxLineBytes, not counting its newline, is the longest accepted.
    std::string longest(kMaxLineBytes, 'x');
    std::string fits = longest + "\n";
    lines.clear();
    EXPECT_TRUE(TakeLines(fits, lines));
    EXPECT_EQ(lines.size(), 1u);

    // One byte over fails whether or not the newline has come: the unfinished tail already passes
    // the limit.
    std::string tooLong = longest + "x\n";
    EXPECT_FALSE(TakeLines(tooLong, lines));
    std::string unfinished = longest + "x";
    EXPECT_FALSE(TakeLines(unfinished, lines));
}

// A line too long shows as this in the expected lines of a LineReaderCase.
constexpr const char* kTooLong = "<too long>";

struct LineReaderCase : NamedCase {
    // Pieces may split a line anywhere, including inside a line that is too long.
    std::vector<std::string> pieces;  // fed one after the other
    // kTooLong stands for a ReceivedLine flagged too long.
    std::vector<std::string> lines;   // what comes out, in order
};
class LineReaderTest : public ::testing::TestWithParam<LineReaderCase> {};

TEST_P(LineReaderTest, SkipsALineTooLongAndReadsOn) {
    LineReader reader;
    std::vector<ReceivedLine> received;
    // After every piece the reader may hold at most kMaxLineBytes, so an overlong line is dropped
    // as it arrives rather than kept in memory.
    for (const auto& piece : GetParam().pieces) {
        reader.Feed(piece, received);
        EXPECT_LE(reader.Held(), kMaxLineBytes);
    }
    std::vector<std::string> lines;
    for (const auto& line : received) {
        // A line flagged too long must carry no text.
        EXPECT_TRUE(!line.tooLong || line.text.empty());
        lines.push_back(line.tooLong ? kTooLong : line.text);
    }
    EXPECT_EQ(lines, GetParam().lines);
}

// kLongest is exactly at the limit; kOneTooMany is one byte over.
const std::string kLongest(kMaxLineBytes, 'x');
const std::string kOneTooMany(kMaxLineBytes + 1, 'y');

// Empty pieces change nothing and an unfinished tail is never reported. A line that passes the
// limit is reported once, as soon as it passes, even before its newline, and is then skipped
// through that newline so that "next" reads normally. In OverInTheLastPiece the limit is only
// passed by the "z" piece, and the "zz" after it is dropped with the line.
INSTANTIATE_TEST_SUITE_P(
    Streams, LineReaderTest,
    ::testing::ValuesIn(std::vector<LineReaderCase>{
        {"LinesAcrossPieces", {"one\ntw", "o\n", "", "thr"}, {"one", "two"}},
        {"EmptyLines", {"\n\na\n"}, {"", "", "a"}},
        {"LongestLineKept", {kLongest + "\nnext\n"}, {kLongest, "next"}},
        {"OneByteOverSkipped", {kOneTooMany + "\nnext\n"}, {kTooLong, "next"}},
        {"ReportedBeforeItsEnd", {kOneTooMany}, {kTooLong}},
        {"OverInTheLastPiece", {kLongest, "z", "zz\nnext\n"}, {kTooLong, "next"}},
        {"HugeLineInPiecesReportedOnce",
         {kOneTooMany, kOneTooMany, kOneTooMany + "\n", "next\n"},
         {kTooLong, "next"}},
        {"TwoLinesTooLong",
         {kOneTooMany + "\n" + kOneTooMany + "\nnext\n"},
         {kTooLong, kTooLong, "next"}},
    }),
    CaseName());

struct FitCase : NamedCase {
    std::string text;
    size_t budget;
    std::string expected;
};
class FitFieldTest : public ::testing::TestWithParam<FitCase> {};

TEST_P(FitFieldTest, CutsBetweenCharactersCountingEscapes) {
    // FitField returns a view of a prefix of the text; the check holds its escaped size to the
    // budget.
    const std::string_view fitted = FitField(GetParam().text, GetParam().budget);
    EXPECT_EQ(fitted, GetParam().expected);
    EXPECT_LE(EscapedSize(fitted), GetParam().budget);
}

// Budgets count escaped bytes: "a\\b" with 2 keeps "a" because the backslash takes two, and
// "a\r\nb" with 4 keeps "a\r" (1+2) since '\n' needs two more. Characters are never split: three é
// of 2 bytes in 5 keep two, € of 3 bytes in 5 keeps one, and a 4-byte emoji in 3 keeps nothing.
// Invalid bytes count as one character each, as does a lead byte left unfinished at the end.
INSTANTIATE_TEST_SUITE_P(Texts, FitFieldTest,
                         ::testing::ValuesIn(std::vector<FitCase>{
                             {"FitsWhole", "vote 2", 6, "vote 2"},
                             {"AsciiCutAtTheBudget", "abcdef", 4, "abcd"},
                             {"TwoByteCharacterNotSplit", "\u00e9\u00e9\u00e9", 5, "\u00e9\u00e9"},
                             {"ThreeByteCharacterNotSplit", "\u20ac\u20ac", 5, "\u20ac"},
                             {"FourByteCharacterNotSplit", "\U0001F600x", 3, ""},
                             {"BackslashCountsTwice", "a\\b", 2, "a"},
                             {"LineBreaksCountTwice", "a\r\nb", 4, "a\r"},
                             {"MalformedBytesAreCharacters", "\xff\xfe", 1, "\xff"},
                             {"UnfinishedSequenceIsACharacter", "a\xc3", 2, "a\xc3"},
                             {"NothingFits", "abc", 0, ""},
                         }),
                         CaseName());

struct AddressCase : NamedCase {
    const char* text;
    bool accepted;
};
class AddressTest : public ::testing::TestWithParam<AddressCase> {};

TEST_P(AddressTest, OnlyLoopbackHostsAreUsed) {
    // Only whether an address comes back is compared, not its parsed value.
    EXPECT_EQ(ParseLoopbackAddress(GetParam().text).has_value(), GetParam().accepted);
}

// Any 127.x.x.x host and localhost pass, while a name that merely begins with a loopback address,
// an octet above 255, a missing port, port 0 and port 65536 are all refused.
INSTANTIATE_TEST_SUITE_P(Addresses, AddressTest,
                         ::testing::ValuesIn(std::vector<AddressCase>{
                             {"Default", "127.0.0.1:6670", true},
                             {"OtherLoopback", "127.1.2.3:80", true},
                             {"Localhost", "localhost:6670", true},
                             {"RemoteHost", "192.168.1.5:6670", false},
                             {"NameOfARemoteHost", "example.org:6670", false},
                             {"LoopbackLookalike", "127.0.0.1.example.org:6670", false},
                             {"OctetTooLarge", "127.0.0.256:6670", false},
                             {"NoPort", "127.0.0.1", false},
                             {"PortZero", "127.0.0.1:0", false},
                             {"PortTooLarge", "127.0.0.1:65536", false},
                         }),
                         CaseName());

}  // namespace
}  // namespace tally::sim
