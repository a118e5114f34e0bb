/*
 * Checks how ProgramFolder names the files it hands out, and how the file helpers read and inspect
 * files. Files that ship with the program are named beside it in every case. Settings and cache go
 * beside the program only when its folder is writable; otherwise they go under the XDG variables
 * or the home folder. Choose takes the writability and the environment as arguments, so every
 * placement is tested without touching the real system. The file tests each work in a
 * ScratchFolder of their own and check byte-exact reads, the read limit, failure numbers, the
 * ordinary-file rule and the modes MakeFolders sets.
 */
#include "common/files.h"
#include "tests/support/temp_folder.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>

#include "common/failure.h"
#include "tests/case_name.h"
#include "tests/failure_number.h"

namespace tally {
namespace {

// JoinPath adds a slash only when the folder does not already end in one, so "/" and "/opt/tally/"
// still give a single separator.
TEST(ProgramFolderTest, JoinsWithExactlyOneSlash) {
    EXPECT_EQ(JoinPath("/opt/tally", "config.ini"), "/opt/tally/config.ini");
    EXPECT_EQ(JoinPath("/", "config.ini"), "/config.ini");
    EXPECT_EQ(JoinPath("/opt/tally/", "dwn.txt"), "/opt/tally/dwn.txt");
    EXPECT_EQ(ProgramFolder("/").File("config.ini"), "/config.ini");
}

TEST(ProgramFolderTest, OfExecutableIsTheFolderOfTheRunningTest) {
    // /proc/self/exe is the Linux link to the running binary, so this is the test executable's own
    // path.
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    EXPECT_EQ(ProgramFolder::OfExecutable().File("x"),
              std::filesystem::path(self).parent_path().string() + "/x");
}

TEST(ProgramFolderTest, BesideAWritableProgramEverythingStaysBesideIt) {
    // The test's own folder (the build's bin/) is writable, as a program's unpacked copy is.
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    const std::string dir = std::filesystem::path(self).parent_path().string();
    // Asserted rather than expected: in a read-only build folder ForThisUser would choose other
    // folders, and the checks below would not apply.
    ASSERT_EQ(::access(dir.c_str(), W_OK), 0);
    const ProgramFolder folder = ProgramFolder::ForThisUser();
    EXPECT_EQ(folder.Dir(), dir);
    EXPECT_EQ(folder.SettingsFile(kConfigFileName), dir + "/config.ini");
    EXPECT_EQ(folder.CacheFile("dwn.txt"), dir + "/dwn.txt");
}

// Where the settings and the cache go, by the program folder's writability and the environment.
struct ChooseCase : NamedCase {
    // Given to Choose in place of a check of the folder on disk.
    bool writable;
    // Three strings in the order config variable, cache variable, home folder; an empty one counts
    // as unset.
    ProgramFolder::UserEnvironment environment;
    const char* settingsDir;
    const char* cacheDir;
};

// With a read-only folder, empty variables and home "/home/ann", settings go to
// "/home/ann/.config/tallyhand". A relative variable such as "config" is treated like an unset
// one. A trailing slash, as in "/xdg/cache/", still gives a single separator. With no home at all,
// the paths start at the root.
const ChooseCase kChooseCases[] = {
    {"WritableFolderKeepsEverything",
     true,
     {"/xdg/config", "/xdg/cache", "/home/ann"},
     "/opt/tally",
     "/opt/tally"},
    {"ReadOnlyFolderUsesTheXdgVariables",
     false,
     {"/xdg/config", "/xdg/cache", "/home/ann"},
     "/xdg/config/tallyhand",
     "/xdg/cache/tallyhand"},
    {"UnsetVariablesFallBackToTheHomeFolder",
     false,
     {"", "", "/home/ann"},
     "/home/ann/.config/tallyhand",
     "/home/ann/.cache/tallyhand"},
    {"RelativeVariablesAreIgnored",
     false,
     {"config", "./cache", "/home/ann"},
     "/home/ann/.config/tallyhand",
     "/home/ann/.cache/tallyhand"},
    {"EachVariableOnItsOwn",
     false,
     {"", "/xdg/cache/", "/home/ann/"},
     "/home/ann/.config/tallyhand",
     "/xdg/cache/tallyhand"},
    {"NoHomeAtAllGivesTheRoot", false, {"", "", ""}, "/.config/tallyhand", "/.cache/tallyhand"},
};

class ChooseTest : public testing::TestWithParam<ChooseCase> {};

TEST_P(ChooseTest, PlacesSettingsAndCache) {
    const ChooseCase& c = GetParam();
    // The program folder is fixed, so Dir() can be checked to stay the same whatever is chosen for
    // settings and cache.
    const ProgramFolder folder = ProgramFolder::Choose("/opt/tally", c.writable, c.environment);
    EXPECT_EQ(folder.Dir(), "/opt/tally");
    EXPECT_EQ(folder.SettingsDir(), c.settingsDir);
    EXPECT_EQ(folder.CacheDir(), c.cacheDir);
    EXPECT_EQ(folder.SettingsFile(kConfigFileName), std::string(c.settingsDir) + "/config.ini");
    EXPECT_EQ(folder.CacheFile("dwn.txt"), std::string(c.cacheDir) + "/dwn.txt");
    // What ships with the program is always looked up next to it.
    EXPECT_EQ(folder.File("clipboard.ico"), "/opt/tally/clipboard.ico");
}

INSTANTIATE_TEST_SUITE_P(ProgramFolder, ChooseTest, testing::ValuesIn(kChooseCases), CaseName());

TEST(ProgramFolderTest, OneFolderServesEverything) {
    // The one-argument constructor puts settings and cache in the program's own folder.
    const ProgramFolder folder("/srv/t");
    EXPECT_EQ(folder.SettingsFile(kConfigFileName), "/srv/t/config.ini");
    EXPECT_EQ(folder.CacheFile("dwn.txt"), "/srv/t/dwn.txt");
}

// Each test gets a folder of its own: CTest runs the tests of this suite as separate processes
// at the same time, and a shared folder would be removed under a neighbour's feet.
class FilesTest : public testing::Test {
  protected:
    ScratchFolder scratch;
    std::filesystem::path dir{scratch.Dir()};
};

TEST_F(FilesTest, ReadsBytesUnchanged) {
    // Seven bytes with CR LF, a NUL and a high byte are given by length, because the NUL would end
    // a C string; the read must return all of them unaltered.
    std::string bytes("a\r\nb\0c\xff", 7);
    std::ofstream((dir / "f.txt").string(), std::ios::binary) << bytes;
    EXPECT_EQ(ReadWholeFile((dir / "f.txt").string()), bytes);
    // A stream opened with nothing written leaves an empty file, which must read as an empty
    // string rather than fail.
    std::ofstream((dir / "empty.txt").string(), std::ios::binary);
    EXPECT_EQ(ReadWholeFile((dir / "empty.txt").string()), "");
}

// A limit reads one byte past it at most, so a larger file is told from one of the limit's size
// without reading the rest of it.
TEST_F(FilesTest, AReadWithALimitStopsOneBytePastIt) {
    const std::string path = (dir / "f.txt").string();
    std::ofstream(path, std::ios::binary) << std::string(200000, 'x');
    struct Limit {
        size_t maxBytes;
        size_t read;
    };
    // Each row is {limit, bytes read}. A limit of 10 reads 11, one past it. A limit of 199999
    // reads 200000, which is the whole file and still one past. At 200000 or more the file ends
    // first, so exactly 200000 come back.
    for (const Limit limit : {Limit{10, 11}, Limit{199999, 200000}, Limit{200000, 200000},
                              Limit{std::numeric_limits<size_t>::max(), 200000}}) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        std::string text = "kept";
        // ReadOpenFile appends after what the string already holds, so the four bytes of "kept"
        // are added to the expected size; 0 is the success result.
        EXPECT_EQ(ReadOpenFile(fd, text, 200000, limit.maxBytes), 0);
        EXPECT_EQ(text.size(), 4 + limit.read) << limit.maxBytes;
        ::close(fd);
    }
}

TEST_F(FilesTest, FailuresCarryNumbers) {
    EXPECT_EQ(FailureNumber([&] { ReadWholeFile((dir / "missing.txt").string()); }),
              Failure::FileNotFound);
}

TEST_F(FilesTest, OrdinaryFileExcludesFoldersAndHiddenFiles) {
    std::ofstream((dir / "v.txt").string());
    std::ofstream((dir / ".hidden.txt").string());
    EXPECT_TRUE(IsOrdinaryFile((dir / "v.txt").string()));
    EXPECT_FALSE(IsOrdinaryFile((dir / ".hidden.txt").string()));
    // A folder is not an ordinary file, and neither is a name starting with a dot or a path that
    // does not exist.
    EXPECT_FALSE(IsOrdinaryFile(dir.string()));
    EXPECT_FALSE(IsOrdinaryFile((dir / "none.txt").string()));
}

mode_t ModeOf(const std::filesystem::path& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    // Masks st_mode down to the permission, set-id and sticky bits, so the file-type bits stay out
    // of the comparison.
    return info.st_mode & 07777;
}

TEST_F(FilesTest, MakeFoldersMakesTheUsersFoldersOwnerOnly) {
    const ProgramFolder folder((dir / "bin").string(), (dir / "home/.config/tallyhand").string(),
                               (dir / "cache/tallyhand").string());
    // Only the settings and cache folders and their missing parents are made, each with mode 0700.
    ASSERT_TRUE(folder.MakeFolders());
    for (const char* made :
         {"home", "home/.config", "home/.config/tallyhand", "cache", "cache/tallyhand"})
        EXPECT_EQ(ModeOf(dir / made), 0700u) << made;
    // The program's own folder is where the program was put: never made.
    EXPECT_FALSE(std::filesystem::exists(dir / "bin"));
    // Made already: nothing changes, and an existing parent keeps its mode.
    ASSERT_EQ(::chmod(dir.c_str(), 0755), 0);
    EXPECT_TRUE(folder.MakeFolders());
    // The scratch folder was set to 0755 just before; it keeps that mode, so an existing parent is
    // not chmod-ed.
    EXPECT_EQ(ModeOf(dir), 0755u);
}

TEST_F(FilesTest, MakeFoldersFailsWhereAFileStands) {
    std::ofstream((dir / "cache").string()) << "not a folder";
    const ProgramFolder folder((dir / "bin").string(), (dir / "config").string(),
                               (dir / "cache/tallyhand").string());
    // A plain file named "cache" blocks the cache path, so the call fails, yet the settings folder
    // is still made.
    EXPECT_FALSE(folder.MakeFolders());
    EXPECT_TRUE(std::filesystem::is_directory(dir / "config"));
}

TEST_F(FilesTest, OneFolderIsNeverMade) {
    // With a single folder there is nothing to make: the call succeeds without creating even the
    // missing program folder.
    EXPECT_TRUE(ProgramFolder((dir / "absent").string()).MakeFolders());
    EXPECT_FALSE(std::filesystem::exists(dir / "absent"));
}

}  // namespace
}  // namespace tally
