#include "poll/results_export.h"

#include "common/numbers.h"

namespace tally {

std::string CsvField(std::string_view text) {
    if (text.find_first_of(",\"\r\n") == std::string_view::npos)
        return std::string(text);
    std::string out = "\"";
    for (char c : text) {
        if (c == '"')
            out += '"';
        out += c;
    }
    out += '"';
    return out;
}

void AppendCsvRow(std::string& out, const PollState& poll, size_t column) {
    const VoteColumn& vote = poll.Votes[column];
    std::string_view text;
    if (vote.Choice >= 1 && vote.Choice <= poll.ChoiceCount())
        text = poll.Choices[static_cast<size_t>(vote.Choice)];
    out += DecimalText(static_cast<long long>(vote.Citizen));
    out += ',';
    out += DecimalText(static_cast<long long>(vote.Choice));
    out += ',';
    out += CsvField(text);
    out += kCsvLineEnd;
}

std::string ResultsCsv(const PollState& poll) {
    std::string out(kCsvHeader);
    out += kCsvLineEnd;
    for (size_t column = 1; column < poll.Votes.size(); ++column)
        AppendCsvRow(out, poll, column);
    return out;
}

}  // namespace tally
