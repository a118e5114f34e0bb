#pragma once
// Handing over to the upgrade program in the program's folder. It is started without waiting
// and without a shell: the update level, then the words of the descriptor's "files2" value as
// separate arguments. The descriptor comes from outside, so none of its words is ever read by a
// shell.

#include <QStringList>
#include <string>

#include "common/files.h"

namespace tally {

inline constexpr const char* kUpgradeProgramName = "upgrade";

// The upgrade program in the program's folder.
std::string UpgradeProgramPath(const ProgramFolder& folder);

// "2", then the blank-separated words of files2. An absent key reads "[NOT FOUND]" and, like
// any other value, gives its words: "[NOT" and "FOUND]".
QStringList UpgradeArguments(const std::string& upgradeFiles);

// Starts the upgrade program detached, in the program's folder. False when it cannot be
// started (missing, not executable, ...).
bool StartUpgradeProgram(const ProgramFolder& folder, const std::string& upgradeFiles);

}  // namespace tally
