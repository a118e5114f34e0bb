/*
 * Parses tallybot's command line, reads and checks the bot's settings from an INI file, and reads
 * the privilege password from a file after checking what that file is. Each function returns its
 * value or a Refusal; for the settings and the password file, the Refusal's text starts with the
 * file's path, so the caller can log it as it stands.
 */
#include "tallybot/bot_settings.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "bot/login_settings.h"
#include "common/failure.h"
#include "common/files.h"
#include "common/numbers.h"
#include "common/unique_fd.h"
#include "settings/ini.h"
#include "simsdk/adapter_settings.h"
#include "world/session_state.h"

namespace tally {
namespace {

// Bits that let anyone but the owner at the file.
constexpr mode_t kOthersBits = S_IRWXG | S_IRWXO;

// Names a key in messages as its section in brackets, a blank, then the key.
std::string KeyName(const char* key) {
    return std::string("[") + kBotInfoSection + "] " + key;
}

}  // namespace

Result<CommandLine> ParseCommandLine(const std::vector<std::string>& args) {
    CommandLine line;
    // Arguments are taken in order and the first problem ends the loop: "--bogus --help" is
    // refused while "--help --bogus" gives help, and a repeated option keeps its last value.
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == kHelpOption || arg == kHelpShortOption) {
            line.help = true;
            return line;
        }
        std::string* target = arg == kConfigOption         ? &line.configFile
                              : arg == kPasswordFileOption ? &line.passwordFile
                                                           : nullptr;
        // An unknown word, an option as the last argument, or an empty value such as --config ""
        // all give the usage text.
        if (target == nullptr || i + 1 == args.size() || args[i + 1].empty())
            return Refusal{kUsage};
        *target = args[++i];
    }
    return line;
}

Result<BotSettings> ReadBotSettings(const std::string& configFile) {
    IniFiles ini;
    BotSettings settings;
    try {
        if (!IsOrdinaryFile(configFile))
            return Refusal{configFile + ": no such settings file"};
        struct Field {
            const char* key;
            std::string* value;
        };
        LoginSettings& login = settings.login;
        const Field fields[] = {{kKeyName, &login.botName},  {kKeyCitnum, &login.citizen},
                                {kKeyWorld, &login.world},   {kKeyLocation, &login.location},
                                {kKeyAvatar, &login.avatar}, {kKeyFileName, &login.votingFile}};
        // The first required key reported as not found ends the read, so one missing key is named
        // at a time.
        for (const Field& field : fields) {
            *field.value = ini.Read(kBotInfoSection, field.key, configFile);
            if (*field.value == kIniNotFound)
                return Refusal{configFile + ": " + KeyName(field.key) + " is missing"};
        }
        // Optional: without it, the bot's own citizen number owns the poll.
        login.owners = ini.Find(kBotInfoSection, kKeyOwners, configFile).value_or(std::string());
        settings.universeAddress = UniverseAddressIn(ini, configFile);
    } catch (const RuntimeError& failure) {
        return Refusal{configFile + ": " + failure.Description()};
    }
    // The format checks run only once every required key was found: the citizen number and avatar
    // must parse with ParseInt32, the location must parse, and the voting file name must not be
    // empty.
    const LoginSettings& login = settings.login;
    const std::pair<const char*, const std::string*> numbers[] = {{kKeyCitnum, &login.citizen},
                                                                  {kKeyAvatar, &login.avatar}};
    for (const auto& [key, text] : numbers)
        if (!ParseInt32(*text))
            return Refusal{configFile + ": " + KeyName(key) + " is not a number"};
    // ParseLocation records its verdict in a SessionState; this one exists only so that
    // locationError can be read.
    SessionState probe;
    ParseLocation(login.location, probe);
    if (probe.locationError != kLocationValid)
        return Refusal{configFile + ": " + KeyName(kKeyLocation) + " is not a location"};
    if (login.votingFile.empty())
        return Refusal{configFile + ": " + KeyName(kKeyFileName) + " is empty"};
    return settings;
}

Result<std::string> ReadPasswordFile(const std::string& path, const std::string& credentialsDir) {
    // A path counts as handed by systemd only if it starts with the credentials folder joined with
    // an empty name and holds no "/../", since the prefix test alone would let "<dir>/../other"
    // lead out of the folder.
    const bool handedBySystemd = !credentialsDir.empty() &&
                                 path.rfind(JoinPath(credentialsDir, ""), 0) == 0 &&
                                 path.find("/../") == std::string::npos;
    auto refuse = [&](const std::string& why) { return Refusal{path + ": " + why}; };
    // Looked at before a byte is read: a pipe that never ends or a device that never stops
    // would otherwise hold or fill the program. O_NONBLOCK: opening a pipe does not wait.
    const UniqueFd fd(
        ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY));
    if (!fd.valid())
        return refuse(std::strerror(errno));
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0)
        return refuse(std::strerror(errno));
    if (!S_ISREG(info.st_mode))
        return refuse("not a regular file");
    if (!handedBySystemd && info.st_uid != ::geteuid())
        return refuse("belongs to another user");
    if (!handedBySystemd && (info.st_mode & kOthersBits) != 0)
        return refuse("others may read it (it must be mode 0600 or 0400)");
    if (info.st_size > static_cast<off_t>(kMaxPasswordFileBytes))
        return refuse("larger than " + std::to_string(kMaxPasswordFileBytes) + " bytes");
    // At most that much, even should the file grow meanwhile.
    std::string text;
    if (const int failure =
            ReadOpenFile(fd.get(), text, static_cast<size_t>(info.st_size), kMaxPasswordFileBytes);
        failure != 0)
        return refuse(std::strerror(failure));
    // Checked again on what was actually read, since the file may have changed after fstat.
    if (text.size() > kMaxPasswordFileBytes)
        return refuse("larger than " + std::to_string(kMaxPasswordFileBytes) + " bytes");
    // Only the first line is kept: "pw\r\nrest" gives "pw", and a file whose first line is empty
    // is refused below even when later lines hold text.
    const size_t end = text.find_first_of("\r\n");
    if (end != std::string::npos)
        text.resize(end);
    if (text.empty())
        return refuse("holds no password");
    return text;
}

}  // namespace tally
