#include "bot/bot.h"

#include <utility>

#include "bot/avatar_events.h"
#include "bot/whisper_commands.h"

namespace tally {

Bot::Bot(Sdk& sdk, Ui& ui) : m_sdk(sdk), m_ui(ui) {
    m_sdk.SetEvents(this);
}

Bot::~Bot() {
    if (m_sdk.Events() == this)
        m_sdk.SetEvents(nullptr);
}

void Bot::SetRedraw(std::function<void()> redraw) {
    if (redraw)
        m_redraw = std::make_shared<const std::function<void()>>(std::move(redraw));
    else
        m_redraw.reset();
}

void Bot::RefreshDisplay() {
    // A local hold keeps the redraw alive even if it replaces itself while running (a window
    // that closes during its own redraw), and lets it run nested inside itself.
    std::shared_ptr<const std::function<void()>> redraw = m_redraw;
    if (redraw)
        (*redraw)();
}

void Bot::AvatarAdded() {
    tally::AvatarAdded(m_sdk, m_poll, m_roster);
}

void Bot::AvatarChanged() {
    tally::AvatarChanged(m_sdk, m_roster);
}

void Bot::AvatarDeleted() {
    tally::AvatarDeleted(m_sdk, m_roster);
}

void Bot::ChatReceived() {
    tally::ChatReceived(*this);
}

}  // namespace tally
