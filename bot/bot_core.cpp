#include "bot/bot_core.h"

#include <algorithm>
#include <chrono>
#include <utility>

#include "bot/bot_session.h"

namespace tally {

std::string VoteWriteFailedText(const std::string& resultsFile, const std::string& description) {
    return std::string(kVoteWriteFailedPrefix) + resultsFile + ":" + kBoxLineBreak + description +
           kBoxLineBreak + std::string(kVoteWriteFailedSuffix);
}

BotCore::BotCore(Sdk& sdkGiven, Ui& uiGiven)
    : sdk(sdkGiven), ui(uiGiven), wallNow([] {
          return static_cast<int64_t>(std::chrono::duration_cast<std::chrono::seconds>(
                                          std::chrono::system_clock::now().time_since_epoch())
                                          .count());
      }) {}

bool BotCore::IsOwner(std::optional<int32_t> citizen) const {
    return citizen && std::find(owners.begin(), owners.end(), *citizen) != owners.end();
}

void BotCore::SetRedraw(std::function<void()> redraw) {
    if (redraw)
        m_redraw = std::make_shared<const std::function<void()>>(std::move(redraw));
    else
        m_redraw.reset();
}

void BotCore::RefreshDisplay() {
    // A local hold keeps the redraw alive even if it replaces itself while running (a window
    // that closes during its own redraw), and lets it run nested inside itself.
    std::shared_ptr<const std::function<void()>> redraw = m_redraw;
    if (redraw)
        (*redraw)();
}

void BotCore::ChoicesChanged() {
    if (choicesRedraw)
        choicesRedraw();
    else
        RefreshDisplay();
}

void BotCore::ReportVoteWriteFailure(const std::string& description) {
    // A bot with a log has told it already (BotLog::VotesNotWritten).
    if (m_voteWriteFailureShown || log != nullptr)
        return;
    m_voteWriteFailureShown = true;
    // Without waiting for the operator: the pump goes on answering voters meanwhile.
    ui.Notify({VoteWriteFailedText(poll.resultsFile, description), BoxIcon::Critical, kErrorTitle});
}

}  // namespace tally
