/*
 * Runs the poll file tool. It checks the command line and the file's existence, loads the poll
 * into a fresh PollState, and writes it as text, JSON or CSV. Each failure becomes an exit status:
 * usage and a missing file give 2. A folder, or any exception while loading or writing, gives 1
 * with one numbered error line on standard error.
 */
#include "tools/tallypoll/tallypoll.h"

#include <sys/stat.h>

#include <cerrno>
#include <exception>
#include <new>

#include "common/failure.h"
#include "common/numbers.h"
#include "common/result.h"
#include "common/text.h"
#include "poll/poll_json.h"
#include "poll/poll_settings.h"
#include "poll/poll_state.h"
#include "poll/results_export.h"
#include "settings/ini.h"

namespace tally {
namespace {

constexpr std::string_view kProgram = "tallypoll";
constexpr std::string_view kUsage =
    "usage: tallypoll show [--json] FILE\n"
    "       tallypoll export --csv FILE\n";
// --help adds what each command does.
constexpr std::string_view kHelpText =
    "\n"
    "Reads a voting file without touching it.\n"
    "  show FILE          the question, each choice with its votes and percentage, the total,\n"
    "                     and the poll's settings that are on\n"
    "  show --json FILE   the same and every vote, as one JSON object\n"
    "  export --csv FILE  one citizen,choice,text row per vote\n"
    "Exit status: 0 done, 1 the file does not load, 2 no such file or a wrong command line.\n";
constexpr std::string_view kHelpOption = "--help";
constexpr std::string_view kHelpShortOption = "-h";
constexpr std::string_view kFolderGiven = ": is a folder, not a voting file";

// Failures that do not come from the poll core, numbered like the others.
constexpr int kErrOutOfMemory = 7;
constexpr std::string_view kDescOutOfMemory = "Out of memory";
constexpr int kErrInternal = 51;
constexpr std::string_view kDescInternal = "Internal error";

// The poll's settings in the text form, each line only when the setting is on.
constexpr std::string_view kClosesLine = "Closes: ";
constexpr std::string_view kClosedLine = "Closed: yes";
constexpr std::string_view kHideResultsLine = "Hide results: yes";
constexpr std::string_view kAllowChangeLine = "Allow change: yes";
constexpr std::string_view kFrozenLine = "Paused: yes";

// Output goes out in blocks of this size, so a million votes need no million small writes.
constexpr size_t kFlushAt = 1 << 16;

// The buffered writer of one output.
class Output {
  public:
    // Twice the flush size is reserved, so a short append to a buffer just under the flush point
    // needs no new allocation. For example, 65,000 bytes plus 1,000 makes 66,000, which is then
    // written out.
    explicit Output(std::ostream& stream) : m_stream(stream) { m_buffer.reserve(kFlushAt * 2); }
    // What is left is written when the Output goes out of scope, so text reaches the stream only
    // at flushes and at the end, even when an exception unwinds it.
    ~Output() { Flush(); }
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;

    Output& operator<<(std::string_view text) {
        m_buffer.append(text);
        if (m_buffer.size() >= kFlushAt)
            Flush();
        return *this;
    }
    Output& operator<<(long long number) { return *this << std::string_view(DecimalText(number)); }
    void Flush() {
        m_stream.write(m_buffer.data(), static_cast<std::streamsize>(m_buffer.size()));
        m_buffer.clear();
    }

  private:
    std::ostream& m_stream;
    std::string m_buffer;
};

void ShowText(const PollState& poll, std::ostream& stream) {
    Output out(stream);
    float total = VoteTotal(poll);
    out << poll.question << "\n";
    for (int i = 1; i <= poll.ChoiceCount(); ++i)
        out << ResultLine(poll, i, total) << "\n";
    // The true number of votes: the results reply's total of at least 1 is only its divisor.
    out << TotalLine(CountedVotes(poll)) << "\n";
    const PollSettings& settings = poll.settings;
    if (settings.closes)
        out << kClosesLine << ClosingTimeText(*settings.closes) << "\n";
    if (settings.closed)
        out << kClosedLine << "\n";
    if (settings.hideResults)
        out << kHideResultsLine << "\n";
    if (settings.allowChange)
        out << kAllowChangeLine << "\n";
    if (settings.frozen)
        out << kFrozenLine << "\n";
}

// The whole object is built in memory and written once, without the block writer.
void ShowJson(const PollState& poll, std::ostream& stream) {
    std::string json;
    AppendPollJson(json, poll, PollJsonForm{});
    json += '\n';
    stream.write(json.data(), static_cast<std::streamsize>(json.size()));
}

void ExportCsv(const PollState& poll, std::ostream& stream) {
    Output out(stream);
    out << kCsvHeader << kCsvLineEnd;
    std::string row;
    // Rows start at index 1 of votes, so the entry at index 0 is never exported.
    for (size_t column = 1; column < poll.votes.size(); ++column) {
        row.clear();
        AppendCsvRow(row, poll, column);
        out << row;
    }
}

enum class Command { ShowText, ShowJson, ExportCsv };

// Only these exact shapes are accepted, with the file always last. For example,
// {"show","--json","p.ini"} gives ShowJson with "p.ini", but "show --json" alone is two arguments
// and shows the text of a file named "--json".
bool ParseArgs(const std::vector<std::string>& args, Command& command, std::string& file) {
    if (args.size() == 2 && args[0] == "show") {
        command = Command::ShowText;
    } else if (args.size() == 3 && args[0] == "show" && args[1] == "--json") {
        command = Command::ShowJson;
    } else if (args.size() == 3 && args[0] == "export" && args[1] == "--csv") {
        command = Command::ExportCsv;
    } else {
        return false;
    }
    file = args.back();
    return true;
}

}  // namespace

int RunTallyPoll(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    // Help counts only as the sole argument; "show --help" is read as showing a file named
    // "--help".
    if (args.size() == 1 && (args[0] == kHelpOption || args[0] == kHelpShortOption)) {
        out << kUsage << kHelpText;
        return kExitLoaded;
    }
    Command command;
    std::string file;
    if (!ParseArgs(args, command, file)) {
        err << kUsage;
        return kExitUsage;
    }
    struct stat info {};
    // A missing file is a usage error, but other stat failures, such as a denied search, go on to
    // the load and its own error. Since info stays zeroed, S_ISDIR is false for them.
    if (::stat(file.c_str(), &info) != 0 && (errno == ENOENT || errno == ENOTDIR)) {
        err << kProgram << ": " << file << ": no such file\n";
        return kExitUsage;
    }
    if (S_ISDIR(info.st_mode)) {
        err << kProgram << ": " << file << kFolderGiven << "\n";
        return kExitLoadFailed;
    }
    try {
        IniFiles ini;
        PollState poll;
        ResetPoll(poll);
        // A closing time that does not parse is ignored; the operator hears of it all the same.
        if (const Notice notice = LoadPoll(ini, poll, file))
            err << kProgram << ": " << notice.Text() << "\n";
        switch (command) {
            case Command::ShowText:
                ShowText(poll, out);
                break;
            case Command::ShowJson:
                ShowJson(poll, out);
                break;
            case Command::ExportCsv:
                ExportCsv(poll, out);
                break;
        }
    } catch (const RuntimeError& e) {
        err << kProgram << ": error " << NumberOf(e.Number()) << ": " << e.Description() << "\n";
        return kExitLoadFailed;
    } catch (const std::bad_alloc&) {
        err << kProgram << ": error " << kErrOutOfMemory << ": " << kDescOutOfMemory << "\n";
        return kExitLoadFailed;
    } catch (const std::exception&) {
        err << kProgram << ": error " << kErrInternal << ": " << kDescInternal << "\n";
        return kExitLoadFailed;
    }
    return kExitLoaded;
}

}  // namespace tally
