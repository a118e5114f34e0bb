#include "simsdk/adapter_settings.h"

namespace tally {

std::string UniverseAddressIn(const std::string& configFile) {
    IniFiles ini;
    return UniverseAddressIn(ini, configFile);
}

std::string UniverseAddressIn(IniFiles& ini, const std::string& configFile) {
    std::string address = ini.Read(kUniverseSection, kUniverseAddressKey, configFile);
    if (address == kIniNotFound || address.empty())
        return std::string(kDefaultUniverseAddress);
    return address;
}

std::string ConfiguredUniverseAddress(const ProgramFolder& folder) {
    return UniverseAddressIn(folder.SettingsFile(kConfigFileName));
}

}  // namespace tally
