/*
 * Builds the CSV export of the votes: ResultsCsv writes the header, then AppendCsvRow adds one row
 * for each vote column from 1 to k, quoting the choice text through CsvField.
 */
#include "poll/results_export.h"

#include "common/numbers.h"

namespace tally {

std::string CsvField(std::string_view text) {
    // Text is quoted only when it holds a comma, quote or line end; then each quote inside is
    // doubled, so a"b becomes "a""b".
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
    const VoteColumn& vote = poll.votes[column];
    std::string_view text;
    // A choice outside 1..n (0, or one removed since) leaves text empty, so the row ends in an
    // empty field.
    if (vote.choice >= 1 && vote.choice <= poll.ChoiceCount())
        text = poll.choices[static_cast<size_t>(vote.choice)];
    out += DecimalText(static_cast<long long>(vote.citizen));
    out += ',';
    out += DecimalText(static_cast<long long>(vote.choice));
    out += ',';
    out += CsvField(text);
    out += kCsvLineEnd;
}

std::string ResultsCsv(const PollState& poll) {
    std::string out(kCsvHeader);
    out += kCsvLineEnd;
    for (size_t column = 1; column < poll.votes.size(); ++column)
        AppendCsvRow(out, poll, column);
    return out;
}

}  // namespace tally
