/*
 * Writes the votes gathered in a batch to the voting file in one RecordVotes call and then answers
 * each voter. On success the core is told and the display redrawn, each vote is logged as new or
 * changed, and voters get thanks or the changed-vote reply. On failure every voter gets the
 * not-recorded reply, and the failure is logged and reported once.
 */
#include "bot/vote_writer.h"

#include <exception>
#include <utility>

#include "bot/whisper_texts.h"
#include "common/failure.h"
#include "common/numbers.h"

namespace tally {

// Numbers 0 through ChoiceCount() are looked up in poll.choices. Any other number, such as 7 with
// five choices, gets kRemovedChoicePrefix followed by the number.
std::string EarlierChoiceText(const PollState& poll, int32_t choice) {
    if (choice >= 0 && choice <= poll.ChoiceCount())
        return poll.choices[choice];
    return std::string(kRemovedChoicePrefix) + DecimalText(choice);
}

void VoteWriter::Commit(VoteBatch& batch) {
    if (batch.empty())
        return;
    std::vector<VoteColumn> votes;
    votes.reserve(batch.size());
    for (const PendingVote& pending : batch)
        votes.push_back({pending.citizen, pending.choice});
    bool written = true;
    std::string failure;
    try {
        RecordVotes(m_core.ini, m_core.poll, votes);
    } catch (const std::exception& error) {
        written = false;
        failure = DescriptionOf(error);
    }
    VoteBatch answered;
    // The batch is emptied whether or not the write succeeded, so votes that failed are answered
    // here and not written by a later Commit.
    answered.swap(batch);
    if (written) {
        m_core.VoteWritten();
        m_core.RefreshDisplay();
    }
    if (BotLog* log = m_core.log) {
        if (!written)
            log->VotesNotWritten(failure);
        else
            for (const PendingVote& pending : answered)
                if (pending.change)
                    log->VoteChanged(pending.citizen, pending.previous, pending.choice);
                else
                    log->Voted(pending.citizen, pending.choice);
    }
    for (const PendingVote& pending : answered) {
        std::string reply;
        if (!written)
            reply = kVoteNotRecordedReply;
        else if (pending.change)
            reply = std::string(kVoteChangedPrefix) +
                    EarlierChoiceText(m_core.poll, pending.choice) +
                    std::string(kVoteChangedSuffix);
        else
            reply = kThanks;
        m_core.sdk.SdkWhisper(pending.session, reply);
    }
    if (!written)
        m_core.ReportVoteWriteFailure(failure);
}

}  // namespace tally
