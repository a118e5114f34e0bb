#include "bot/bot.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <utility>

#include "bot/avatar_events.h"
#include "bot/poll_control.h"
#include "bot/whisper_commands.h"
#include "common/numbers.h"
#include "poll/results_export.h"
#include "poll/voting_file.h"
#include "poll/voting_file_open.h"
#include "settings/durable_file.h"

namespace tally {

Bot::Bot(Sdk& sdk, Ui& ui)
    : m_sdk(sdk), m_ui(ui), m_wallNow([] {
          return static_cast<int64_t>(std::chrono::duration_cast<std::chrono::seconds>(
                                          std::chrono::system_clock::now().time_since_epoch())
                                          .count());
      }) {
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

void Bot::ChoicesChanged() {
    if (m_choicesRedraw)
        m_choicesRedraw();
    else
        RefreshDisplay();
}

bool Bot::IsOwner(std::optional<int32_t> citizen) const {
    return citizen && std::find(m_owners.begin(), m_owners.end(), *citizen) != m_owners.end();
}

bool Bot::SetStartPosition(std::string_view location) {
    ParseLocation(location, m_session);
    return m_session.LocationError == kLocationValid;
}

std::string Bot::OpenPoll(const LoginSettings& settings) {
    ResetPoll(m_poll);
    std::string notice;
    try {
        TouchForAppend(settings.votingFile);
        m_poll.ResultsFile = settings.votingFile;
        notice = LoadPoll(m_ini, m_poll, settings.votingFile);
    } catch (...) {
        ResetPoll(m_poll);  // nothing half-read stays behind
        throw;
    }
    SetOwners(OwnersFrom(settings.owners, TextToInt32(settings.citizen)));
    return notice;
}

void Bot::SetWelcomeMessage(int16_t enabled, std::string text) {
    const std::vector<std::pair<std::string, std::string>> keys = {
        {std::string(kKeyWelcomeEnabled), DecimalText(enabled)},
        {std::string(kKeyWelcomeMessage), text}};
    m_ini.ReplaceSection(kSectionWelcome, keys, m_poll.ResultsFile);
    m_poll.WelcomeEnabled = enabled;
    m_poll.WelcomeText = std::move(text);
}

void Bot::SaveChoices(std::string question, std::vector<std::string> choices,
                      const PollSettings& settings) {
    SaveChoicesAndSettings(m_ini, m_poll, std::move(question), std::move(choices), settings);
    ChoicesChanged();
}

void Bot::SetFrozen(bool frozen) {
    SetVotingFrozen(*this, frozen);
}

void Bot::ClosePoll() {
    CloseVoting(*this);
}

void Bot::ReopenPoll() {
    ReopenVoting(*this);
}

std::string Bot::SwitchPoll(const std::string& path) {
    return tally::SwitchPoll(*this, path);
}

std::string Bot::ReloadPoll() {
    return tally::ReloadPoll(*this, m_poll.ResultsFile);
}

void Bot::ExportResults(const std::string& path) const {
    ReplaceAtomically(path, ResultsCsv(m_poll));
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
