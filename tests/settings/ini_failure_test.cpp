/*
 * Checks the failure numbers IniFiles reports for unusable paths and bad names, the description
 * such a failure carries, and that a write cut short by a full disk leaves the file as it was.
 * Each table row is one call made on an empty temporary folder. FailureNumber runs it and gives
 * the failure number it threw, which must equal the row's. The disk-full tests cap the file size
 * with FileSizeLimit inside a scope. After the scope they check the file's bytes and that nothing
 * of the failed write can be read.
 */
#include <signal.h>
#include <sys/resource.h>

#include <functional>
#include <string>
#include <vector>

#include "common/failure.h"
#include "settings/ini.h"
#include "tests/case_name.h"
#include "tests/failure_number.h"
#include "tests/support/temp_folder.h"

namespace tally {
namespace {

struct FailureCase : NamedCase {
    std::function<void(const std::string& dir)> call;  // dir: an empty folder
    Failure number;
};

// Path rows come first. The rest are names that could end a line or open a key or section: '=' or
// a line end in a key, a key starting with '[', an empty key, ']' or a line end in a section, and
// text passed to ClearSection.
const std::vector<FailureCase> kFailureCases = {
    {"MissingFolder",
     [](const std::string& d) { IniFiles().Write("v", "S", "k", d + "/no/f.ini"); },
     Failure::InvalidPath},
    {"EmptyPath", [](const std::string&) { IniFiles().Write("v", "S", "k", ""); },
     Failure::InvalidPath},
    {"FileUsedAsFolder",
     [](const std::string& d) {
         // The first write makes f.ini a plain file, so the second path runs through a file as if
         // it were a folder.
         IniFiles().Write("v", "S", "k", d + "/f.ini");
         IniFiles().Write("v", "S", "k", d + "/f.ini/g.ini");
     },
     Failure::InvalidPath},
    {"FolderGivenAsFileWrite", [](const std::string& d) { IniFiles().Write("v", "S", "k", d); },
     Failure::PathFileAccess},
    {"FolderGivenAsFileRead", [](const std::string& d) { IniFiles().Read("S", "k", d); },
     Failure::PathFileAccess},
    {"FolderGivenAsFileClear", [](const std::string& d) { IniFiles().ClearSection("", "S", d); },
     Failure::PathFileAccess},
    {"KeyWithEquals", [](const std::string& d) { IniFiles().Write("v", "S", "a=b", d + "/f.ini"); },
     Failure::InvalidArgument},
    {"KeyWithLineEnd",
     [](const std::string& d) { IniFiles().Write("v", "S", "a\r\nb", d + "/f.ini"); },
     Failure::InvalidArgument},
    {"KeyOpeningSection",
     [](const std::string& d) { IniFiles().Write("v", "S", "[x]", d + "/f.ini"); },
     Failure::InvalidArgument},
    {"EmptyKey", [](const std::string& d) { IniFiles().Write("v", "S", "", d + "/f.ini"); },
     Failure::InvalidArgument},
    {"SectionWithBracket",
     [](const std::string& d) { IniFiles().Write("v", "S]x", "k", d + "/f.ini"); },
     Failure::InvalidArgument},
    {"SectionWithLineEnd",
     [](const std::string& d) { IniFiles().Write("v", "S\nT", "k", d + "/f.ini"); },
     Failure::InvalidArgument},
    {"ClearWithText",
     [](const std::string& d) { IniFiles().ClearSection("k=v", "S", d + "/f.ini"); },
     Failure::InvalidArgument},
    {"WriteKeysWithBadKey",
     [](const std::string& d) {
         // The file exists first, so the only thing left to refuse is the key a=b beside the good
         // key ok.
         IniFiles().Write("0", "S", "ok", d + "/f");
         IniFiles().WriteKeys("S", {{"ok", "1"}, {"a=b", "2"}}, d + "/f");
     },
     Failure::InvalidArgument},
    {"ReplaceWithBadKey",
     [](const std::string& d) {
         IniFiles().ReplaceSection("S", {{"ok", "1"}, {"a=b", "2"}}, d + "/f");
     },
     Failure::InvalidArgument},
};

class IniFailureTest : public TempFolder, public testing::WithParamInterface<FailureCase> {};

TEST_P(IniFailureTest, FailsWithItsNumber) {
    EXPECT_EQ(FailureNumber([&] { GetParam().call(m_dir); }), GetParam().number);
}

INSTANTIATE_TEST_SUITE_P(Cases, IniFailureTest, testing::ValuesIn(kFailureCases), CaseName());

TEST(IniFailureDescription, BadFileNamesCarryTheDescriptionsTheLoginWindowKnows) {
    try {
        // The folder does not exist at the root, so the write fails with InvalidPath. Its
        // description must equal FailureText's for that number.
        IniFiles().Write("v", "S", "k", "/nonexistent-folder-of-tally/f.ini");
        FAIL() << "no failure";
    } catch (const RuntimeError& e) {
        EXPECT_EQ(e.Description(), FailureText(Failure::InvalidPath));
    }
}

// A full disk, made with the file size limit. Every failed write must leave the file as it was.
class IniDiskFullTest : public TempFolder {
  protected:
    void SetUp() override {
        m_file = Path("votes.txt");
        // [Results] is the last section, so a new vote line is an append at the end of the file.
        WriteRaw(m_file, "[Choices]\r\nChoice1=a\r\n[Results]\r\n1=1\r\n");
    }
    std::string m_file;
};

TEST_F(IniDiskFullTest, AppendCutShortLeavesNoPartOfTheLine) {
    const std::string before = ReadRaw(m_file);
    {
        FileSizeLimit limit(before.size() + 3);  // room for "123" of "12345=1\r\n"
        EXPECT_EQ(FailureNumber([&] { IniFiles().Write("1", "Results", "12345", m_file); }),
                  Failure::DiskFull);
    }
    // The failed append left no bytes behind. Once the limit is lifted, the same write adds
    // exactly the one line.
    EXPECT_EQ(ReadRaw(m_file), before);
    EXPECT_EQ(IniFiles().Read("Results", "12345", m_file), kIniNotFound);
    IniFiles().Write("1", "Results", "12345", m_file);
    EXPECT_EQ(ReadRaw(m_file), before + "12345=1\r\n");
}

TEST_F(IniDiskFullTest, RewriteThatDoesNotFitLeavesTheOldFileAndNoTemporary) {
    const std::string before = ReadRaw(m_file);
    {
        // A new key in [Choices], which is not the last section, needs a rewrite of the whole
        // file. That does not fit in 3 extra bytes.
        FileSizeLimit limit(before.size() + 3);
        EXPECT_EQ(FailureNumber(
                      [&] { IniFiles().Write("a long question", "Choices", "Question", m_file); }),
                  Failure::DiskFull);
    }
    EXPECT_EQ(ReadRaw(m_file), before);
    // Only votes.txt is in the folder, so no temporary file from the failed rewrite remains.
    EXPECT_EQ(EntryCount(), 1u);
    EXPECT_EQ(IniFiles().Read("Choices", "Question", m_file), kIniNotFound);
}

}  // namespace
}  // namespace tally
