#pragma once
// Making sure the voting file can be used before the bot logs in: the file is opened for
// appending and closed at once, so a missing file is created empty and an existing one keeps
// its content.

#include <string>

namespace tally {

// Every failure is one of the file-name failures the Start sequence reports as an invalid
// file name: 76 "Invalid path" (no such folder, empty name), otherwise 75 "Path/file access
// error" (a folder given as the file, no permission, read-only place, ...).
void TouchForAppend(const std::string& path);

}  // namespace tally
