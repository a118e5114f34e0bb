// The update descriptor's four outcomes, the update-site setting and the upgrade program's
// arguments, without any window.

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "common/files.h"
#include "startup/update_descriptor.h"
#include "startup/update_site.h"
#include "startup/upgrade_launch.h"
#include "tests/case_name.h"
#include "tests/support/qt_gtest_print.h"
#include "tests/support/temp_folder.h"

namespace tally {
namespace {

class ProgramDirTest : public ::testing::Test {
  protected:
    // A directory that could not be made stops the test here, before any case writes into it.
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }

    std::string File(const char* name) const { return folder.File(name); }

    QTemporaryDir m_dir;
    // Declared after m_dir so the directory exists when its path is read; swapping the two members
    // would read an unconstructed QTemporaryDir.
    ProgramFolder folder{m_dir.path().toStdString()};
};

// One row: the raw descriptor text and the outcome, message and upgrade files its decision must
// carry.
struct DescriptorCase : NamedCase {
    std::string text;
    UpdateOutcome outcome;
    std::string message;
    std::string files;
};

class DescriptorTest : public ::testing::TestWithParam<DescriptorCase> {};

TEST_P(DescriptorTest, ChoosesTheOutcome) {
    const DescriptorCase& row = GetParam();
    const UpdateDecision decision = EvaluateDescriptor(row.text);
    EXPECT_EQ(decision.outcome, row.outcome);
    EXPECT_EQ(decision.message, row.message);
    EXPECT_EQ(decision.upgradeFiles, row.files);
}

// The rows expect an upgrade value above 2 to force MustUpgrade and a version value above 2 to
// offer the upgrade, both hiding any message. Exactly 2 or 1.5 reports nothing, text after a
// leading number is ignored and "[NOT FOUND]" counts as zero. A non-empty message is news only
// when no upgrade applies, keys outside the expected section are ignored, and files come from
// files2 alone, otherwise the text "[NOT FOUND]" is returned.
INSTANTIATE_TEST_SUITE_P(
    Descriptors, DescriptorTest,
    ::testing::ValuesIn(std::vector<DescriptorCase>{
        {"UpgradeThreeMustUpgrade", "[Tallyhand]\r\nupgrade=3\r\nversion=1\r\nfiles2=th.tgz\r\n",
         UpdateOutcome::MustUpgrade, "", "th.tgz"},
        {"UpgradeThreeHidesMessage",
         "[Tallyhand]\r\nupgrade=3\r\nmessage=Hello all\r\nfiles2=th.tgz\r\n",
         UpdateOutcome::MustUpgrade, "", "th.tgz"},
        {"VersionThreeOffered",
         "[Tallyhand]\r\nupgrade=2\r\nversion=3\r\nmessage=Hi\r\nfiles2=a b\r\n",
         UpdateOutcome::UpgradeOffered, "", "a b"},
        {"HalfAboveCounts", "[Tallyhand]\r\nupgrade=2.5\r\n", UpdateOutcome::MustUpgrade, "",
         "[NOT FOUND]"},
        {"VersionHalfAboveCounts", "[Tallyhand]\r\nversion=2.5\r\n", UpdateOutcome::UpgradeOffered,
         "", "[NOT FOUND]"},
        {"TwoItselfDoesNot", "[Tallyhand]\r\nupgrade=2\r\nversion=2\r\n",
         UpdateOutcome::NothingToReport, "", "[NOT FOUND]"},
        {"OneAndAHalfDoesNot", "[Tallyhand]\r\nupgrade=1.5\r\nversion=1.5\r\n",
         UpdateOutcome::NothingToReport, "", "[NOT FOUND]"},
        {"LeadingNumberOfText", "[Tallyhand]\r\nversion=3 (spring release)\r\n",
         UpdateOutcome::UpgradeOffered, "", "[NOT FOUND]"},
        {"NotFoundTextCountsZero", "[Tallyhand]\r\nupgrade=[NOT FOUND]\r\nversion=[NOT FOUND]\r\n",
         UpdateOutcome::NothingToReport, "", "[NOT FOUND]"},
        {"Message", "[Tallyhand]\r\nupgrade=2\r\nversion=2\r\nmessage=Servers down Friday.\r\n",
         UpdateOutcome::NewsMessage, "Servers down Friday.", "[NOT FOUND]"},
        {"MessageWithoutNumbers", "[Tallyhand]\r\nmessage=News\r\n", UpdateOutcome::NewsMessage,
         "News", "[NOT FOUND]"},
        {"EmptyMessage", "[Tallyhand]\r\nupgrade=2\r\nversion=2\r\nmessage=\r\n",
         UpdateOutcome::NothingToReport, "", "[NOT FOUND]"},
        {"NoMessageKey", "[Tallyhand]\r\nupgrade=2\r\nversion=2\r\n",
         UpdateOutcome::NothingToReport, "", "[NOT FOUND]"},
        {"MessageSpellingNotFound", "[Tallyhand]\r\nmessage=[NOT FOUND]\r\n",
         UpdateOutcome::NothingToReport, "", "[NOT FOUND]"},
        {"EmptyDescriptor", "", UpdateOutcome::NothingToReport, "", "[NOT FOUND]"},
        {"OtherSectionOnly", "[Other]\r\nupgrade=3\r\nmessage=x\r\n",
         UpdateOutcome::NothingToReport, "", "[NOT FOUND]"},
        {"FilesKeyOfOtherLevel", "[Tallyhand]\r\nupgrade=3\r\nfiles1=old\r\nfiles3=new\r\n",
         UpdateOutcome::MustUpgrade, "", "[NOT FOUND]"},
    }),
    CaseName());

struct SiteCase : NamedCase {
    // A row with a value writes exactly those bytes, so line ends and blanks reach UpdateSite
    // unchanged.
    std::optional<std::string> config;  // config.ini's bytes; nullopt: no file
    std::string site;
};

class UpdateSiteTest : public ProgramDirTest, public ::testing::WithParamInterface<SiteCase> {};

TEST_P(UpdateSiteTest, ReadsTheSetting) {
    // Without a config value the folder stays empty, so NoConfigFile tests a missing file, not an
    // empty one.
    if (GetParam().config)
        WriteRaw(File("config.ini"), *GetParam().config);
    EXPECT_EQ(UpdateSite(folder), GetParam().site);
}

// Blanks and trailing slashes are stripped, and a site with nothing left is "": "//" gives "" and
// " mirror.example.net " gives "mirror.example.net", while a loopback address with its port is
// kept as written.
INSTANTIATE_TEST_SUITE_P(
    Settings, UpdateSiteTest,
    ::testing::ValuesIn(std::vector<SiteCase>{
        // No site can be assumed: none set means no update check.
        {"NoConfigFile", std::nullopt, ""},
        {"NoUpdateSection", "[BotInfo]\r\nCitnum=1\r\n", ""},
        {"EmptySite", "[Update]\r\nSite=\r\n", ""},
        {"BlankSite", "[Update]\r\nSite=   \r\n", ""},
        {"OnlySlashes", "[Update]\r\nSite=//\r\n", ""},
        {"LoopbackAsGiven", "[Update]\r\nSite=http://127.0.0.1:8080\r\n", "http://127.0.0.1:8080"},
        {"TrailingSlashDropped", "[Update]\r\nSite=mirror.example.net/\r\n", "mirror.example.net"},
        {"BlanksAroundDropped", "[Update]\r\nSite= mirror.example.net \r\n", "mirror.example.net"},
    }),
    CaseName());

// Each address is the site, one slash and a fixed file name, so the site must arrive without a
// trailing slash, as UpdateSite returns it. FilesKey matches the files2 key the descriptor rows
// read.
TEST(UpdateAddressTest, PathsFollowTheSite) {
    EXPECT_EQ(DescriptorAddress("updates.quillmere.example"),
              "updates.quillmere.example/current.txt");
    EXPECT_EQ(NotesAddress("http://127.0.0.1:81"), "http://127.0.0.1:81/tallyhandnew.txt");
    EXPECT_EQ(ManualDownloadAddress("mirror.example.net"), "mirror.example.net/programs.html");
    EXPECT_EQ(FilesKey(), "files2");
}

// One row: the files text and the full argument list expected for it.
struct ArgumentsCase : NamedCase {
    std::string files;
    QStringList arguments;
};

class UpgradeArgumentsTest : public ::testing::TestWithParam<ArgumentsCase> {};

TEST_P(UpgradeArgumentsTest, LevelThenEachWord) {
    EXPECT_EQ(UpgradeArguments(GetParam().files), GetParam().arguments);
}

// The first argument is always "2", then each word split on runs of blanks and tabs. Empty text
// yields "2" alone, "[NOT FOUND]" splits into two words, and shell characters stay inside their
// words unchanged.
INSTANTIATE_TEST_SUITE_P(
    Words, UpgradeArgumentsTest,
    ::testing::ValuesIn(std::vector<ArgumentsCase>{
        {"OneWord", "th.tgz", {"2", "th.tgz"}},
        {"SeveralBlanksAndTabs", "  a.tgz \t b.dat  c ", {"2", "a.tgz", "b.dat", "c"}},
        {"NotFoundSplitsLikeAnyText", "[NOT FOUND]", {"2", "[NOT", "FOUND]"}},
        {"Empty", "", {"2"}},
        {"ShellCharactersAreWords", "a;b $(id) `id` *", {"2", "a;b", "$(id)", "`id`", "*"}},
    }),
    CaseName());

// The upgrade program is the folder path plus "/upgrade", and starting it fails with false when
// the fresh folder holds no such program.
TEST_F(ProgramDirTest, UpgradeProgramLivesInTheProgramDir) {
    EXPECT_EQ(UpgradeProgramPath(folder), m_dir.path().toStdString() + "/upgrade");
    EXPECT_FALSE(StartUpgradeProgram(folder, "x")) << "nothing to start in an empty folder";
}

}  // namespace
}  // namespace tally
