#pragma once
// The handlers of the SDK's three avatar events: they keep the roster of avatars in view and
// greet each arriving avatar with the welcome whisper.

#include <string>
#include <string_view>

#include "bot/bot_core.h"
#include "poll/poll_state.h"
#include "world/roster.h"
#include "world/sdk.h"

namespace tally {

// The value of WelcomeEnabled that switches the greeting on; any other value leaves it off.
inline constexpr int16_t kWelcomeOn = 1;
inline constexpr std::string_view kQuestionMarker = "%q";
inline constexpr std::string_view kNameMarker = "%p";

// The welcome whisper: the template with its first "%q" (letter case ignored) replaced by the
// question, then the first "%p" of that result replaced by the avatar's name.
std::string WelcomeMessage(std::string_view welcomeText, std::string_view question,
                           std::string_view avatarName);

// An avatar came into view: when WelcomeEnabled is 1 it gets the welcome whisper (to its
// session), then it is appended to the roster. An arriving avatar whose name is already a key
// replaces that record: the earlier one is removed and the new one appended, so the roster
// holds the current session and data and the avatar stands last, as any arrival does.
void AvatarAdded(Sdk& sdk, const PollState& poll, Roster& roster);

// An avatar in view changed: its record gets all eleven attributes anew and keeps its key and
// position. An avatar the roster does not know (it came into view unseen) is appended, without
// a greeting, so that it can vote.
void AvatarChanged(Sdk& sdk, Roster& roster);

// An avatar left view: its record is removed. A name the roster does not hold is ignored.
void AvatarDeleted(Sdk& sdk, Roster& roster);

// The three events as the bot receives them: the roster and the greeting as above, and the
// arrivals and departures told to the log.
class AvatarEvents {
  public:
    explicit AvatarEvents(BotCore& core) : m_core(core) {}
    void Added();
    void Changed();
    void Deleted();

  private:
    BotCore& m_core;
};

}  // namespace tally
