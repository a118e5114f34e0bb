#pragma once
// The votes as a CSV table, one row per vote in recording order: "citizen,choice,text" with the
// choice's text as it stands now. What `tallypoll export --csv` prints and the poll window's
// Export Results writes, byte for byte the same.

#include <string>
#include <string_view>

#include "poll/poll_state.h"

namespace tally {

inline constexpr std::string_view kCsvHeader = "citizen,choice,text";
// Every row ends so, the header included, as spreadsheet programs on every system read it.
inline constexpr std::string_view kCsvLineEnd = "\r\n";

// A CSV field, quoted (quotes doubled) when it holds a comma, a quote or a line end.
std::string CsvField(std::string_view text);

// Appends the row of vote column `column` (1..k) with its line end. A vote for a choice that is
// gone (removed since, or 0) has an empty text.
void AppendCsvRow(std::string& out, const PollState& poll, size_t column);

// The whole table: the header, then one row per vote.
std::string ResultsCsv(const PollState& poll);

}  // namespace tally
