#pragma once
// tallypoll, the poll file tool:
//   tallypoll show FILE          the question, one line per choice, the total line, then a
//                                line for each of the poll's settings that is on (the freeze
//                                as "Paused: yes")
//   tallypoll show --json FILE   the same and every vote as one JSON object
//   tallypoll export --csv FILE  one "citizen,choice,text" row per vote (results_export.h)
//   tallypoll --help             the usage and what each command does, on standard output
// Exit status: 0 done; 1 the file does not load (one line on standard error with the failure's
// number and description, or naming a folder given as the file); 2 no such file, or a command
// it does not know. A closing time in the
// file that does not parse is ignored, as the bot ignores it, and told on standard error.

#include <ostream>
#include <string>
#include <vector>

namespace tally {

inline constexpr int kExitLoaded = 0;
inline constexpr int kExitLoadFailed = 1;
inline constexpr int kExitUsage = 2;

// args without the program name.
int RunTallyPoll(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace tally
