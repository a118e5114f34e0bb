/*
 * Looks up the universe address under the [Universe] section's Address key of a settings file,
 * falling back to the built-in default address.
 */
#include "simsdk/adapter_settings.h"

#include <optional>
#include <utility>

namespace tally {

std::string UniverseAddressIn(const std::string& configFile) {
    IniFiles ini;
    return UniverseAddressIn(ini, configFile);
}

std::string UniverseAddressIn(IniFiles& ini, const std::string& configFile) {
    std::optional<std::string> address =
        ini.Find(kUniverseSection, kUniverseAddressKey, configFile);
    // An Address line that is present but empty counts as missing, so the default is used.
    if (!address || address->empty())
        return std::string(kDefaultUniverseAddress);
    return *std::move(address);
}

std::string ConfiguredUniverseAddress(const ProgramFolder& folder) {
    return UniverseAddressIn(folder.SettingsFile(kConfigFileName));
}

}  // namespace tally
