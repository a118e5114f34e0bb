/*
 * Loads the universe INI file into three maps (worlds with their running state, citizens by
 * number, and citizen numbers by folded name) and answers login checks against them. Every name
 * passes through NameKey before it is stored or looked up, so ASCII letter case never matters.
 * CheckLogin takes the name-in-use test as a callback, which leaves the knowledge of who is
 * connected to the caller.
 */
#include "simworld/universe.h"

#include <optional>
#include <vector>

#include "common/failure.h"
#include "common/files.h"
#include "common/text.h"
#include "settings/ini.h"
#include "settings/ini_document.h"
#include "simworld/login_limits.h"
#include "simworld/protocol.h"
#include "world/reasons.h"

namespace tally::sim {
namespace {

constexpr std::string_view kWorldsSection = "Worlds";
constexpr std::string_view kCitizensSection = "Citizens";
constexpr std::string_view kPrivilegesSection = "Privileges";
// A world runs only when its trimmed value is exactly this; "0", "yes" or an empty value leave it
// stopped.
constexpr std::string_view kWorldRunning = "1";

// The keys of a section, in file order.
std::vector<std::string> SectionKeys(IniFiles& ini, std::string_view section,
                                     const std::string& path) {
    std::vector<std::string> keys;
    const std::string text = ini.ReadSection(section, path);
    size_t pos = 0;
    while (pos < text.size()) {
        std::string_view line = IniNextLine(text, pos);
        size_t equals = line.find('=');
        // A line with no '=', or with '=' as its first character, yields no key.
        if (equals != std::string_view::npos && equals > 0)
            keys.emplace_back(line.substr(0, equals));
    }
    return keys;
}

std::string Trimmed(std::string_view text) {
    size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return {};
    size_t last = text.find_last_not_of(" \t");
    // Example: "  ab \t" gives "ab"; all blanks gives an empty string.
    return std::string(text.substr(first, last - first + 1));
}

// 0 when the name may be worn, else the reason it may not.
int32_t NameFormReason(std::string_view name) {
    if (name.empty())
        return kReasonNameTooShort;
    if (name.size() > kMaxNameLength)
        return kReasonNameTooLong;
    for (char c : name) {
        // A double quote would pass a name off as a tourist's.
        if (IsControl(c) || c == kTouristQuote)
            return kReasonNameInvalidCharacter;
    }
    return kReasonSuccess;
}

}  // namespace

std::string TouristShownName(std::string_view name) {
    // Example: Ann is shown as "Ann", quotes included.
    return kTouristQuote + std::string(name) + kTouristQuote;
}

std::string NameKey(std::string_view name) {
    return AsciiLower(name);
}

Universe Universe::Load(const std::string& path) {
    if (!IsOrdinaryFile(path))
        throw RuntimeError::FileNotFound();
    Universe universe;
    // One parse of the file for all its keys, however many citizens it lists.
    IniFiles ini;
    for (const auto& world : SectionKeys(ini, kWorldsSection, path))
        universe.SetWorld(world, Trimmed(ini.Read(kWorldsSection, world, path)) == kWorldRunning);
    for (const auto& key : SectionKeys(ini, kCitizensSection, path)) {
        // Keys that do not parse as a positive number, such as "0" or "abc", are skipped. The key
        // as found in the file, not its trimmed form, is used to read the name and password.
        auto number = ParseNumber(Trimmed(key));
        if (!number || *number <= 0)
            continue;
        // A citizen without a privilege password cannot log a bot in.
        const std::string password = ini.Find(kPrivilegesSection, key, path).value_or("");
        universe.AddCitizen(*number, ini.Read(kCitizensSection, key, path), password);
    }
    return universe;
}

void Universe::SetWorld(std::string_view name, bool running) {
    m_worlds[NameKey(name)] = running;
}

void Universe::AddCitizen(int32_t number, std::string name, std::string privilegePassword) {
    // With duplicate folded names, the last citizen added wins the by-name entry; a repeated
    // number replaces the record, but its earlier name stays mapped to that number.
    m_citizenByName[NameKey(name)] = number;
    m_citizens[number] = Citizen{std::move(name), std::move(privilegePassword)};
}

LoginDecision Universe::CheckLogin(
    const LoginRequest& request,
    const std::function<bool(const std::string&, const std::string&)>& nameInUse) const {
    LoginDecision decision;
    // Returns a copy of the decision so far, so a refusal can still carry the shownName and
    // worldKey already filled in.
    auto refuse = [&decision](int32_t reason) {
        decision.reason = reason;
        return decision;
    };

    const Citizen* citizen = nullptr;
    if (request.kind == LoginKind::Tourist) {
        if (int32_t reason = NameFormReason(request.name))
            return refuse(reason);
        decision.shownName = TouristShownName(request.name);
    } else {
        // A bot's own name is checked and shown; a citizen login is shown under its recorded name,
        // which is not checked here.
        if (request.kind == LoginKind::Bot) {
            if (int32_t reason = NameFormReason(request.name))
                return refuse(reason);
        }
        auto found = m_citizens.find(request.citizen);
        if (found == m_citizens.end())
            return refuse(kReasonNoSuchCitizen);
        citizen = &found->second;
        decision.shownName = request.kind == LoginKind::Bot ? request.name : citizen->name;
    }
    // The avatar type is checked before the password, so a bad type is reported even with a wrong
    // password.
    if (request.avatarType < kMinAvatarType || request.avatarType > kMaxAvatarType)
        return refuse(kReasonInvalidAttribute);
    if (citizen != nullptr) {
        if (citizen->privilegePassword.empty() || request.password != citizen->privilegePassword)
            return refuse(kReasonInvalidPrivilegePassword);
        decision.citizen = request.citizen;
        // The avatar uses the rights of the same citizen it logs in as.
        decision.privilege = request.citizen;
    }
    // Set before the world check, so a refusal for a stopped world still names the world's key.
    decision.worldKey = NameKey(request.world);
    if (!WorldRunning(request.world))
        return refuse(kReasonWorldNotRunning);
    // Example: tourist Ann entering world "Alpha" asks nameInUse("alpha", "\"ann\"").
    if (nameInUse(decision.worldKey, NameKey(decision.shownName)))
        return refuse(kReasonNameAlreadyUsed);
    decision.reason = kReasonSuccess;
    return decision;
}

int32_t Universe::CitizenByName(std::string_view name) const {
    auto found = m_citizenByName.find(NameKey(name));
    // 0 doubles as "no citizen"; Load never adds number 0.
    return found == m_citizenByName.end() ? 0 : found->second;
}

bool Universe::StopWorld(std::string_view name) {
    auto found = m_worlds.find(NameKey(name));
    if (found == m_worlds.end())
        return false;
    // The world stays known, so WorldRunning turns false and a later StopWorld still returns true.
    found->second = false;
    return true;
}

bool Universe::WorldRunning(std::string_view name) const {
    auto found = m_worlds.find(NameKey(name));
    // An unknown world counts as not running.
    return found != m_worlds.end() && found->second;
}

}  // namespace tally::sim
