// Making sure the voting file can be used before the bot logs in.

#include "poll/voting_file_open.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "common/failure.h"
#include "tests/failure_number.h"
#include "tests/support/temp_folder.h"

namespace tally {
namespace {

using TouchForAppendTest = TempFolder;

// A missing file is created empty; an existing file keeps its bytes.
TEST_F(TouchForAppendTest, CreatesAMissingFileAndKeepsAnExistingOne) {
    const std::string fresh = Path("fresh.txt");
    TouchForAppend(fresh);
    EXPECT_TRUE(std::filesystem::is_regular_file(fresh));
    EXPECT_EQ(std::filesystem::file_size(fresh), 0u);

    const std::string kept = Path("kept.txt");
    WriteRaw(kept, "[Results]\r\n1=1\r\n");
    TouchForAppend(kept);
    EXPECT_EQ(ReadRaw(kept), "[Results]\r\n1=1\r\n");
}

// A missing folder, an empty path, and a plain file used as a folder all give InvalidPath. Only
// the test folder given as the file gives PathFileAccess.
TEST_F(TouchForAppendTest, EveryFailureIsAFileNameFailure) {
    EXPECT_EQ(FailureNumber([&] { TouchForAppend(Path("no/such/folder.txt")); }),
              Failure::InvalidPath);
    EXPECT_EQ(FailureNumber([&] { TouchForAppend(""); }), Failure::InvalidPath);
    EXPECT_EQ(FailureNumber([&] { TouchForAppend(m_dir); }), Failure::PathFileAccess);
    WriteRaw(Path("plain"), "x");
    EXPECT_EQ(FailureNumber([&] { TouchForAppend(Path("plain/under-a-file.txt")); }),
              Failure::InvalidPath);
}

}  // namespace
}  // namespace tally
