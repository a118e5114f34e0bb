#include "startup/update_descriptor.h"

#include "common/numbers.h"
#include "settings/ini.h"

namespace tally {
namespace {

std::string ReadKey(const std::string& key, const std::string& path) {
    if (path.empty())
        return std::string(kIniNotFound);
    try {
        return IniRead(kDescriptorSection, key, path);
    } catch (...) {
        return std::string(kIniNotFound);
    }
}

}  // namespace

std::string FilesKey() {
    return kFilesKeyStem + DecimalText(kUpdateLevel);
}

bool AboveUpdateLevel(const std::string& value) {
    return LeadingNumber(value) > static_cast<double>(kUpdateLevel);
}

UpdateDecision EvaluateDescriptor(const std::string& path) {
    UpdateDecision decision;
    decision.upgradeFiles = ReadKey(FilesKey(), path);
    const std::string message = ReadKey(kMessageKey, path);
    if (AboveUpdateLevel(ReadKey(kUpgradeKey, path))) {
        decision.outcome = UpdateOutcome::MustUpgrade;
        return decision;
    }
    if (AboveUpdateLevel(ReadKey(kVersionKey, path))) {
        decision.outcome = UpdateOutcome::UpgradeOffered;
        return decision;
    }
    if (!message.empty() && message != kIniNotFound) {
        decision.outcome = UpdateOutcome::NewsMessage;
        decision.message = message;
    }
    return decision;
}

}  // namespace tally
