#pragma once
// Where the privilege password is kept instead of the settings file: the desktop's secret store.
// Where no secret store runs, nothing is kept and reads find nothing.

#include <optional>
#include <string>

namespace tally {

// The name of the program's entries in the secret store.
inline constexpr const char* kSecretService = "Tallyhand";

// Where no session bus runs (no address given, no per-user bus socket), the bus library would
// launch a bus of its own for the windows' desktop services and leave it running after the
// program ends. This tells it that there is none. Call before the application object is made.
inline constexpr const char* kBusAddressVariable = "DBUS_SESSION_BUS_ADDRESS";
inline constexpr const char* kNoBusAddress = "disabled:";
void LaunchNoBusWithoutASession();

// The key under which the privilege password of the settings in configFile is kept: tied to that
// config.ini, so copies of the program in other folders keep their own.
std::string PasswordKey(const std::string& configFile);

class SecretStore {
  public:
    virtual ~SecretStore() = default;
    // True when the secret is now held under key.
    virtual bool Write(const std::string& key, const std::string& secret) = 0;
    // The secret held under key, or nothing (none held, or no store).
    virtual std::optional<std::string> Read(const std::string& key) = 0;
    // True when nothing is held under key any more.
    virtual bool Remove(const std::string& key) = 0;
};

// The Secret Service (or the platform's keychain) through QtKeychain. Never falls back to a
// clear-text file. Each call waits for its job in a local event loop that takes no user input.
// Without a session bus (no address given and no per-user bus socket) nothing is asked and
// nothing is kept.
class KeychainSecretStore : public SecretStore {
  public:
    explicit KeychainSecretStore(std::string service);
    bool Write(const std::string& key, const std::string& secret) override;
    std::optional<std::string> Read(const std::string& key) override;
    bool Remove(const std::string& key) override;

  private:
    std::string m_service;
};

}  // namespace tally
