#pragma once
// The poll as one JSON object: what `tallypoll show --json` prints and what the results board
// serves, built by one function so that both say the same thing the same way.
//
//   {"question": …, "choices": [{"number", "text", "votes", "percent", "meter"}, …],
//    "total": …, "votes": [[citizen, choice], …], "welcome": {"enabled", "message"},
//    "poll": {"closes", "closed", "hideResults", "allowChange", "frozen"}}
//
// The form says what goes in: the board leaves out "votes" (no citizen number leaves it), always
// has "poll", puts "readable" first, and while results are hidden gives each choice its number
// and text only.

#include <string>
#include <string_view>

#include "poll/poll_state.h"

namespace tally {

struct PollJsonForm {
    // "votes": every vote's citizen and choice.
    bool citizenVotes = true;
    // "poll" even when every setting is off (otherwise only when one is on).
    bool settingsAlways = false;
    // While the poll hides its results and is not closed, choices carry no count, percentage or
    // meter; "total" still gives the votes cast.
    bool respectHidden = false;
    // "readable": whether the file could be read, first in the object; left out when absent.
    const bool* readable = nullptr;
};

// Appends the object to out, on one line, without a line end.
void AppendPollJson(std::string& out, const PollState& poll, const PollJsonForm& form);

// A JSON string literal, quotes included. A text that is valid UTF-8 is kept; any other text is
// taken as the 8-bit Windows-1252 text the voting file was written in.
std::string JsonString(std::string_view text);

}  // namespace tally
