#include "bot/bot.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <utility>

#include "bot/avatar_events.h"
#include "bot/bot_session.h"
#include "bot/whisper_commands.h"

namespace tally {

Bot::Bot(Sdk& sdk, Ui& ui)
    : m_sdk(sdk), m_ui(ui), m_wallNow([] {
          return static_cast<int64_t>(std::chrono::duration_cast<std::chrono::seconds>(
                                          std::chrono::system_clock::now().time_since_epoch())
                                          .count());
      }) {
    m_sdk.SetEvents(this);
    // A write that is in place is done; the operator hears that a crash of the machine could
    // still cost it, without a box that waits.
    m_ini.SetFolderNotSyncedHandler([this](const std::string& file, const RuntimeError& failure) {
        m_ui.Notify(
            {file + std::string(kFolderNotSyncedText) + kBoxLineBreak + failure.description(),
             BoxIcon::Information, kProgramTitle});
    });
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

void Bot::ChoicesChanged() {
    if (m_choicesRedraw)
        m_choicesRedraw();
    else
        RefreshDisplay();
}

bool Bot::IsOwner(std::optional<int32_t> citizen) const {
    return citizen && std::find(m_owners.begin(), m_owners.end(), *citizen) != m_owners.end();
}

void Bot::AvatarAdded() {
    tally::AvatarAdded(m_sdk, m_poll, m_roster);
    if (m_log)
        m_log->Arrived(m_sdk.AwAvatarName(), m_sdk.AwAvatarSession());
}

void Bot::AvatarChanged() {
    tally::AvatarChanged(m_sdk, m_roster);
}

void Bot::AvatarDeleted() {
    m_commands.Forget(m_sdk.AwAvatarSession());
    tally::AvatarDeleted(m_sdk, m_roster);
    if (m_log)
        m_log->Departed(m_sdk.AwAvatarName(), m_sdk.AwAvatarSession());
}

void Bot::ChatReceived() {
    // Only the budget is checked here: a whisper beyond it costs no more than this.
    if (m_sdk.ChatType() != kChatWhisper || !m_commands.Admit(m_sdk.ChatSession(), m_now()))
        return;
    m_commands.Push(TakeWhisper(m_sdk, m_roster));
}

void Bot::ReportVoteWriteFailure(const std::string& description) {
    // A bot with a log has told it already (BotLog::VotesNotWritten).
    if (m_voteWriteFailureShown || m_log != nullptr)
        return;
    m_voteWriteFailureShown = true;
    // Without waiting for the operator: the pump goes on answering voters meanwhile.
    m_ui.Notify(
        {VoteWriteFailedText(m_poll.ResultsFile, description), BoxIcon::Critical, kErrorTitle});
}

void Bot::CitizenFound() {
    auto waiting = m_lookups.find(m_sdk.CitizenName());
    if (waiting == m_lookups.end())
        return;
    const std::vector<int32_t> sessions = std::move(waiting->second);
    m_lookups.erase(waiting);
    const int32_t citizen = m_sdk.CitizenNumber();
    for (int32_t session : sessions)
        AnswerResults(*this, session,
                      citizen != 0 ? std::optional<int32_t>(citizen) : std::nullopt);
}

void Bot::LookUpCitizen(const std::string& name, int32_t session) {
    auto waiting = m_lookups.find(name);
    if (waiting != m_lookups.end()) {
        waiting->second.push_back(session);
        return;
    }
    if (m_lookups.size() >= kMaxPendingLookups || m_sdk.SdkCitizenLookup(name) != 0)
        return AnswerResults(*this, session, std::nullopt);
    m_lookups[name].push_back(session);
}

void Bot::ServeWhispers() {
    VoteBatch batch;
    const PumpClock::time_point deadline = m_now() + kTurnSlice;
    for (int served = 0; served < kWhispersPerTurn && m_now() < deadline; ++served) {
        std::optional<Whisper> whisper = m_commands.Next();
        if (!whisper)
            break;
        HandleWhisper(*this, *whisper, batch);
    }
    CommitVotes(*this, batch);
    if (!m_commands.Empty() && m_pumpDriver)
        m_pumpDriver->RequestTurn();
}

}  // namespace tally
