#pragma once
// The simulated universe's records and its login rules, without any networking: which worlds
// run, which citizens exist under which names, and their privilege passwords.
//
// The universe file is an INI file:
//   [Worlds]      NAME=1 for a running world, NAME=0 for a stopped one
//   [Citizens]    NUMBER=NAME
//   [Privileges]  NUMBER=PRIVILEGE PASSWORD
// World and citizen names compare without regard to letter case.

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>

namespace tally::sim {

enum class LoginKind { Bot, Citizen, Tourist };

struct LoginRequest {
    LoginKind kind = LoginKind::Bot;
    int32_t citizen = 0;
    std::string password;
    std::string name;  // the bot's or the tourist's; a citizen is shown under its own name
    std::string world;
    int32_t avatarType = 0;
};

struct LoginDecision {
    int32_t reason = 0;     // 0: admitted
    std::string shownName;  // a tourist's in double quotes
    std::string worldKey;   // the world's name in lower case
    int32_t citizen = 0;    // 0 for a tourist
    int32_t privilege = 0;  // the citizen whose rights the avatar uses; 0 for a tourist
};

// Lower-case ASCII copy, the form names are compared in.
std::string NameKey(std::string_view name);

// A tourist is shown with the name in double quotes, which no citizen's name may hold.
inline constexpr char kTouristQuote = '"';
std::string TouristShownName(std::string_view name);

class Universe {
  public:
    // Reads a universe file. Fails with RuntimeError 53 when it is missing.
    static Universe Load(const std::string& path);

    void SetWorld(std::string_view name, bool running);
    void AddCitizen(int32_t number, std::string name, std::string privilegePassword);

    // The checks a world makes at login, in order: the name's form, the avatar type, the
    // citizen and its privilege password, the world, and the name being free there.
    // nameInUse(worldKey, nameKey) tells whether an avatar of that name is in that world.
    LoginDecision CheckLogin(
        const LoginRequest& request,
        const std::function<bool(const std::string&, const std::string&)>& nameInUse) const;

    // The citizen number of a name, letter case ignored; 0 when there is none.
    int32_t CitizenByName(std::string_view name) const;

    // Stops a world; false when the universe has no world of that name.
    bool StopWorld(std::string_view name);
    bool WorldRunning(std::string_view name) const;
    // The key a world's name is kept under (whether or not such a world exists).
    std::string WorldKey(std::string_view name) const { return NameKey(name); }

  private:
    struct Citizen {
        std::string name;
        std::string privilegePassword;
    };
    std::map<std::string, bool> m_worlds;  // by key: running
    std::map<int32_t, Citizen> m_citizens;
    std::map<std::string, int32_t> m_citizenByName;  // by key
};

}  // namespace tally::sim
