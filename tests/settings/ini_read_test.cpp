#include <fcntl.h>
#include <sys/stat.h>

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "settings/ini.h"
#include "settings/ini_document.h"
#include "tests/case_name.h"
#include "tests/support/ini_folder.h"

namespace tally {
namespace {

struct ReadCase : NamedCase {
    std::string file;
    const char* section;
    const char* key;
    std::string expected;
};

const std::vector<ReadCase> kReadCases = {
    {"PlainValue", "[Choices]\r\nQuestion=Which colour?\r\n", "Choices", "Question",
     "Which colour?"},
    {"MissingKeyIsNotFoundNeverEmpty", "[Choices]\r\nChoice1=1: Red\r\n", "Choices", "Choice2",
     "[NOT FOUND]"},
    {"MissingSection", "[Choices]\r\nQuestion=Q\r\n", "WelcomeMessage", "Message", "[NOT FOUND]"},
    {"PresentButEmptyValue", "[WelcomeMessage]\r\nMessage=\r\n", "WelcomeMessage", "Message", ""},
    {"NamesIgnoreLetterCase", "[choices]\r\nQUESTION=Q\r\n", "Choices", "question", "Q"},
    {"KeyOfAnotherSectionIsNotFound", "[A]\r\nk=1\r\n[B]\r\nj=2\r\n", "B", "k", "[NOT FOUND]"},
    {"FirstOfTwoLinesWins", "[A]\r\nk=first\r\nk=second\r\n", "A", "k", "first"},
    {"ValueKeepsLaterEquals", "[A]\r\nk=a=b\r\n", "A", "k", "a=b"},
    {"OldBackslashPathUnchanged", "[BotInfo]\r\nFileName=c:\\results.txt\r\n", "BotInfo",
     "FileName", "c:\\results.txt"},
    {"OldNetworkPathUnchanged", "[BotInfo]\r\nFileName=\\\\srv\\n\\r.txt\r\n", "BotInfo",
     "FileName", "\\\\srv\\n\\r.txt"},
    {"EncodedValueDecoded", "[W]\r\nMessage=\\*Hi\\r\\nthere \\\\o/\r\n", "W", "Message",
     "Hi\r\nthere \\o/"},
    {"LastLineWithoutLineEnd", "[A]\r\nk=v", "A", "k", "v"},
    {"LineFeedOnlyFile", "[A]\nk=1\n[B]\nk=2\n", "B", "k", "2"},
    {"BracketInsideValueOpensNoSection",
     "[Choices]\r\nQuestion=Which [Results] page?\r\nChoice1=x\r\n", "Choices", "Choice1", "x"},
    {"BlankLinesAndStrayTextIgnored", "[A]\r\n\r\nstray\r\nk=v\r\n", "A", "k", "v"},
    {"LinesBeforeFirstSectionBelongToNone", "k=v\r\n[A]\r\n", "A", "k", "[NOT FOUND]"},
};

// The table runs on the text in memory: the component reads a file's bytes as they are and
// parses them as this does (IniReadFileTest reads from disk).
std::string ReadFromText(const std::string& text, std::string_view section, std::string_view key) {
    const IniDocument document(text);
    const std::optional<std::string_view> stored = document.StoredValue(section, key);
    return stored ? DecodeIniValue(*stored) : std::string(kIniNotFound);
}

class IniReadTest : public testing::TestWithParam<ReadCase> {};

TEST_P(IniReadTest, ReadsTheValue) {
    const ReadCase& c = GetParam();
    EXPECT_EQ(ReadFromText(c.file, c.section, c.key), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, IniReadTest, testing::ValuesIn(kReadCases), CaseName());

using IniReadFileTest = IniFolder;

// The table above runs in memory; here an ordinary file on disk, once: a value, an encoded value
// and a missing key.
TEST_F(IniReadFileTest, ReadsAnOrdinaryFile) {
    const std::string text =
        "[Choices]\r\nQuestion=Which colour?\r\n[W]\r\nMessage=\\*Hi\\r\\nthere\r\n";
    WriteRaw(Path("f.ini"), text);
    EXPECT_EQ(ini.Read("choices", "question", Path("f.ini")), "Which colour?");
    EXPECT_EQ(ini.Read("W", "Message", Path("f.ini")), "Hi\r\nthere");
    EXPECT_EQ(ini.Read("Choices", "Choice1", Path("f.ini")), kIniNotFound);
    // Find reads the same, with nothing instead of the marker.
    EXPECT_EQ(ini.Find("choices", "question", Path("f.ini")), "Which colour?");
    EXPECT_EQ(ini.Find("W", "Message", Path("f.ini")), "Hi\r\nthere");
    EXPECT_EQ(ini.Find("Choices", "Choice1", Path("f.ini")), std::nullopt);
}

TEST_F(IniReadFileTest, MissingFileOrFolderReadsAsNotFoundAndEmptySection) {
    EXPECT_EQ(ini.Read("A", "k", Path("none.ini")), kIniNotFound);
    EXPECT_EQ(ini.Read("A", "k", Path("no/such/folder.ini")), kIniNotFound);
    EXPECT_EQ(ini.Read("A", "k", ""), kIniNotFound);
    EXPECT_EQ(ini.ReadSection("A", Path("none.ini")), "");
}

// Only a missing key is nothing: an empty value, and a value that spells Read's marker, are
// values.
TEST_F(IniReadFileTest, FindTellsAMissingKeyFromEveryValue) {
    const std::string file = Path("f.ini");
    WriteRaw(file, "[A]\r\nempty=\r\nmarker=[NOT FOUND]\r\n");
    EXPECT_EQ(ini.Find("A", "empty", file), std::optional<std::string>(""));
    EXPECT_EQ(ini.Find("A", "marker", file), std::optional<std::string>("[NOT FOUND]"));
    EXPECT_EQ(ini.Find("A", "k", file), std::nullopt);
    EXPECT_EQ(ini.Find("B", "empty", file), std::nullopt);
    EXPECT_EQ(ini.Find("A", "k", Path("none.ini")), std::nullopt);
}

TEST_F(IniReadFileTest, ReadSectionTellsKeysFromNone) {
    WriteRaw(Path("f.ini"), "[Empty]\r\n[Stray]\r\nno key here\r\n[BotInfo]\r\nCitnum=1\r\n");
    EXPECT_EQ(ini.ReadSection("Missing", Path("f.ini")), "");
    EXPECT_EQ(ini.ReadSection("Empty", Path("f.ini")), "");
    EXPECT_EQ(ini.ReadSection("Stray", Path("f.ini")), "");
    EXPECT_EQ(ini.ReadSection("botinfo", Path("f.ini")), "Citnum=1\r\n");
}

TEST_F(IniReadFileTest, SectionTextIsTheRawLinesUpToTheNextHeader) {
    // Mixed line ends before the section: each counts once, as IniNextLine cuts lines.
    WriteRaw(Path("f.ini"),
             "[A]\r\nx=1\ny=2\rz=3\r\n[Results]\r\n812=2\r\n\r\n337=1\r\n[Next]\r\nk=v\r\n");
    std::optional<std::string> seen;
    long long firstLine = 0;
    ini.WithSectionText("results", Path("f.ini"), [&](std::optional<IniSectionText> body) {
        if (body) {
            seen = std::string(body->text);
            firstLine = body->firstLine;
        }
    });
    EXPECT_EQ(seen, "812=2\r\n\r\n337=1\r\n");
    EXPECT_EQ(firstLine, 6);
    bool called = false;
    ini.WithSectionText("Gone", Path("f.ini"), [&](std::optional<IniSectionText> body) {
        called = true;
        EXPECT_FALSE(body.has_value());
    });
    EXPECT_TRUE(called);
}

// The component keeps the file it appended to parsed in place; it must read as the same file
// parsed afresh, also when the file ended in a header without a line end.
TEST_F(IniReadFileTest, SectionTextAfterAnAppendIsThatOfAFreshReading) {
    const std::string file = Path("votes.txt");
    WriteRaw(file, "[Choices]\r\nChoice1=a\r\n[Results]");
    ini.Write("2", "Results", "812", file);
    auto sectionText = [&](IniFiles& reader) {
        std::pair<std::string, long long> seen;
        reader.WithSectionText("Results", file, [&](std::optional<IniSectionText> body) {
            ASSERT_TRUE(body.has_value());
            seen = {std::string(body->text), body->firstLine};
        });
        return seen;
    };
    IniFiles fresh;
    EXPECT_EQ(sectionText(fresh), std::make_pair(std::string("812=2\r\n"), 4LL));
    EXPECT_EQ(sectionText(ini), sectionText(fresh));
}

// The parsed copy is trusted only while the file is the same: each row changes the file behind
// the component's back in another way.
struct ChangeCase : NamedCase {
    void (*change)(const std::string& path);
};

void RenameNewFileOver(const std::string& path) {
    std::ofstream(path + ".new", std::ios::binary) << "[A]\r\nk=2\r\n";
    std::filesystem::rename(path + ".new", path);
}
void AppendInPlace(const std::string& path) {
    std::ofstream(path, std::ios::binary | std::ios::app) << "j=3\r\n";
    std::ofstream(path, std::ios::binary | std::ios::in) << "[A]\r\nk=2";
}
void SameSizeInPlaceWithNewTime(const std::string& path) {
    std::ofstream(path, std::ios::binary | std::ios::in) << "[A]\r\nk=2";
    struct timespec times[2] = {{1000, 0}, {1000, 0}};
    ::utimensat(AT_FDCWD, path.c_str(), times, 0);
}

const std::vector<ChangeCase> kChangeCases = {
    {"RenamedOver", RenameNewFileOver},
    {"GrownInPlace", AppendInPlace},
    {"SameSizeNewTime", SameSizeInPlaceWithNewTime},
};

class IniCacheTest : public IniFolder, public testing::WithParamInterface<ChangeCase> {};

TEST_P(IniCacheTest, OutsideChangeIsSeen) {
    const std::string file = Path("f.ini");
    ini.Write("1", "A", "k", file);
    ASSERT_EQ(ini.Read("A", "k", file), "1");
    GetParam().change(file);
    EXPECT_EQ(ini.Read("A", "k", file), "2");
}

TEST_P(IniCacheTest, WriteAfterOutsideChangeKeepsIt) {
    // A section added by another program after [A] must not receive A's new key.
    const std::string file = Path("f.ini");
    ini.Write("1", "A", "k", file);
    GetParam().change(file);
    std::ofstream(file, std::ios::binary | std::ios::app) << "[B]\r\nj=2\r\n";
    ini.Write("3", "A", "m", file);
    ini.Forget();
    EXPECT_EQ(ini.Read("A", "k", file), "2");
    EXPECT_EQ(ini.Read("A", "m", file), "3");
    EXPECT_EQ(ini.Read("B", "m", file), kIniNotFound);
    EXPECT_EQ(ini.Read("B", "j", file), "2");
}

INSTANTIATE_TEST_SUITE_P(Cases, IniCacheTest, testing::ValuesIn(kChangeCases), CaseName());

}  // namespace
}  // namespace tally
