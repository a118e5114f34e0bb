#include "common/files.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "common/failure.h"
#include "tests/failure_number.h"

namespace tally {
namespace {

TEST(ProgramFolderTest, JoinsWithExactlyOneSlash) {
    EXPECT_EQ(JoinPath("/opt/tally", "config.ini"), "/opt/tally/config.ini");
    EXPECT_EQ(JoinPath("/", "config.ini"), "/config.ini");
    EXPECT_EQ(JoinPath("/opt/tally/", "dwn.txt"), "/opt/tally/dwn.txt");
    EXPECT_EQ(ProgramFolder("/").File("config.ini"), "/config.ini");
}

TEST(ProgramFolderTest, OfExecutableIsTheFolderOfTheRunningTest) {
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    EXPECT_EQ(ProgramFolder::OfExecutable().File("x"),
              std::filesystem::path(self).parent_path().string() + "/x");
}

// Each test gets a folder of its own: CTest runs the tests of this suite as separate processes
// at the same time, and a shared folder would be removed under a neighbour's feet.
class FilesTest : public testing::Test {
  protected:
    std::filesystem::path dir;
    void SetUp() override {
        std::string pattern = testing::TempDir() + "tally_files_XXXXXX";
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir = pattern;
    }
    void TearDown() override {
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    }
};

TEST_F(FilesTest, ReadsBytesUnchanged) {
    std::string bytes("a\r\nb\0c\xff", 7);
    std::ofstream((dir / "f.txt").string(), std::ios::binary) << bytes;
    EXPECT_EQ(ReadWholeFile((dir / "f.txt").string()), bytes);
    std::ofstream((dir / "empty.txt").string(), std::ios::binary);
    EXPECT_EQ(ReadWholeFile((dir / "empty.txt").string()), "");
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
    EXPECT_FALSE(IsOrdinaryFile(dir.string()));
    EXPECT_FALSE(IsOrdinaryFile((dir / "none.txt").string()));
}

}  // namespace
}  // namespace tally
