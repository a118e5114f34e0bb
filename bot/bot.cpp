/*
 * Bot's operations and SDK events are routed to parts that share one BotCore. Poll operations save
 * through the INI component and then update the poll record or hand off to PollControl. Whispers
 * are rate-checked when the chat event arrives and queued in the CommandQueue. Each pump turn's
 * ServeWhispers then handles them into one VoteBatch, which VoteWriter commits in a single write.
 */
#include "bot/bot.h"

#include <optional>
#include <utility>

#include "bot/bot_session.h"
#include "common/numbers.h"
#include "poll/results_export.h"
#include "poll/voting_file.h"
#include "poll/voting_file_open.h"
#include "settings/durable_file.h"

namespace tally {

Bot::Bot(Sdk& sdk, Ui& ui) : m_core(sdk, ui) {
    m_core.sdk.SetEvents(this);
    // A write that is in place is done; the operator hears that a crash of the machine could
    // still cost it, without a box that waits.
    m_core.ini.SetFolderNotSyncedHandler(
        [this](const std::string& file, const RuntimeError& failure) {
            m_core.ui.Notify(
                {file + std::string(kFolderNotSyncedText) + kBoxLineBreak + failure.Description(),
                 BoxIcon::Information, kProgramTitle});
        });
}

Bot::~Bot() {
    // The bot unregisters only while it is still the SDK's receiver, so it never clears a receiver
    // set later.
    if (m_core.sdk.Events() == this)
        m_core.sdk.SetEvents(nullptr);
}

bool Bot::SetStartPosition(std::string_view location) {
    ParseLocation(location, m_core.session);
    return m_core.session.locationError == kLocationValid;
}

Notice Bot::OpenPoll(const LoginSettings& settings) {
    PreparePoll(settings.votingFile);
    return LoadPreparedPoll(settings);
}

void Bot::PreparePoll(const std::string& votingFile) {
    ResetPoll(m_core.poll);
    TouchForAppend(votingFile);
    // LoadPreparedPoll reads the path from poll.resultsFile, so it must be set here first.
    m_core.poll.resultsFile = votingFile;
}

Notice Bot::LoadPreparedPoll(const LoginSettings& settings) {
    PollState& poll = m_core.poll;
    Notice notice;
    try {
        notice = LoadPoll(m_core.ini, poll, poll.resultsFile);
    } catch (...) {
        ResetPoll(poll);  // nothing half-read stays behind
        // Rethrowing skips SetOwners, so a failed load leaves the owners as they were.
        throw;
    }
    SetOwners(OwnersFrom(settings.owners, TextToInt32(settings.citizen)));
    return notice;
}

void Bot::SetWelcomeMessage(int16_t enabled, std::string text) {
    const std::vector<std::pair<std::string, std::string>> keys = {
        {std::string(kKeyWelcomeEnabled), DecimalText(enabled)},
        {std::string(kKeyWelcomeMessage), text}};
    // The file is written before the record, so a throw here leaves welcomeEnabled and welcomeText
    // untouched.
    m_core.ini.ReplaceSection(kSectionWelcome, keys, m_core.poll.resultsFile);
    m_core.poll.welcomeEnabled = enabled;
    m_core.poll.welcomeText = std::move(text);
}

void Bot::SaveChoices(std::string question, std::vector<std::string> choices,
                      const PollSettings& settings) {
    SaveChoicesAndSettings(m_core.ini, m_core.poll, std::move(question), std::move(choices),
                           settings);
    m_core.ChoicesChanged();
}

void Bot::SetFrozen(bool frozen) {
    m_control.SetFrozen(frozen);
}

void Bot::ClosePoll() {
    m_control.Close();
}

void Bot::ReopenPoll() {
    m_control.Reopen();
}

Notice Bot::SwitchPoll(const std::string& path) {
    return m_control.Switch(path);
}

Notice Bot::ReloadPoll() {
    return m_control.Reload(m_core.poll.resultsFile);
}

void Bot::ExportResults(const std::string& path) const {
    ReplaceAtomically(path, ResultsCsv(m_core.poll));
}

void Bot::AvatarAdded() {
    m_avatars.Added();
}

void Bot::AvatarChanged() {
    m_avatars.Changed();
}

void Bot::AvatarDeleted() {
    // The queue drops the visitor's whispers on Forget, but keeps any still waiting until Next has
    // served them.
    m_commands.Forget(m_core.sdk.AwAvatarSession());
    m_avatars.Deleted();
}

void Bot::ChatReceived() {
    // Only the budget is checked here: a whisper beyond it costs no more than this.
    if (m_core.sdk.ChatType() != kChatWhisper ||
        !m_commands.Admit(m_core.sdk.ChatSession(), m_now()))
        return;
    // The whisper is only queued here; it is handled later, in a pump turn.
    m_commands.Push(TakeWhisper(m_core.sdk, m_core.roster));
}

void Bot::CitizenFound() {
    m_whispers.CitizenFound();
}

void Bot::ServeWhispers() {
    // All whispers of the turn add their votes to this batch, so they are written together.
    VoteBatch batch;
    const PumpClock::time_point deadline = m_now() + kTurnSlice;
    // The deadline is checked before each whisper, so a slow whisper can run past kTurnSlice but
    // none starts after it.
    for (int served = 0; served < kWhispersPerTurn && m_now() < deadline; ++served) {
        std::optional<Whisper> whisper = m_commands.Next();
        if (!whisper)
            break;
        m_whispers.Handle(*whisper, batch);
    }
    m_votes.Commit(batch);
    // Without a driver, the whispers left over wait for the next regular turn.
    if (!m_commands.Empty() && m_pumpDriver)
        m_pumpDriver->RequestTurn();
}

}  // namespace tally
