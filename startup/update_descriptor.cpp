/*
 * Turns the descriptor text into an UpdateDecision. The text is parsed as an INI document, and
 * each key is read from kDescriptorSection and decoded. The upgrade key is checked first and then
 * the version key; the first that is above kUpdateLevel decides MustUpgrade or UpgradeOffered.
 * Otherwise a message gives NewsMessage, and if there is none the decision keeps the outcome it
 * was built with. The files value is read whatever the outcome.
 */
#include "startup/update_descriptor.h"

#include "common/numbers.h"
#include "settings/ini.h"
#include "settings/ini_document.h"

namespace tally {
namespace {

std::string ReadKey(const IniDocument& descriptor, const std::string& key) {
    const auto stored = descriptor.StoredValue(kDescriptorSection, key);
    // A missing key yields the kIniNotFound text, not an empty string, so callers must compare
    // against it.
    return stored ? DecodeIniValue(*stored) : std::string(kIniNotFound);
}

}  // namespace

std::string FilesKey() {
    // The stem followed by the level in decimal, so the files key changes whenever kUpdateLevel
    // does.
    return kFilesKeyStem + DecimalText(kUpdateLevel);
}

bool AboveUpdateLevel(const std::string& value) {
    // The comparison is strict: a value equal to the program's own level asks for nothing.
    return LeadingNumber(value) > static_cast<double>(kUpdateLevel);
}

UpdateDecision EvaluateDescriptor(std::string_view text) {
    const IniDocument descriptor{std::string(text)};
    UpdateDecision decision;
    decision.upgradeFiles = ReadKey(descriptor, FilesKey());
    if (AboveUpdateLevel(ReadKey(descriptor, kUpgradeKey))) {
        decision.outcome = UpdateOutcome::MustUpgrade;
        return decision;
    }
    if (AboveUpdateLevel(ReadKey(descriptor, kVersionKey))) {
        decision.outcome = UpdateOutcome::UpgradeOffered;
        return decision;
    }
    const std::string message = ReadKey(descriptor, kMessageKey);
    // An empty message and a missing key both mean there is no news.
    if (!message.empty() && message != kIniNotFound) {
        decision.outcome = UpdateOutcome::NewsMessage;
        decision.message = message;
    }
    return decision;
}

}  // namespace tally
