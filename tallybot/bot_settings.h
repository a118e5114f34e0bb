#pragma once
// What the bot without windows is told: its command line, the settings it reads from config.ini
// (the same keys the login window keeps) and where its privilege password comes from. Plain C++,
// so that every refusal can be tested without a world.

#include <optional>
#include <string>
#include <vector>

#include "bot/start_sequence.h"
#include "common/result.h"

namespace tally {

// Exit codes of tallybot.
inline constexpr int kExitStopped = 0;       // stopped by a signal
inline constexpr int kExitBadSettings = 2;   // wrong command line or settings
inline constexpr int kExitLoginRefused = 3;  // the first login was refused
inline constexpr int kExitEjected = 4;       // ejected from the world
inline constexpr int kExitVotingFile = 5;    // the voting file cannot be opened or loaded

inline constexpr const char* kPasswordVariable = "TALLY_PRIVILEGE_PASSWORD";
inline constexpr const char* kConfigOption = "--config";
inline constexpr const char* kPasswordFileOption = "--password-file";
inline constexpr const char* kUsage = "usage: tallybot [--config FILE] [--password-file FILE]";
inline constexpr const char* kHelpOption = "--help";
inline constexpr const char* kHelpShortOption = "-h";
// What --help prints to standard output, after the usage line.
inline constexpr const char* kHelpText =
    "Runs the poll bot without windows: logs the bot into its world with the settings the\n"
    "program keeps in config.ini and runs the poll of its voting file.\n"
    "\n"
    "  --config FILE         the settings file (default: the program's config.ini)\n"
    "  --password-file FILE  a file only you may read that holds the privilege password\n"
    "  --help                this text\n"
    "\n"
    "The privilege password comes from TALLY_PRIVILEGE_PASSWORD, else from --password-file,\n"
    "else from the desktop's password store; never from the command line. One line per event\n"
    "goes to standard error. Ctrl+C or SIGTERM stops the bot (it leaves the world first);\n"
    "SIGHUP reads the voting file again.\n";

struct CommandLine {
    std::string configFile;    // empty: config.ini next to the program
    std::string passwordFile;  // empty: none given
    bool help = false;         // --help: print the usage and the help text, run nothing
};

// The command line, or the message that says what is wrong with it.
Result<CommandLine> ParseCommandLine(const std::vector<std::string>& args);

struct BotSettings {
    LoginSettings login;          // the password is not among them: see ReadPasswordFile
    std::string universeAddress;  // as the settings name it, or the default
};

// The settings of configFile, or a message naming the key that is missing or wrong (a citizen
// number, avatar type or location that does not read, a voting file name that is empty).
Result<BotSettings> ReadBotSettings(const std::string& configFile);

// The folder systemd hands a service's credentials in (the environment variable's name).
inline constexpr const char* kCredentialsVariable = "CREDENTIALS_DIRECTORY";

// The most a password file may hold.
inline constexpr size_t kMaxPasswordFileBytes = 4096;

// The password held in path (its first line), or a message why it is refused: the file must
// be a regular file of at most kMaxPasswordFileBytes that belongs to this user and nobody else
// may read or write; all of that is looked at before anything is read. A file in credentialsDir
// (the service's credentials, which only the service may read, whatever their owner and mode show)
// is taken as it is.
Result<std::string> ReadPasswordFile(const std::string& path,
                                     const std::string& credentialsDir = {});

}  // namespace tally
