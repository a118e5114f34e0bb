/*
 * Runs the poll controls that touch the voting file and then the running poll held in m_core.
 * SetFrozen and Close save first and change memory or announce only after the save returns. A due
 * closing time closes the poll in memory even when its write fails. Every close ends in ClosedNow,
 * which logs, redraws and says the final results. Reload builds a fresh PollState and swaps it in
 * only at the end, and Switch wraps it with file creation, a choices refresh and a closing-time
 * check.
 */
#include "bot/poll_control.h"

#include <exception>
#include <optional>
#include <utility>

#include "bot/bot_session.h"
#include "common/failure.h"
#include "common/files.h"
#include "common/numbers.h"
#include "poll/poll_settings.h"
#include "poll/voting_file_open.h"

namespace tally {
namespace {

constexpr char kOwnerSeparator = ',';

}  // namespace

// Splits on commas and keeps each entry that ParseInt32 reads as a number above 0, duplicates
// included, so "12,x,0,34" gives {12, 34}. When none is kept, the bot's own citizen is the only
// owner.
std::vector<int32_t> OwnersFrom(std::string_view text, int32_t botCitizen) {
    std::vector<int32_t> owners;
    while (!text.empty()) {
        const size_t comma = text.find(kOwnerSeparator);
        const std::string_view entry = text.substr(0, comma);
        text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
        // Not a citizen number: nobody is made an owner by it.
        if (const std::optional<int32_t> citizen = ParseInt32(entry); citizen && *citizen > 0)
            owners.push_back(*citizen);
    }
    if (owners.empty())
        owners.push_back(botCitizen);
    return owners;
}

void PollControl::AnnounceFinalResults() {
    // Out of the world nothing is said or marked, so the poll stays unannounced for
    // AnnounceIfPending after a later login.
    if (!m_core.inWorld)
        return;
    m_core.sdk.SdkSay(std::string(kFinalResultsIntro));
    for (const std::string& line : ResultLines(m_core.poll))
        m_core.sdk.SdkSay(line);
    // The results have already been said here, so a failed mark is shown to the operator rather
    // than thrown.
    try {
        MarkAnnounced(m_core.ini, m_core.poll);
    } catch (const std::exception& error) {
        m_core.ui.Notify({std::string(kAnnouncedNotWrittenPrefix) + m_core.poll.resultsFile + ":" +
                              kBoxLineBreak + DescriptionOf(error),
                          BoxIcon::Critical, kErrorTitle});
    }
}

void PollControl::ClosedNow() {
    if (m_core.log)
        m_core.log->PollClosed();
    m_core.RefreshDisplay();
    AnnounceFinalResults();
}

void PollControl::AnnounceIfPending() {
    const PollState& poll = m_core.poll;
    if (poll.settings.closed && poll.settings.unannounced)
        AnnounceFinalResults();
}

void PollControl::SetFrozen(bool frozen) {
    PollState& poll = m_core.poll;
    // Only a copy is changed and saved. poll.frozen is set after SavePollSettings returns, so a
    // throw leaves the running poll unchanged.
    PollSettings settings = poll.settings;
    settings.frozen = frozen;
    SavePollSettings(m_core.ini, poll, settings);
    poll.frozen = frozen ? kPollFrozen : kPollNotFrozen;
    m_core.RefreshDisplay();
}

void PollControl::Close() {
    PollState& poll = m_core.poll;
    // Already closed: nothing is written, logged or said again.
    if (poll.settings.closed)
        return;
    ClosePoll(m_core.ini, poll);
    ClosedNow();
}

void PollControl::Reopen() {
    ReopenPoll(m_core.ini, m_core.poll);
    m_core.RefreshDisplay();
}

void PollControl::CheckClosingTime() {
    PollState& poll = m_core.poll;
    if (!ClosingDue(poll, m_core.wallNow()))
        return;
    try {
        ClosePoll(m_core.ini, poll);
    } catch (const std::exception& error) {
        // Closed all the same: no vote may count after the closing time, and the time in the
        // file closes the poll again at the next Start.
        poll.settings.closed = true;
        m_core.ui.Notify({std::string(kCloseNotWrittenPrefix) + poll.resultsFile + ":" +
                              kBoxLineBreak + DescriptionOf(error),
                          BoxIcon::Critical, kErrorTitle});
    }
    // Runs whether or not the write succeeded, so the results are said at the closing time either
    // way.
    ClosedNow();
}

Notice PollControl::Reload(const std::string& path) {
    // The load goes into a fresh record and m_core.poll is replaced only at the end, so a throw
    // from LoadPoll or the write-back leaves the running poll in place.
    PollState next;
    next.resultsFile = path;
    // The freeze comes with the file, which keeps it.
    Notice notice = LoadPoll(m_core.ini, next, path);
    // A thanked vote is never lost: the same file read again gets back what an editor's save
    // over it took away.
    if (SameFile(path, m_core.poll.resultsFile)) {
        if (const int64_t written = WriteBackMissingVotes(m_core.ini, next, m_core.poll);
            written > 0) {
            // The count picks singular or plural wording: 3 gives "3 votes missing from the voting
            // file were written back".
            notice.Add(DecimalText(written) +
                           std::string(written == 1 ? kOneVoteWrittenBack : kVotesWrittenBack),
                       kBoxLineBreak);
        }
    }
    m_core.poll = std::move(next);
    return notice;
}

Notice PollControl::Switch(const std::string& path) {
    // The file comes first, then the load. ChoicesChanged makes the new choices take effect, and
    // the closing-time check closes at once a poll whose time has already passed.
    TouchForAppend(path);
    Notice notice = Reload(path);
    m_core.ChoicesChanged();
    CheckClosingTime();
    return notice;
}

}  // namespace tally
