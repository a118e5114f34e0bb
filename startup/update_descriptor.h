#pragma once
// The update descriptor: an INI-style text kept as dwn.txt in the cache folder, section
// [Tallyhand], keys "files2", "message", "upgrade" and "version". It decides which of four
// outcomes the splash window shows.

#include <string>
#include <string_view>

namespace tally {

// This program's update level: compared with "upgrade" and "version", it ends the name of the
// "files2" key and is the first argument handed to the upgrade program.
inline constexpr int kUpdateLevel = 2;

inline constexpr const char* kDescriptorFileName = "dwn.txt";
inline constexpr const char* kDescriptorSection = "Tallyhand";
inline constexpr const char* kFilesKeyStem = "files";
inline constexpr const char* kMessageKey = "message";
inline constexpr const char* kUpgradeKey = "upgrade";
inline constexpr const char* kVersionKey = "version";

enum class UpdateOutcome { MustUpgrade, UpgradeOffered, NewsMessage, NothingToReport };

struct UpdateDecision {
    UpdateOutcome outcome = UpdateOutcome::NothingToReport;
    std::string upgradeFiles;  // the "files2" value as read ("[NOT FOUND]" when absent)
    std::string message;       // the news message; set for NewsMessage only
};

// "files" followed by the update level in decimal digits: "files2".
std::string FilesKey();

// True when the value's leading number is strictly greater than the update level; a value
// without a number counts as 0.
bool AboveUpdateLevel(const std::string& value);

// Decides on the descriptor's text, read with the INI component's rules. "version" is consulted
// only when "upgrade" does not demand an upgrade; the message only when neither number is above
// the update level.
UpdateDecision EvaluateDescriptor(std::string_view text);

}  // namespace tally
