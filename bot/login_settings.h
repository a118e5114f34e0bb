#pragma once
// What a bot is started with: the seven login settings as the operator typed them, and the keys
// under which config.ini keeps them.

#include <string>

namespace tally {

// config.ini's [BotInfo] keys: the seven settings as the operator last typed them (the privilege
// password is kept in the desktop's secret store, and PPW stays empty).
inline constexpr const char* kBotInfoSection = "BotInfo";
inline constexpr const char* kKeyCitnum = "Citnum";
inline constexpr const char* kKeyPpw = "PPW";
inline constexpr const char* kKeyWorld = "World";
inline constexpr const char* kKeyLocation = "Location";
inline constexpr const char* kKeyAvatar = "Avatar";
inline constexpr const char* kKeyFileName = "FileName";
inline constexpr const char* kKeyName = "Name";
// The key that lists the owners' citizen numbers, separated by commas.
inline constexpr const char* kKeyOwners = "Owners";

// The seven settings as the operator typed them.
struct LoginSettings {
    std::string botName;
    std::string citizen;
    std::string password;
    std::string world;
    std::string location;
    std::string avatar;
    std::string votingFile;
    // config.ini's Owners text as stored (empty: the bot's own citizen).
    std::string owners;
};

}  // namespace tally
