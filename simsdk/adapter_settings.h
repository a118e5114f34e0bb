#pragma once
// The adapter's settings: where the simulated universe is, as config.ini names it.

#include <string>
#include <string_view>

#include "common/files.h"
#include "settings/ini.h"

namespace tally {

// Where the universe is when config.ini names none.
inline constexpr std::string_view kDefaultUniverseAddress = "127.0.0.1:6670";
// config.ini in the settings folder: [Universe] Address=host:port.
inline constexpr std::string_view kUniverseSection = "Universe";
inline constexpr std::string_view kUniverseAddressKey = "Address";

// The universe address that configFile names ([Universe] Address), or the default.
std::string UniverseAddressIn(const std::string& configFile);
// The same through an INI component that may have the file parsed already.
std::string UniverseAddressIn(IniFiles& ini, const std::string& configFile);
// The same for config.ini in the settings folder.
std::string ConfiguredUniverseAddress(const ProgramFolder& folder);

}  // namespace tally
