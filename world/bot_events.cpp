#include "world/bot_events.h"

#include "poll/whisper_commands.h"
#include "world/avatar_events.h"
#include "world/bot_session.h"

namespace tally {

void BotEvents::AvatarAdded() {
    if (m_aw)
        tally::AvatarAdded(*m_aw);
}
void BotEvents::AvatarChanged() {
    if (m_aw)
        tally::AvatarChanged(*m_aw);
}
void BotEvents::AvatarDeleted() {
    if (m_aw)
        tally::AvatarDeleted(*m_aw);
}
void BotEvents::ChatReceived() {
    if (m_aw)
        tally::ChatReceived(*m_aw);
}
void BotEvents::WorldDisconnected() {
    if (m_aw)
        tally::WorldDisconnected(*m_aw);
}

void AttachBot(Sdk& aw) {
    // Lives as long as the program: an SDK keeps a pointer to it.
    static BotEvents router;
    router.Bind(aw);
    aw.SetEvents(&router);
}

}  // namespace tally
