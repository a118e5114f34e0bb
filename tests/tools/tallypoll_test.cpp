/*
 * Checks the tallypoll command-line tool in two ways. In process, RunTallyPoll writes into string
 * streams and returns the exit status. As the built program, it is spawned with pipes, or with
 * standard error sent to /dev/null. Each fixture test writes a voting file with File, runs show or
 * export on it, and compares the exact text on each output and the exit status. The parameterised
 * tables follow the same path, except that a "FILE" argument becomes the written file's path
 * before the run, and the error table also maps a leading "DIR" to the test folder. JsonString is
 * checked on its own, as a function from raw bytes to a JSON literal.
 */
#include "tools/tallypoll/tallypoll.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "poll/poll_json.h"
#include "tests/case_name.h"
#include "tests/support/temp_folder.h"
#include "tests/tools/loopback_client.h"

// Declared so that posix_spawn can hand the test process's own environment to the child.
extern char** environ;

namespace tally {
namespace {

// The four vote lines give choice 1 three votes (812, 337, 9) and choice 2 one vote (5), so show
// prints 3 (75%) and 1 (25%) of 4. The Message value holds an escaped line end and a leading \*
// marker, and the JSON test expects a real CR LF with the marker gone.
const std::string kPoll =
    "[Choices]\r\nQuestion=Which colour?\r\nChoice1=1: Red\r\nChoice2=2: Blue\r\n"
    "[WelcomeMessage]\r\nEnabled=1\r\nMessage=\\*Welcome, %p!\\r\\nToday: \"%q\"\r\n"
    "[Results]\r\n812=1\r\n337=1\r\n5=2\r\n9=1\r\n";

// Exit status plus everything written to standard output and standard error; RunProgram leaves
// status at -1 when it gets none.
struct ToolRun {
    int status;
    std::string out;
    std::string err;
};

class TallyPollTest : public TempFolder {
  protected:
    ToolRun RunWith(std::vector<std::string> args) {
        std::ostringstream out;
        std::ostringstream err;
        int status = RunTallyPoll(args, out, err);
        return {status, out.str(), err.str()};
    }
    // Every call rewrites the same results.txt, so a test that calls it twice reads only the last
    // text.
    std::string File(const std::string& text) {
        WriteRaw(Path("results.txt"), text);
        return Path("results.txt");
    }
};

TEST_F(TallyPollTest, ShowIsWordedLikeTheResultsReply) {
    ToolRun run = RunWith({"show", File(kPoll)});
    EXPECT_EQ(run.status, kExitLoaded);
    // The wording matches the bot's results reply: choice text, count and rounded percent per
    // line, then the total.
    EXPECT_EQ(run.out,
              "Which colour?\n1: Red - 3 (75%)\n2: Blue - 1 (25%)\nTotal number of votes: 4\n");
    EXPECT_EQ(run.err, "");
}

TEST_F(TallyPollTest, ShowJsonHoldsEveryFieldAndTheVotesInFileOrder) {
    ToolRun run = RunWith({"show", "--json", File(kPoll)});
    EXPECT_EQ(run.status, kExitLoaded);
    // The votes array keeps file order (812, 337, 5, 9) rather than sorting, and each vote is a
    // [citizen, choice] pair.
    EXPECT_EQ(
        run.out,
        "{\"question\": \"Which colour?\", \"choices\": ["
        "{\"number\": 1, \"text\": \"1: Red\", \"votes\": 3, \"percent\": 75, \"meter\": 75}, "
        "{\"number\": 2, \"text\": \"2: Blue\", \"votes\": 1, \"percent\": 25, \"meter\": 25}"
        "], \"total\": 4, \"votes\": [[812, 1], [337, 1], [5, 2], [9, 1]], "
        "\"welcome\": {\"enabled\": 1, "
        "\"message\": \"Welcome, %p!\\r\\nToday: \\\"%q\\\"\"}"
        "}\n");
}

TEST_F(TallyPollTest, SinglePrecisionRule) {
    std::string text = "[Choices]\r\nQuestion=Q\r\nChoice1=1: a\r\nChoice2=2: b\r\n[Results]\r\n";
    // Citizens 1 to 53 vote for choice 1 and 54 to 100 for choice 2, so choice 1 has 53 of 100
    // votes.
    for (int i = 1; i <= 100; ++i)
        text += std::to_string(i) + (i <= 53 ? "=1\r\n" : "=2\r\n");
    ToolRun run = RunWith({"show", "--json", File(text)});
    // For those 53 of 100 votes the test pins percent at 52 but meter at 53, so the two fields are
    // not worked out the same way.
    EXPECT_NE(run.out.find("\"votes\": 53, \"percent\": 52, \"meter\": 53"), std::string::npos)
        << run.out;
}

TEST_F(TallyPollTest, ExportCsvQuotesWhatNeedsIt) {
    ToolRun run = RunWith(
        {"export", "--csv",
         File("[Choices]\r\nQuestion=Q\r\nChoice1=1: Red, or \"crimson\"\r\nChoice2=2: Blue\r\n"
              "[Results]\r\n812=1\r\n337=2\r\n555=0\r\n")});
    EXPECT_EQ(run.status, kExitLoaded);
    EXPECT_EQ(run.out,
              "citizen,choice,text\r\n812,1,\"1: Red, or \"\"crimson\"\"\"\r\n337,2,2: Blue\r\n"
              "555,0,\r\n");
}

// The bot ignores a closing time it cannot read; the tool shows the poll the same way and says
// why the time is missing.
TEST_F(TallyPollTest, ClosingTimeThatDoesNotParseIsToldAndLeftOut) {
    const std::string file =
        File("[Choices]\r\nQuestion=Q\r\nChoice1=1: a\r\n[Poll]\r\nCloses=Christmas Eve\r\n");
    ToolRun run = RunWith({"show", file});
    EXPECT_EQ(run.status, kExitLoaded);
    EXPECT_EQ(run.out, "Q\n1: a - 0 (0%)\nTotal number of votes: 0\n");
    // The message names the file by the path it was given and shows a sample of the accepted form,
    // yet the status stays kExitLoaded because the rest of the file loaded.
    EXPECT_EQ(run.err, "tallypoll: The closing time \"Christmas Eve\" in the voting file " + file +
                           " is not a date and time such as 2026-12-24T18:00:00Z.  The poll has "
                           "no closing time until one is set.\n");
}

TEST_F(TallyPollTest, ReadsWithoutTouchingTheFile) {
    // Both read-only commands run against one file. The content, inode and modification
    // nanoseconds must stay the same, and the folder's entry count must stay at the single file
    // File wrote.
    const std::string file = File(kPoll);
    struct stat before {};
    ::stat(file.c_str(), &before);
    RunWith({"show", "--json", file});
    RunWith({"export", "--csv", file});
    struct stat after {};
    ::stat(file.c_str(), &after);
    EXPECT_EQ(ReadRaw(file), kPoll);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    EXPECT_EQ(EntryCount(), 1u);
}

struct ErrorCase : NamedCase {
    std::vector<std::string> args;  // "FILE" stands for a file holding `text`, "DIR" for a folder
    std::string text;
    int status;
    // Matched as a substring, so the exact wording around it may vary.
    std::string err;  // a part of the one line on standard error
};

// Load failures carry an error number and text and end with kExitLoadFailed. A missing file, a
// wrong command or a wrong flag ends with kExitUsage.
const std::vector<ErrorCase> kErrorCases = {
    {"NotANumber",
     {"show", "FILE"},
     "[Choices]\r\nChoice1=a\r\n[Results]\r\n5=abc\r\n",
     kExitLoadFailed,
     "error 13: Type mismatch"},
    {"CitizenOverflow",
     {"show", "--json", "FILE"},
     "[Choices]\r\nChoice1=a\r\n[Results]\r\n99999999999=1\r\n",
     kExitLoadFailed,
     "error 6: Overflow"},
    {"FolderAsFile",
     {"export", "--csv", "DIR"},
     "",
     kExitLoadFailed,
     "DIR: is a folder, not a voting file"},
    {"MissingFile", {"show", "DIR/none.txt"}, "", kExitUsage, "none.txt: no such file"},
    {"UnknownCommand", {"tally", "FILE"}, "", kExitUsage, "usage: tallypoll show"},
    {"NoFile", {"show"}, "", kExitUsage, "usage: tallypoll show"},
    {"CsvWithoutFlag", {"export", "FILE"}, "", kExitUsage, "usage: tallypoll show"},
};

class TallyPollErrorTest : public TallyPollTest, public testing::WithParamInterface<ErrorCase> {
  protected:
    // Swaps the placeholders for real paths. "FILE" writes the case's text first, and a leading
    // "DIR" (a starts-with test, through rfind at 0) becomes the test folder, so "DIR/none.txt"
    // becomes m_dir + "/none.txt".
    std::vector<std::string> Args() {
        std::vector<std::string> args;
        for (std::string arg : GetParam().args) {
            if (arg == "FILE")
                arg = File(GetParam().text);
            if (arg.rfind("DIR", 0) == 0)
                arg = m_dir + arg.substr(3);
            args.push_back(arg);
        }
        return args;
    }
};

TEST_P(TallyPollErrorTest, ExitStatusAndOneLineOnStandardError) {
    ToolRun run = RunWith(Args());
    EXPECT_EQ(run.status, GetParam().status);
    std::string err = GetParam().err;
    // The expected text can start with "DIR" too, because the folder message names the real path.
    if (err.rfind("DIR", 0) == 0)
        err = m_dir + err.substr(3);
    EXPECT_NE(run.err.find(err), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "");
    // A load failure must be exactly one line: the first newline is the last character.
    if (GetParam().status == kExitLoadFailed) {
        EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
    }
}

// Runs the built binary with the same arguments to show that the process exit status equals what
// RunTallyPoll returned in process.
TEST_P(TallyPollErrorTest, TheProgramExitsWithTheSameStatus) {
    std::vector<std::string> args = Args();
    // argv[0] is the program path; the pointers from arg.data() stay valid while args lives, and
    // the list ends in nullptr as posix_spawn needs.
    std::vector<char*> argv{const_cast<char*>(TALLYPOLL_PROGRAM)};
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Opens /dev/null on descriptor 2 in the child, so its error line does not clutter the test
    // output.
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t child = 0;
    ASSERT_EQ(::posix_spawn(&child, TALLYPOLL_PROGRAM, &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), GetParam().status);
}

INSTANTIATE_TEST_SUITE_P(Cases, TallyPollErrorTest, testing::ValuesIn(kErrorCases), CaseName());

// Both spellings print the usage to standard output with the success status and nothing on
// standard error.
TEST_F(TallyPollTest, HelpPrintsTheUsageAndWhatEachCommandDoes) {
    for (const char* option : {"--help", "-h"}) {
        ToolRun run = RunWith({option});
        EXPECT_EQ(run.status, kExitLoaded) << option;
        EXPECT_EQ(run.out.rfind("usage: tallypoll show [--json] FILE\n", 0), 0u) << run.out;
        EXPECT_NE(run.out.find("export --csv FILE  one citizen,choice,text row per vote"),
                  std::string::npos)
            << run.out;
        EXPECT_EQ(run.err, "") << option;
    }
}

// The program itself, as an operator or a script runs it: what it prints on each output.
ToolRun RunProgram(const std::vector<std::string>& args) {
    const SpawnedChild child = SpawnWithPipes(TALLYPOLL_PROGRAM, args);
    // No pipe means no child to read, so the run reports status -1 with empty outputs.
    if (child.out < 0)
        return {-1, "", ""};
    ToolRun run{-1, "", ""};
    // The outputs are small: standard error fits its pipe while standard output is read.
    for (auto [fd, text] : {std::pair{child.out, &run.out}, std::pair{child.err, &run.err}}) {
        char buffer[4096];
        ssize_t got = 0;
        while ((got = ::read(fd, buffer, sizeof buffer)) > 0)
            text->append(buffer, static_cast<size_t>(got));
        ::close(fd);
    }
    int status = 0;
    // The status stays -1 when waitpid fails or the child did not exit normally.
    if (child.pid > 0 && ::waitpid(child.pid, &status, 0) == child.pid && WIFEXITED(status))
        run.status = WEXITSTATUS(status);
    return run;
}

// What the program prints for polls without votes or without a welcome message, and for vote
// lines it cannot take.
struct ProgramCase : NamedCase {
    std::vector<std::string> args;  // "FILE" stands for results.txt holding `text`
    std::string text;
    int status;
    std::string out;
    std::string err;
};

const std::string kTwoChoices = "[Choices]\r\nQuestion=Q\r\nChoice1=1: a\r\nChoice2=2: b\r\n";

// The closing time carries a +01:00 offset and is shown as 18:00:00Z, one hour earlier in UTC;
// Frozen=1 is printed as "Paused: yes".
const std::string kAllSettings =
    "[Poll]\r\nCloses=2026-12-24T19:00:00+01:00\r\nClosed=1\r\nHideResults=1\r\n"
    "AllowChange=1\r\nFrozen=1\r\n";

const std::vector<ProgramCase> kProgramCases = {
    {"EverySettingOnHasItsLineAfterTheTotal",
     {"show", "FILE"},
     kTwoChoices + kAllSettings + "[Results]\r\n812=1\r\n",
     kExitLoaded,
     "Q\n1: a - 1 (100%)\n2: b - 0 (0%)\nTotal number of votes: 1\n"
     "Closes: 2026-12-24T18:00:00Z\nClosed: yes\nHide results: yes\nAllow change: yes\n"
     "Paused: yes\n",
     ""},
    {"OnlySettingsThatAreOnAreShown",
     {"show", "FILE"},
     kTwoChoices + "[Poll]\r\nAllowChange=1\r\nClosed=0\r\n",
     kExitLoaded,
     "Q\n1: a - 0 (0%)\n2: b - 0 (0%)\nTotal number of votes: 0\nAllow change: yes\n",
     ""},
    {"EverySettingInJson",
     {"show", "--json", "FILE"},
     kAllSettings,
     kExitLoaded,
     "{\"question\": \"\", \"choices\": [], \"total\": 0, \"votes\": [], "
     "\"welcome\": {\"enabled\": 0, \"message\": null}, \"poll\": {\"closes\": "
     "\"2026-12-24T18:00:00Z\", \"closed\": true, \"hideResults\": true, \"allowChange\": true, "
     "\"frozen\": true}}\n",
     ""},
    {"NoVotesShowsATotalOfZero",
     {"show", "FILE"},
     kTwoChoices,
     kExitLoaded,
     "Q\n1: a - 0 (0%)\n2: b - 0 (0%)\nTotal number of votes: 0\n",
     ""},
    {"EmptyFileShowsATotalOfZero",
     {"show", "FILE"},
     "",
     kExitLoaded,
     "\nTotal number of votes: 0\n",
     ""},
    {"NoVotesAndNoWelcomeInJson",
     {"show", "--json", "FILE"},
     kTwoChoices + "[Results]\r\n",
     kExitLoaded,
     "{\"question\": \"Q\", \"choices\": ["
     "{\"number\": 1, \"text\": \"1: a\", \"votes\": 0, \"percent\": 0, \"meter\": 0}, "
     "{\"number\": 2, \"text\": \"2: b\", \"votes\": 0, \"percent\": 0, \"meter\": 0}], "
     "\"total\": 0, \"votes\": [], \"welcome\": {\"enabled\": 0, \"message\": null}"
     "}\n",
     ""},
    {"EmptyWelcomeMessageIsAnEmptyText",
     {"show", "--json", "FILE"},
     "[WelcomeMessage]\r\nEnabled=1\r\nMessage=\r\n",
     kExitLoaded,
     "{\"question\": \"\", \"choices\": [], \"total\": 0, \"votes\": [], "
     "\"welcome\": {\"enabled\": 1, \"message\": \"\"}"
     "}\n",
     ""},
    {"OneVoteTotalsOne",
     {"show", "FILE"},
     kTwoChoices + "[Results]\r\n812=2\r\n",
     kExitLoaded,
     "Q\n1: a - 0 (0%)\n2: b - 1 (100%)\nTotal number of votes: 1\n",
     ""},
    {"ChoiceOutOfRangeNamesItsLine",
     {"show", "FILE"},
     kTwoChoices + "[Results]\r\n812=1\r\n1002=99999\r\n",
     kExitLoadFailed,
     "",
     "tallypoll: error 9: Subscript out of range (results.txt, line 7)\n"},
    {"HugeNumberNamesItsLine",
     {"export", "--csv", "FILE"},
     kTwoChoices + "[Results]\r\n1002=" + std::string(1000000, '7') + "\r\n",
     kExitLoadFailed,
     "",
     "tallypoll: error 6: Overflow (results.txt, line 6)\n"},
};

class TallyPollProgramTest : public TallyPollTest,
                             public testing::WithParamInterface<ProgramCase> {};

TEST_P(TallyPollProgramTest, PrintsWhatTheFileHolds) {
    std::vector<std::string> args = GetParam().args;
    for (std::string& arg : args)
        if (arg == "FILE")
            arg = File(GetParam().text);
    // Unlike the error table, each case here compares both outputs exactly, not by substring.
    const ToolRun run = RunProgram(args);
    EXPECT_EQ(run.status, GetParam().status);
    EXPECT_EQ(run.out, GetParam().out);
    EXPECT_EQ(run.err, GetParam().err);
}

INSTANTIATE_TEST_SUITE_P(Cases, TallyPollProgramTest, testing::ValuesIn(kProgramCases), CaseName());

struct JsonCase : NamedCase {
    std::string text;
    std::string json;
};

const std::vector<JsonCase> kJsonCases = {
    {"Plain", "Red", "\"Red\""},
    {"QuoteAndBackslash", "say \"c:\\x\"", "\"say \\\"c:\\\\x\\\"\""},
    {"LineEndsAndTab", "a\r\n\tb", "\"a\\r\\n\\tb\""},
    {"OtherControl", std::string("a\x01\x1f", 3), "\"a\\u0001\\u001f\""},
    {"Utf8Kept", "caf\xc3\xa9 \xe2\x82\xac", "\"caf\xc3\xa9 \xe2\x82\xac\""},
    {"Windows1252Converted", "caf\xe9 \x80 \x96", "\"caf\xc3\xa9 \xe2\x82\xac \xe2\x80\x93\""},
    {"TruncatedUtf8IsWindows1252", "\xc3", "\"\xc3\x83\""},
    {"OverlongUtf8IsWindows1252", "\xc0\xaf", "\"\xc3\x80\xc2\xaf\""},
};

class JsonStringTest : public testing::TestWithParam<JsonCase> {};

TEST_P(JsonStringTest, IsAValidJsonLiteral) {
    EXPECT_EQ(JsonString(GetParam().text), GetParam().json);
}

INSTANTIATE_TEST_SUITE_P(Cases, JsonStringTest, testing::ValuesIn(kJsonCases), CaseName());

}  // namespace
}  // namespace tally
