#include "bot/avatar_events.h"

namespace tally {
namespace {

// The first occurrence of a two-character marker such as "%q", its letter in either case;
// npos when there is none. Both characters are ASCII, which no byte of a multi-byte UTF-8
// character can equal, so a byte search finds whole characters only.
size_t FindMarker(std::string_view text, std::string_view marker) {
    char lower = marker[1];
    char upper = static_cast<char>(lower - ('a' - 'A'));
    for (size_t i = 0; i + 1 < text.size(); ++i)
        if (text[i] == marker[0] && (text[i + 1] == lower || text[i + 1] == upper))
            return i;
    return std::string_view::npos;
}

std::string ReplaceFirstMarker(std::string text, std::string_view marker,
                               std::string_view replacement) {
    size_t at = FindMarker(text, marker);
    if (at != std::string::npos)
        text.replace(at, marker.size(), replacement);
    return text;
}

}  // namespace

std::string WelcomeMessage(std::string_view welcomeText, std::string_view question,
                           std::string_view avatarName) {
    std::string message = ReplaceFirstMarker(std::string(welcomeText), kQuestionMarker, question);
    return ReplaceFirstMarker(std::move(message), kNameMarker, avatarName);
}

void AvatarAdded(Sdk& sdk, const PollState& poll, Roster& roster) {
    if (poll.welcomeEnabled == kWelcomeOn) {
        std::string message = WelcomeMessage(poll.welcomeText, poll.question, sdk.AwAvatarName());
        sdk.SdkWhisper(sdk.AwAvatarSession(), message);
    }
    std::string name = sdk.AttributeText(kAttrName);
    if (roster.Contains(name))
        roster.Remove(name);
    roster.Add(sdk);
}

void AvatarChanged(Sdk& sdk, Roster& roster) {
    // Called for every move of every avatar in view: one look-up of the name.
    if (Avatar* known = roster.Find(sdk.AwAvatarName()))
        return known->ReadFrom(sdk);
    if (!roster.Contains(sdk.AttributeText(kAttrName)))
        roster.Add(sdk);
}

void AvatarDeleted(Sdk& sdk, Roster& roster) {
    std::string name = sdk.AwAvatarName();
    if (roster.Contains(name))
        roster.Remove(name);
}

void AvatarEvents::Added() {
    AvatarAdded(m_core.sdk, m_core.poll, m_core.roster);
    if (m_core.log)
        m_core.log->Arrived(m_core.sdk.AwAvatarName(), m_core.sdk.AwAvatarSession());
}

void AvatarEvents::Changed() {
    AvatarChanged(m_core.sdk, m_core.roster);
}

void AvatarEvents::Deleted() {
    AvatarDeleted(m_core.sdk, m_core.roster);
    if (m_core.log)
        m_core.log->Departed(m_core.sdk.AwAvatarName(), m_core.sdk.AwAvatarSession());
}

}  // namespace tally
