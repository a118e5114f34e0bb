// A rewrite of the voting file whose new text is in place but whose folder cannot be flushed to
// disk: the write is done, so its votes are counted and thanked, and the operator is told. The
// folder's flush fails through a stand-in for fsync (this suite links with --wrap=fsync).

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "common/numbers.h"
#include "tests/bot/commands_fixture.h"

namespace {
bool g_failFolderSync = false;
}  // namespace

extern "C" int __real_fsync(int fd);

// Fails the flush of a folder with EIO while g_failFolderSync is set; every other one is real.
extern "C" int __wrap_fsync(int fd) {
    struct stat info {};
    if (g_failFolderSync && ::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
        errno = EIO;
        return -1;
    }
    return __real_fsync(fd);
}

namespace tally {
namespace {

using namespace testing_commands;
using Lines = std::vector<std::string>;

class FolderSyncTest : public CommandsTest {
  protected:
    FolderSyncTest() { g_failFolderSync = true; }
    ~FolderSyncTest() override { g_failFolderSync = false; }
};

TEST_F(FolderSyncTest, AVoteInAFileThatIsInPlaceIsCountedThankedAndTheOperatorTold) {
    // [Results] not last: the first vote moves it there in one rewrite.
    WriteRaw(poll.resultsFile,
             "[Results]\r\n[Choices]\r\nQuestion=Which colour?\r\nChoice1=1: Red\r\n"
             "Choice2=2: Blue\r\nChoice3=3: Green\r\n");
    EXPECT_EQ(AnnSays("vote 2"), Lines{kThanksText});
    EXPECT_EQ(poll.VoteCount(), 1);
    EXPECT_EQ(poll.tally[2], 1.0f);
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_NE(ui.boxes[0].text.find(poll.resultsFile +
                                    " was written, but its folder could not be flushed to disk:"),
              std::string::npos)
        << ui.boxes[0].text;
    // Voting again is the vote already there, not a second line for the citizen.
    EXPECT_EQ(AnnSays("vote 1"),
              Lines{"You seem to have already voted for 2: Blue.  Thanks for voting."});
    EXPECT_EQ(SectionLines(FileText(), "Results"), Lines{DecimalText(kAnnCitizen) + "=2"});
}

}  // namespace
}  // namespace tally
