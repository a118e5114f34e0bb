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
    const Result<CommandLine> line = ParseCommandLine(args);
    if (line && line->help) {
        std::cout << kUsage << "\n\n" << kHelpText;
        return kExitStopped;
    }
    LogLine("start");
    if (!line) {
        LogLine(line.Why());
        return kExitBadSettings;
    }
    const CommandLine& options = *line;
    const std::string configFile = options.configFile.empty()
                                       ? ProgramFolder::ForThisUser().SettingsFile(kConfigFileName)
                                       : options.configFile;
    Result<BotSettings> read = ReadBotSettings(configFile);
    if (!read) {
        LogLine(read.Why());
        return kExitBadSettings;
    }

    // The password: the environment, else the password file, else the secret store.
    std::string password;
    if (const char* given = std::getenv(kPasswordVariable); given != nullptr && *given != '\0') {
        password = given;
    } else if (!options.passwordFile.empty()) {
        const char* credentials = std::getenv(kCredentialsVariable);
        Result<std::string> fromFile =
            ReadPasswordFile(options.passwordFile, credentials != nullptr ? credentials : "");
        if (!fromFile) {
            LogLine("password file refused: " + fromFile.Why());
            return kExitBadSettings;
        }
        password = *std::move(fromFile);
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

    HeadlessBot bot(*std::move(read), std::move(password));
    if (const int failed = bot.Start(); failed != kExitStopped || bot.Stopped())
        return failed;
    return QCoreApplication::exec();
}
