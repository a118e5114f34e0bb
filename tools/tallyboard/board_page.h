#pragma once
// The board's web page (tools/tallyboard/page/board.html), built into the program so that the
// page served is always the one that came with it.

#include <string_view>

namespace tally {

std::string_view BoardPage();

}  // namespace tally
