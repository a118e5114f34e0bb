// tallybot: the poll bot without windows, for machines without a desktop. It reads the settings
// the program keeps in config.ini, takes the privilege password from the environment, a file of
// its own or the desktop's secret store (never from the command line), and runs until a signal
// stops it.

#include <QCoreApplication>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "common/files.h"
#include "qtsupport/secret_store.h"
#include "tallybot/bot_settings.h"
#include "tallybot/headless_bot.h"

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    using namespace tally;
    const std::vector<std::string> args(argv + 1, argv + argc);
    auto line = ParseCommandLine(args);
    if (const auto* asked = std::get_if<CommandLine>(&line); asked != nullptr && asked->help) {
        std::cout << kUsage << "\n\n" << kHelpText;
        return kExitStopped;
    }
    LogLine("start");
    if (auto* wrong = std::get_if<std::string>(&line)) {
        LogLine(*wrong);
        return kExitBadSettings;
    }
    const CommandLine& options = std::get<CommandLine>(line);
    const std::string configFile = options.configFile.empty()
                                       ? ProgramFolder::ForThisUser().SettingsFile(kConfigFileName)
                                       : options.configFile;
    auto read = ReadBotSettings(configFile);
    if (auto* wrong = std::get_if<std::string>(&read)) {
        LogLine(*wrong);
        return kExitBadSettings;
    }

    // The password: the environment, else the password file, else the secret store.
    std::string password;
    if (const char* given = std::getenv(kPasswordVariable); given != nullptr && *given != '\0') {
        password = given;
    } else if (!options.passwordFile.empty()) {
        const char* credentials = std::getenv(kCredentialsVariable);
        auto fromFile =
            ReadPasswordFile(options.passwordFile, credentials != nullptr ? credentials : "");
        if (fromFile.index() == 1) {
            LogLine("password file refused: " + std::get<1>(fromFile));
            return kExitBadSettings;
        }
        password = std::get<0>(fromFile);
    } else {
        password = KeychainSecretStore(kSecretService)
                       .Read(PasswordKey(configFile))
                       .value_or(std::string());
    }
    if (password.empty()) {
        LogLine(std::string("no privilege password: set ") + kPasswordVariable +
                ", give --password-file, or keep it in the secret store with the program");
        return kExitBadSettings;
    }

    HeadlessBot bot(std::get<BotSettings>(std::move(read)), std::move(password));
    if (const int failed = bot.Start(); failed != kExitStopped || bot.Stopped())
        return failed;
    return QCoreApplication::exec();
}
