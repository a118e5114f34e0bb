/*
 * Checks the text IniFiles writes: where a new key, section or value lands, which writes append in
 * place and which rewrite the file, and how values round-trip. It also checks that WriteKeys
 * matches single Writes, that [Results] moves to the end, which file modes result, and how
 * sections are cleared and replaced. Most tests first Read the file so its parsed copy is held in
 * memory, as in a running program. They then compare inodes: the same inode means an append, a new
 * one a rewrite. Forget drops the parsed copy so the read-back comes from disk, and EntryCount
 * checks that no stray file stays in the folder.
 */
#include <sys/stat.h>

#include <string>
#include <vector>

#include "common/failure.h"
#include "settings/ini.h"
#include "tests/case_name.h"
#include "tests/support/ini_folder.h"

namespace tally {
namespace {

// Where a write puts its line, and whether it could append instead of rewriting.
struct LayoutCase : NamedCase {
    std::string before;  // empty: no file yet
    const char* section;
    const char* key;
    const char* value;
    std::string after;
    bool appended;  // the file kept its inode and its old bytes as a prefix
};

// Only writes whose new lines go at the very end are appends: a new key of the last section, or a
// new section when there is no [Results]. A new key of an earlier section, or a new section placed
// before [Results], is a rewrite. A missing final line end is added before the appended line.
const std::vector<LayoutCase> kLayoutCases = {
    {"CreatesFileSectionAndKey", "", "Choices", "Question", "Q", "[Choices]\r\nQuestion=Q\r\n",
     false},
    {"NewKeyOfLastSectionIsAppended", "[Results]\r\n812=2\r\n", "Results", "337", "1",
     "[Results]\r\n812=2\r\n337=1\r\n", true},
    {"NewKeyGoesToTheEndOfItsSection", "[A]\r\nk=1\r\n[B]\r\nj=2\r\n", "A", "m", "3",
     "[A]\r\nk=1\r\nm=3\r\n[B]\r\nj=2\r\n", false},
    {"ExistingValueReplacedKeyKeepsItsSpelling", "[A]\r\nQuestion=old\r\n[B]\r\n", "a", "QUESTION",
     "new", "[A]\r\nQuestion=new\r\n[B]\r\n", false},
    {"NewSectionGoesBeforeResults", "[Choices]\r\nChoice1=x\r\n[Results]\r\n1=1\r\n",
     "WelcomeMessage", "Enabled", "1",
     "[Choices]\r\nChoice1=x\r\n[WelcomeMessage]\r\nEnabled=1\r\n[Results]\r\n1=1\r\n", false},
    {"NewSectionAppendedWithoutResults", "[Choices]\r\nChoice1=x\r\n", "WelcomeMessage", "Enabled",
     "1", "[Choices]\r\nChoice1=x\r\n[WelcomeMessage]\r\nEnabled=1\r\n", true},
    {"MissingFinalLineEndIsAddedFirst", "[Results]\r\n812=2", "Results", "337", "1",
     "[Results]\r\n812=2\r\n337=1\r\n", true},
    {"HeaderWithoutLineEnd", "[Results]", "Results", "337", "1", "[Results]\r\n337=1\r\n", true},
    {"NoBlankLineBeforeTheNewKey", "[A]\r\nk=1\r\n\r\n[B]\r\n", "A", "m", "2",
     "[A]\r\nk=1\r\nm=2\r\n\r\n[B]\r\n", false},
    {"HeaderOnlyValueInsideQuestionIsNoSection", "[Choices]\r\nQuestion=[Results]\r\n", "Results",
     "5", "1", "[Choices]\r\nQuestion=[Results]\r\n[Results]\r\n5=1\r\n", true},
};

class IniLayoutTest : public IniFolder, public testing::WithParamInterface<LayoutCase> {};

TEST_P(IniLayoutTest, WritesTheExpectedText) {
    const LayoutCase& c = GetParam();
    const std::string file = Path("f.ini");
    if (!c.before.empty())
        WriteRaw(file, c.before);
    // Parse first, as a running program has, so the append path is the one taken.
    ini.Read(c.section, c.key, file);
    // Inode 0 stands for "no file before"; the append check below is skipped in that case.
    ino_t inode = c.before.empty() ? 0 : Inode(file);
    ini.Write(c.value, c.section, c.key, file);
    EXPECT_EQ(ReadRaw(file), c.after);
    if (!c.before.empty()) {
        // The inode is unchanged exactly when the row says the write was an append.
        EXPECT_EQ(Inode(file) == inode, c.appended);
    }
    EXPECT_EQ(ini.Read(c.section, c.key, file), c.value);
    ini.Forget();
    // After Forget the value comes from disk and must match what the in-memory copy gave.
    EXPECT_EQ(ini.Read(c.section, c.key, file), c.value);
    EXPECT_EQ(EntryCount(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Cases, IniLayoutTest, testing::ValuesIn(kLayoutCases), CaseName());

// Values that must come back exactly and never make another line, key or section.
struct ValueCase : NamedCase {
    std::string value;
};

// Values with line ends are stored in one line, encoded after a leading \* marker with escapes
// such as \n. Values that already begin with \*, end in a backslash, or hold bytes above 127 or a
// NUL must also come back exactly.
const std::vector<ValueCase> kValueCases = {
    {"Plain", "Welcome, %p! Today's question: %q"},
    {"Empty", ""},
    {"CrLf", "Line one\r\nLine two"},
    {"LoneLf", "a\nb"},
    {"LoneCr", "a\rb"},
    {"InjectsSection", "x\r\n[Results]\r\n999=1"},
    {"InjectsKey", "x\nChoice9=evil"},
    {"BackslashPath", "c:\\results.txt"},
    {"BackslashesWithBreak", "c:\\r\\n\r\n\\"},
    {"BeginsWithMarker", "\\*not encoded by hand"},
    {"TrailingBackslash", "end\\"},
    {"EightBit", std::string("caf\xe9 \x80\x01", 7)},
    {"NulInside", std::string("a\0b", 3)},
};

class IniValueTest : public IniFolder, public testing::WithParamInterface<ValueCase> {};

TEST_P(IniValueTest, RoundTripsAndStaysOnOneLine) {
    const std::string file = Path("f.ini");
    // The value sits between a section before it and [Results] after it, so a line end that leaked
    // through would show as an extra key or section.
    ini.Write("keep", "Before", "k", file);
    ini.Write(GetParam().value, "WelcomeMessage", "Message", file);
    ini.Write("1", "Results", "555", file);
    ini.Forget();
    EXPECT_EQ(ini.Read("WelcomeMessage", "Message", file), GetParam().value);
    EXPECT_EQ(ini.Read("Before", "k", file), "keep");
    EXPECT_EQ(ini.ReadSection("Results", file), "555=1\r\n");
    EXPECT_EQ(ini.Read("WelcomeMessage", "Choice9", file), kIniNotFound);
    // Three headers and three key lines, nothing else.
    std::string text = ReadRaw(file);
    // Six CRLFs: three header lines and three key lines.
    size_t lineEnds = 0;
    for (size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at + 2))
        ++lineEnds;
    EXPECT_EQ(lineEnds, 6u);
    // The first CR or LF in the text must be the start of a CRLF.
    EXPECT_EQ(text.find_first_of("\r\n"), text.find("\r\n"));
}

INSTANTIATE_TEST_SUITE_P(Cases, IniValueTest, testing::ValuesIn(kValueCases), CaseName());

// Several keys in one write: the text the same keys written one after another give, reached with
// one durable write (an append when they only add lines at the end).
struct KeysCase : NamedCase {
    std::string before;  // empty: no file yet
    std::vector<std::pair<std::string, std::string>> keys;
    bool appended;  // the file kept its inode
};

// In each row the keys go to [BotInfo]. The row is an append only when every key is new and
// [BotInfo] is the last section, or when no value changes.
const std::vector<KeysCase> kKeysCases = {
    {"CreatesTheFile", "", {{"Citnum", "1"}, {"PPW", ""}, {"World", "Meadow"}}, false},
    {"ReplacesAndAddsInTheSection",
     "[BotInfo]\r\nCitnum=9\r\nOther=x\r\n[Update]\r\nSite=s\r\n",
     {{"Citnum", "1"}, {"World", "Meadow"}, {"citnum", "2"}},
     false},
    {"NewSectionBeforeResults",
     "[A]\r\nk=1\r\n[Results]\r\n1=1\r\n",
     {{"Name", "Pollster"}, {"Avatar", "3"}},
     false},
    {"OnlyNewKeysOfTheLastSectionAreOneAppend",
     "[BotInfo]\r\nCitnum=1\r\n",
     {{"World", "Meadow"}, {"Name", "Pollster"}},
     true},
    {"NewKeysAfterALastLineWithoutItsEnd",
     "[BotInfo]\r\nCitnum=1",
     {{"World", "Meadow"}, {"Name", "Pollster"}},
     true},
    // The same key twice, or one new and one present: planned one after the other.
    {"ANewKeyTwice", "[BotInfo]\r\nCitnum=1\r\n", {{"World", "A"}, {"world", "B"}}, true},
    {"NewThenPresentKey", "[BotInfo]\r\nCitnum=1\r\n", {{"World", "A"}, {"Citnum", "2"}}, false},
    {"UnchangedValuesWriteNothing",
     "[BotInfo]\r\nCitnum=1\r\nName=P\r\n",
     {{"Citnum", "1"}, {"Name", "P"}},
     true},
    // Present keys replaced and new ones added in one pass over the text.
    {"PresentKeysInAnyOrderAndNewOnes",
     "[BotInfo]\r\nA=1\r\nB=2\r\nC=3\r\n[Update]\r\nS=s\r\n",
     {{"C", "9"}, {"New", "n"}, {"a", "8"}, {"B", "2"}},
     false},
    {"PresentKeyAndALastLineWithoutItsEnd",
     "[BotInfo]\r\nCitnum=1\r\nName=P",
     {{"Name", "Q"}, {"World", "M"}},
     false},
    {"PresentKeysOfALargeSection",
     [] {
         // 2000 keys in [BotInfo] make the section large enough to get its key index, with [Other]
         // before it.
         std::string text = "[Other]\r\nk=v\r\n[BotInfo]\r\n";
         for (int i = 0; i < 2000; ++i)
             text += std::to_string(i) + "=" + std::to_string(i % 3) + "\r\n";
         return text;
     }(),
     {{"1500", "x"}, {"7", "y"}, {"2001", "z"}, {"Citnum", "4"}},
     false},
};

class IniWriteKeysTest : public IniFolder, public testing::WithParamInterface<KeysCase> {};

TEST_P(IniWriteKeysTest, GivesTheTextOfOneWriteAfterAnother) {
    const KeysCase& c = GetParam();
    const std::string oneByOne = Path("one-by-one.ini");
    const std::string together = Path("together.ini");
    if (!c.before.empty()) {
        WriteRaw(oneByOne, c.before);
        WriteRaw(together, c.before);
    }
    // The reference file is built with one Write per key, in order.
    for (const auto& [key, value] : c.keys)
        ini.Write(value, "BotInfo", key, oneByOne);

    // Parse the file first so WriteKeys can take the append path.
    ini.Read("BotInfo", "Citnum", together);
    ino_t inode = c.before.empty() ? 0 : Inode(together);
    ini.WriteKeys("BotInfo", c.keys, together);
    EXPECT_EQ(ReadRaw(together), ReadRaw(oneByOne));
    if (!c.before.empty()) {
        EXPECT_EQ(Inode(together) == inode, c.appended);
    }
    ini.Forget();
    EXPECT_EQ(ini.Read("BotInfo", c.keys.back().first, together), c.keys.back().second);
    // Two files: one-by-one.ini and together.ini, and nothing left over.
    EXPECT_EQ(EntryCount(), 2u);
}

INSTANTIATE_TEST_SUITE_P(Cases, IniWriteKeysTest, testing::ValuesIn(kKeysCases), CaseName());

// A [Results] section that another section follows moves to the end in the one rewrite of its
// first write; from then on a vote is an appended line.
struct ResultsMoveCase : NamedCase {
    std::string before;
    const char* key;
    const char* value;
    std::string after;
    bool thenAppends;  // the next new key is an append (same inode, one more line)
};

// Each row moves [Results] to the end in its first write. The two-sections row stays in place and
// rewrites on each new key.
const std::vector<ResultsMoveCase> kResultsMoveCases = {
    {"ResultsFirst", "[Results]\r\n1=1\r\n[Choices]\r\nQuestion=Q\r\n", "5", "2",
     "[Choices]\r\nQuestion=Q\r\n[Results]\r\n1=1\r\n5=2\r\n", true},
    {"ResultsBetweenAndNoFinalLineEnd",
     "[Choices]\r\nChoice1=a\r\n[Results]\r\n1=1\r\n[WelcomeMessage]\r\nEnabled=1", "5", "2",
     "[Choices]\r\nChoice1=a\r\n[WelcomeMessage]\r\nEnabled=1\r\n[Results]\r\n1=1\r\n5=2\r\n",
     true},
    {"LowerCaseHeaderAndTextBeforeTheFirstSectionKept",
     "; kept\r\n[results]\r\n1=1\r\n[A]\r\nk=v\r\n[B]\r\n", "5", "2",
     "; kept\r\n[A]\r\nk=v\r\n[B]\r\n[results]\r\n1=1\r\n5=2\r\n", true},
    {"ExistingVoterReplaced", "[Results]\r\n5=1\r\n[Choices]\r\nQ=1\r\n", "5", "2",
     "[Choices]\r\nQ=1\r\n[Results]\r\n5=2\r\n", true},
    {"EmptyResultsSection", "[Results]\r\n[Choices]\r\nQ=1\r\n", "5", "2",
     "[Choices]\r\nQ=1\r\n[Results]\r\n5=2\r\n", true},
    // Moving the first of two would make the other one the section that is read.
    {"TwoResultsSectionsStayInPlace", "[Results]\r\n1=1\r\n[A]\r\n[Results]\r\n9=9\r\n", "5", "2",
     "[Results]\r\n1=1\r\n5=2\r\n[A]\r\n[Results]\r\n9=9\r\n", false},
};

class ResultsMoveTest : public IniFolder, public testing::WithParamInterface<ResultsMoveCase> {};

TEST_P(ResultsMoveTest, MovesOnceThenAppends) {
    const ResultsMoveCase& c = GetParam();
    const std::string file = Path("results.txt");
    WriteRaw(file, c.before);
    ini.Read("Results", c.key, file);
    const ino_t before = Inode(file);
    ini.Write(c.value, "Results", c.key, file);
    EXPECT_EQ(ReadRaw(file), c.after);
    // The move is one rewrite, so the inode changes.
    EXPECT_NE(Inode(file), before) << "one atomic rewrite";

    const ino_t moved = Inode(file);
    ini.Write("1", "Results", "99", file);
    // After the move, the next new key 99 is an append at the end.
    EXPECT_EQ(Inode(file) == moved, c.thenAppends);
    if (c.thenAppends) {
        EXPECT_EQ(ReadRaw(file), c.after + "99=1\r\n");
    }
    ini.Forget();
    EXPECT_EQ(ini.Read("Results", c.key, file), c.value);
    EXPECT_EQ(EntryCount(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Cases, ResultsMoveTest, testing::ValuesIn(kResultsMoveCases), CaseName());

// config.ini may hold a privilege password (a first run writes the sample's): written owner-only
// it is 0600 however it was before and whichever way the write goes; other files keep their mode.
struct AccessCase : NamedCase {
    // before is the file's text (empty means no file yet), modeBefore its mode, access how
    // WriteKeys is asked to write, keys what it writes, and modeAfter the mode the file must end
    // with.
    std::string before;  // empty: no file yet
    mode_t modeBefore;
    FileAccess access;
    std::vector<std::pair<std::string, std::string>> keys;
    mode_t modeAfter;
};

// Owner-only ends at 0600 even when the values are unchanged, as in ReadableByAllUnchanged. With
// Default, a 0644 file keeps 0644.
const std::vector<AccessCase> kAccessCases = {
    {"NewFile", "", 0, FileAccess::OwnerOnly, {{"Citnum", "1"}}, 0600},
    {"ReadableByAllRewritten",
     "[BotInfo]\r\nPPW=tally-bot-1001\r\n[Update]\r\n",
     0644,
     FileAccess::OwnerOnly,
     {{"PPW", ""}},
     0600},
    {"ReadableByAllAppended",
     "[BotInfo]\r\nCitnum=1\r\n",
     0644,
     FileAccess::OwnerOnly,
     {{"Name", "P"}},
     0600},
    {"ReadableByAllUnchanged",
     "[BotInfo]\r\nCitnum=1\r\n",
     0666,
     FileAccess::OwnerOnly,
     {{"Citnum", "1"}},
     0600},
    {"OwnerOnlyStays",
     "[BotInfo]\r\nCitnum=1\r\n[X]\r\n",
     0600,
     FileAccess::OwnerOnly,
     {{"Citnum", "2"}},
     0600},
    {"OtherFilesKeepTheirMode",
     "[BotInfo]\r\nCitnum=1\r\n[X]\r\n",
     0644,
     FileAccess::Default,
     {{"Citnum", "2"}},
     0644},
};

class IniAccessTest : public IniFolder, public testing::WithParamInterface<AccessCase> {};

TEST_P(IniAccessTest, LeavesTheFileWithItsMode) {
    const AccessCase& c = GetParam();
    const std::string file = Path("config.ini");
    if (!c.before.empty()) {
        WriteRaw(file, c.before);
        ASSERT_EQ(::chmod(file.c_str(), c.modeBefore), 0);
    }
    ini.Read("BotInfo", "Citnum", file);
    // The fourth argument picks owner-only or default access for the write.
    ini.WriteKeys("BotInfo", c.keys, file, c.access);
    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, c.modeAfter);
    ini.Forget();
    EXPECT_EQ(ini.Read("BotInfo", c.keys.back().first, file), c.keys.back().second);
    EXPECT_EQ(EntryCount(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Cases, IniAccessTest, testing::ValuesIn(kAccessCases), CaseName());

using IniSectionTest = IniFolder;

TEST_F(IniSectionTest, WriteKeysWithOneBadKeyWritesNone) {
    const std::string file = Path("f.ini");
    WriteRaw(file, "[BotInfo]\r\nCitnum=9\r\n");
    // One bad key among good ones throws, and not even the good key Citnum is written.
    EXPECT_THROW(ini.WriteKeys("BotInfo", {{"Citnum", "1"}, {"a=b", "2"}}, file), RuntimeError);
    EXPECT_EQ(ReadRaw(file), "[BotInfo]\r\nCitnum=9\r\n");
}

TEST_F(IniSectionTest, ClearLeavesNoFormerKeyAndTouchesNothingElse) {
    const std::string file = Path("f.ini");
    WriteRaw(file,
             "[Choices]\r\nQuestion=Q\r\nChoice1=a\r\nChoice2=b\r\nChoice3=c\r\n"
             "[Results]\r\n1=3\r\n");
    ini.Read("Choices", "Question", file);
    // Section names ignore letter case. The header [Choices] stays but all of its keys go, and
    // [Results] is untouched.
    ini.ClearSection("", "choices", file);
    EXPECT_EQ(ReadRaw(file), "[Choices]\r\n[Results]\r\n1=3\r\n");
    EXPECT_EQ(ini.Read("Choices", "Choice3", file), kIniNotFound);
    // The new key goes under the kept header.
    ini.Write("A", "Choices", "Choice1", file);
    EXPECT_EQ(ReadRaw(file), "[Choices]\r\nChoice1=A\r\n[Results]\r\n1=3\r\n");
    // Clearing a section that does not exist writes nothing.
    ini.ClearSection("", "Missing", file);
    EXPECT_EQ(ReadRaw(file), "[Choices]\r\nChoice1=A\r\n[Results]\r\n1=3\r\n");
}

TEST_F(IniSectionTest, ReplaceWritesAllKeysInOrderInOneRewrite) {
    const std::string file = Path("f.ini");
    WriteRaw(file, "[Choices]\r\nQuestion=Q\r\nChoice1=a\r\nChoice2=b\r\n[Results]\r\n1=2\r\n");
    // Choice2 is dropped. The value with a line feed is stored encoded as \*1: Yes\nreally.
    ini.ReplaceSection("Choices", {{"Question", "New?"}, {"Choice1", "1: Yes\nreally"}}, file);
    EXPECT_EQ(ReadRaw(file),
              "[Choices]\r\nQuestion=New?\r\nChoice1=\\*1: Yes\\nreally\r\n"
              "[Results]\r\n1=2\r\n");
    EXPECT_EQ(ini.Read("Choices", "Choice2", file), kIniNotFound);
    // A new section is placed before [Results], so votes can still be appended at the end.
    ini.ReplaceSection("Welcome", {{"Enabled", "0"}}, file);
    EXPECT_EQ(ini.Read("Welcome", "Enabled", file), "0");
    EXPECT_LT(ReadRaw(file).find("[Welcome]"), ReadRaw(file).find("[Results]"));
    EXPECT_EQ(EntryCount(), 1u);
}

TEST_F(IniSectionTest, SeveralSectionsAreReplacedInOneWrite) {
    const std::string file = Path("f.ini");
    WriteRaw(file, "[Choices]\r\nQuestion=Q\r\nChoice1=a\r\n[Results]\r\n1=1\r\n");
    // Choices is replaced in place and the new Poll section goes before [Results], all in one
    // write.
    ini.ReplaceSections({{"Choices", {{"Question", "Q2"}}}, {"Poll", {{"Closed", "1"}}}}, file);
    EXPECT_EQ(ReadRaw(file),
              "[Choices]\r\nQuestion=Q2\r\n[Poll]\r\nClosed=1\r\n[Results]\r\n1=1\r\n");
    EXPECT_EQ(ini.Read("Poll", "Closed", file), "1");
    EXPECT_EQ(EntryCount(), 1u);
    // A bad name in any of them writes none.
    EXPECT_THROW(ini.ReplaceSections({{"Choices", {{"Question", "Q3"}}}, {"Po]ll", {}}}, file),
                 RuntimeError);
    // The bad name Po]ll stops the whole call, so Choices keeps Q2.
    EXPECT_EQ(ini.Read("Choices", "Question", file), "Q2");
}

TEST_F(IniSectionTest, RewriteKeepsTheFileModeAndALinkStaysALink) {
    const std::string target = Path("real.ini");
    const std::string link = Path("link.ini");
    WriteRaw(target, "[A]\r\nk=1\r\n[B]\r\n");
    ::chmod(target.c_str(), 0640);
    std::filesystem::create_symlink(target, link);
    // Writing through a link rewrites the target, keeps its mode 0640, and leaves the link a link.
    ini.Write("2", "A", "k", link);
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(ReadRaw(target), "[A]\r\nk=2\r\n[B]\r\n");
    struct stat info {};
    ::stat(target.c_str(), &info);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
}

TEST_F(IniSectionTest, ManyKeysOfOneSectionStayFindable) {
    // Past the size where a section gets its key index, every key is still found, new keys
    // join the index, and a replaced value is seen.
    const std::string file = Path("f.ini");
    // Keys are the multiples of 7 from 7 to 21000, each with value i % 5. 8 is not a key, while 14
    // (i = 2) holds 2 and 21 (i = 3) holds 3.
    std::string text = "[Results]\r\n";
    for (int i = 1; i <= 3000; ++i)
        text += std::to_string(i * 7) + "=" + std::to_string(i % 5) + "\r\n";
    WriteRaw(file, text);
    // A sample of the keys, one every 111th i.
    for (int i = 1; i <= 3000; i += 111)
        EXPECT_EQ(ini.Read("Results", std::to_string(i * 7), file), std::to_string(i % 5));
    EXPECT_EQ(ini.Read("Results", "8", file), kIniNotFound);
    ini.Write("4", "Results", "8", file);
    EXPECT_EQ(ini.Read("Results", "8", file), "4");
    ini.Write("9", "Results", "14", file);
    EXPECT_EQ(ini.Read("Results", "14", file), "9");
    EXPECT_EQ(ini.Read("Results", "21", file), "3");
    // Several at once: values of the same width and of another width, and a new key; the
    // parsed copy kept in memory answers as a fresh parse of the file does.
    ini.WriteKeys("Results", {{"28", "7"}, {"35", "100"}, {"2", "5"}, {"42", "0"}}, file);
    ini.WriteKeys("Results", {{"49", "8"}, {"3", "6"}}, file);
    IniFiles fresh;
    // A fresh reader parses the file from disk. The kept copy must answer every key, including the
    // largest key 20993 and the added 8, the same way.
    for (const char* key : {"7", "14", "21", "28", "35", "42", "49", "2", "3", "20993", "8"})
        EXPECT_EQ(ini.Read("Results", key, file), fresh.Read("Results", key, file)) << key;
    EXPECT_EQ(ini.Read("Results", "49", file), "8");
}

}  // namespace
}  // namespace tally
