#include "tools/tallypoll/tallypoll.h"

#include <sys/stat.h>

#include <cerrno>
#include <exception>
#include <new>

#include "common/failure.h"
#include "common/numbers.h"
#include "common/text.h"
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

constexpr std::string_view kJsonNull = "null";
constexpr std::string_view kJsonTrue = "true";
constexpr std::string_view kJsonFalse = "false";

// The poll's settings in the text form, each line only when the setting is on.
constexpr std::string_view kClosesLine = "Closes: ";
constexpr std::string_view kClosedLine = "Closed: yes";
constexpr std::string_view kHideResultsLine = "Hide results: yes";
constexpr std::string_view kAllowChangeLine = "Allow change: yes";
constexpr std::string_view kFrozenLine = "Paused: yes";

// Output goes out in blocks of this size, so a million votes need no million small writes.
constexpr size_t kFlushAt = 1 << 16;

// Windows-1252 code points of the bytes 0x80 to 0x9F (the five unassigned ones kept as C1).
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

void AppendJsonChar(std::string& out, char c) {
    static constexpr char kHex[] = "0123456789abcdef";
    switch (c) {
        case '"':
            out += "\\\"";
            return;
        case '\\':
            out += "\\\\";
            return;
        case '\n':
            out += "\\n";
            return;
        case '\r':
            out += "\\r";
            return;
        case '\t':
            out += "\\t";
            return;
        default:
            break;
    }
    unsigned char byte = static_cast<unsigned char>(c);
    if (byte < 0x20) {
        out += "\\u00";
        out += kHex[byte >> 4];
        out += kHex[byte & 0xF];
        return;
    }
    out += c;
}

// The buffered writer of one output.
class Output {
  public:
    explicit Output(std::ostream& stream) : m_stream(stream) { m_buffer.reserve(kFlushAt * 2); }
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

long long Count(float tally) {
    return static_cast<long long>(tally);
}

void ShowText(const PollState& poll, std::ostream& stream) {
    Output out(stream);
    float total = VoteTotal(poll);
    out << poll.Question << "\n";
    for (int i = 1; i <= poll.ChoiceCount(); ++i)
        out << ResultLine(poll, i, total) << "\n";
    // The true number of votes: the results reply's total of at least 1 is only its divisor.
    out << TotalLine(CountedVotes(poll)) << "\n";
    const PollSettings& settings = poll.Settings;
    if (settings.Closes)
        out << kClosesLine << ClosingTimeText(*settings.Closes) << "\n";
    if (settings.Closed)
        out << kClosedLine << "\n";
    if (settings.HideResults)
        out << kHideResultsLine << "\n";
    if (settings.AllowChange)
        out << kAllowChangeLine << "\n";
    if (settings.Frozen)
        out << kFrozenLine << "\n";
}

std::string_view JsonBool(bool value) {
    return value ? kJsonTrue : kJsonFalse;
}

void ShowJson(const PollState& poll, std::ostream& stream) {
    Output out(stream);
    float total = VoteTotal(poll);
    out << "{\"question\": " << JsonString(poll.Question) << ", \"choices\": [";
    for (int i = 1; i <= poll.ChoiceCount(); ++i) {
        size_t slot = static_cast<size_t>(i);
        out << (i == 1 ? "" : ", ") << "{\"number\": " << static_cast<long long>(i)
            << ", \"text\": " << JsonString(poll.Choices[slot])
            << ", \"votes\": " << Count(poll.Tally[slot])
            << ", \"percent\": " << static_cast<long long>(VotePercent(poll, i, total))
            << ", \"meter\": " << static_cast<long long>(MeterLevel(poll, i, total)) << "}";
    }
    out << "], \"total\": " << Count(CountedVotes(poll)) << ", \"votes\": [";
    for (size_t column = 1; column < poll.Votes.size(); ++column) {
        out << (column == 1 ? "[" : ", [") << static_cast<long long>(poll.Votes[column].Citizen)
            << ", " << static_cast<long long>(poll.Votes[column].Choice) << "]";
    }
    // A file without a welcome message has none: null, not the component's "[NOT FOUND]".
    const std::string message =
        poll.WelcomeText == kIniNotFound ? std::string(kJsonNull) : JsonString(poll.WelcomeText);
    out << "], \"welcome\": {\"enabled\": " << static_cast<long long>(poll.WelcomeEnabled)
        << ", \"message\": " << message << "}";
    // A file without settings gives the object it always gave; with any, every field is there.
    const PollSettings& settings = poll.Settings;
    if (settings == PollSettings{}) {
        out << "}\n";
        return;
    }
    const std::string closes =
        settings.Closes ? JsonString(ClosingTimeText(*settings.Closes)) : std::string(kJsonNull);
    out << ", \"poll\": {\"closes\": " << closes << ", \"closed\": " << JsonBool(settings.Closed)
        << ", \"hideResults\": " << JsonBool(settings.HideResults)
        << ", \"allowChange\": " << JsonBool(settings.AllowChange)
        << ", \"frozen\": " << JsonBool(settings.Frozen) << "}}\n";
}

void ExportCsv(const PollState& poll, std::ostream& stream) {
    Output out(stream);
    out << kCsvHeader << kCsvLineEnd;
    std::string row;
    for (size_t column = 1; column < poll.Votes.size(); ++column) {
        row.clear();
        AppendCsvRow(row, poll, column);
        out << row;
    }
}

enum class Command { ShowText, ShowJson, ExportCsv };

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

std::string JsonString(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 2);
    out += '"';
    if (IsValidUtf8(text)) {
        for (char c : text)
            AppendJsonChar(out, c);
    } else {
        for (char c : text) {
            unsigned char byte = static_cast<unsigned char>(c);
            if (byte < 0x80)
                AppendJsonChar(out, c);
            else
                AppendUtf8(out, byte < 0xA0 ? kCp1252High[byte - 0x80] : byte);
        }
    }
    out += '"';
    return out;
}

int RunTallyPoll(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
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
        const std::string notice = LoadPoll(ini, poll, file);
        if (!notice.empty())
            err << kProgram << ": " << notice << "\n";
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
        err << kProgram << ": error " << e.number() << ": " << e.description() << "\n";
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
