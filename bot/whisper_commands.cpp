#include "bot/whisper_commands.h"

#include <exception>
#include <limits>

#include "bot/bot.h"
#include "bot/bot_session.h"
#include "bot/poll_control.h"
#include "common/failure.h"
#include "common/numbers.h"
#include "common/text.h"
#include "world/roster.h"
#include "world/sdk.h"

namespace tally {
namespace {

bool IsTourist(std::string_view speaker) {
    return !speaker.empty() && speaker.front() == kTouristNameMark;
}

class Replies {
  public:
    Replies(Sdk& sdk, int32_t session) : m_sdk(sdk), m_session(session) {}
    void Whisper(std::string_view text) { m_sdk.SdkWhisper(m_session, std::string(text)); }

  private:
    Sdk& m_sdk;
    int32_t m_session;
};

std::string Join(std::initializer_list<std::string_view> parts) {
    std::string text;
    for (std::string_view part : parts)
        text += part;
    return text;
}

void Listing(const PollState& poll, Replies& replies) {
    if (!poll.IsSetUp())
        return replies.Whisper(kNotSetUp);
    replies.Whisper(Join({kQuestionLinePrefix, poll.Question}));
    replies.Whisper(kAnswersHeader);
    for (int i = 1; i <= poll.ChoiceCount(); ++i)
        replies.Whisper(poll.Choices[i]);
    replies.Whisper(kHowToVote);
}

// The choice number a vote command names, or 0 when it names none that can be voted for.
int16_t ChosenNumber(std::string_view text, const PollState& poll) {
    double number;
    try {
        number = LeadingNumber(Utf8FromCharacter(text, kVoteNumberFromCharacter));
    } catch (const RuntimeError&) {
        return 0;  // beyond double precision: surely no choice
    }
    double rounded = RoundHalfEven(number);
    if (!(rounded >= 1 && rounded <= poll.ChoiceCount() &&
          rounded <= std::numeric_limits<int16_t>::max()))
        return 0;
    return static_cast<int16_t>(rounded);
}

// A vote refused: the voter hears why, and the log (if any) is told.
void Refuse(Bot& bot, const Whisper& whisper, Replies& replies, std::string_view reply) {
    replies.Whisper(reply);
    if (BotLog* log = bot.Log())
        log->VoteRefused(whisper.speaker, whisper.session, reply);
}

void Vote(Bot& bot, const Whisper& whisper, Replies& replies, VoteBatch& batch) {
    PollState& poll = bot.Poll();
    if (!poll.IsSetUp())
        return Refuse(bot, whisper, replies, kNotSetUp);
    if (poll.Settings.Closed)
        return Refuse(bot, whisper, replies, kPollClosedReply);
    if (poll.Frozen == kFrozenOn)
        return Refuse(bot, whisper, replies, kFrozenReply);
    if (IsTourist(whisper.speaker))
        return Refuse(bot, whisper, replies, kTouristReply);
    if (!whisper.citizen)
        return Refuse(bot, whisper, replies, kNotInViewReply);
    const int32_t citizen = *whisper.citizen;

    // An earlier vote: waiting in this turn's batch, or in the poll.
    std::optional<int32_t> earlier;
    bool earlierWaits = false;
    for (const PendingVote& pending : batch) {
        if (pending.citizen == citizen) {
            earlier = pending.choice;
            earlierWaits = true;
        }
    }
    if (!earlier) {
        if (const VoteColumn* column = poll.EarlierVote(citizen))
            earlier = column->Choice;
    }
    auto alreadyVoted = [&] {
        Refuse(bot, whisper, replies,
               Join({kAlreadyVotedPrefix, EarlierChoiceText(poll, *earlier), kAlreadyVotedSuffix}));
    };
    if (earlier && !poll.Settings.AllowChange)
        return alreadyVoted();
    int16_t choice = ChosenNumber(whisper.text, poll);
    if (choice == 0)
        return Refuse(bot, whisper, replies, kBadChoice);
    if (earlier && *earlier == choice)
        return alreadyVoted();
    // A change of a vote still in the batch: the batch is written first, so the file and the
    // replies keep the order the voter spoke in.
    if (earlierWaits)
        CommitVotes(bot, batch);
    batch.push_back({citizen, choice, whisper.session, earlier.has_value(),
                     static_cast<int16_t>(earlier.value_or(0))});
}

}  // namespace

std::string EarlierChoiceText(const PollState& poll, int32_t choice) {
    if (choice >= 0 && choice <= poll.ChoiceCount())
        return poll.Choices[choice];
    return Join({kRemovedChoicePrefix, DecimalText(choice)});
}

std::string VoteWriteFailedText(const std::string& resultsFile, const std::string& description) {
    return Join({kVoteWriteFailedPrefix, resultsFile, ":", kBoxLineBreak, description,
                 kBoxLineBreak, kVoteWriteFailedSuffix});
}

Whisper TakeWhisper(const Sdk& sdk, const Roster& roster) {
    Whisper whisper;
    whisper.session = sdk.ChatSession();
    whisper.speaker = sdk.AwAvatarName();
    whisper.text = sdk.ChatMessage();
    const int32_t position = roster.SearchBySession(whisper.session);
    if (position != kNoPosition)
        whisper.citizen = roster.Item(position).Citizen();
    return whisper;
}

void HandleWhisper(Bot& bot, const Whisper& whisper, VoteBatch& batch) {
    if (HandleOwnerCommand(bot, whisper, batch))
        return;
    const std::string text = Utf8Lower(whisper.text);
    Replies replies(bot.sdk(), whisper.session);
    if (text == kCommandChoices || text == kCommandChoice || text == kCommandVote) {
        Listing(bot.Poll(), replies);
    } else if (text.starts_with(kCommandVote)) {
        Vote(bot, Whisper{whisper.session, whisper.speaker, text, whisper.citizen}, replies, batch);
    } else if (text == kCommandResults) {
        if (ResultsForEveryone(bot.Poll()))
            return AnswerResults(bot, whisper.session, whisper.citizen);
        if (IsTourist(whisper.speaker))
            return replies.Whisper(kTouristResultsReply);
        if (!whisper.citizen)
            return bot.LookUpCitizen(whisper.speaker, whisper.session);
        // The speaker's own vote may wait in this turn's batch: written first, it counts.
        for (const PendingVote& pending : batch) {
            if (pending.citizen == *whisper.citizen) {
                CommitVotes(bot, batch);
                break;
            }
        }
        AnswerResults(bot, whisper.session, whisper.citizen);
    }
}

bool ResultsForEveryone(const PollState& poll) {
    return poll.Settings.Closed || poll.Settings.HideResults;
}

void AnswerResults(Bot& bot, int32_t session, std::optional<int32_t> citizen) {
    const PollState& poll = bot.Poll();
    Replies replies(bot.sdk(), session);
    if (!poll.Settings.Closed) {
        if (poll.Settings.HideResults)
            return replies.Whisper(kResultsHiddenReply);
        if (!citizen || poll.EarlierVote(*citizen) == nullptr)
            return replies.Whisper(kNotVoted);
    }
    replies.Whisper(poll.Settings.Closed ? kFinalResultsHeader : kResultsHeader);
    for (const std::string& line : ResultLines(poll))
        replies.Whisper(line);
}

void CommitVotes(Bot& bot, VoteBatch& batch) {
    if (batch.empty())
        return;
    std::vector<VoteColumn> votes;
    votes.reserve(batch.size());
    for (const PendingVote& pending : batch)
        votes.push_back({pending.citizen, pending.choice});
    bool written = true;
    std::string failure;
    try {
        RecordVotes(bot.Ini(), bot.Poll(), votes);
    } catch (const std::exception& error) {  // a RuntimeError's what() is its description
        written = false;
        failure = error.what();
    }
    VoteBatch answered;
    answered.swap(batch);
    if (written) {
        bot.VoteWritten();
        bot.RefreshDisplay();
    }
    if (BotLog* log = bot.Log()) {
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
        Replies replies(bot.sdk(), pending.session);
        if (!written)
            replies.Whisper(kVoteNotRecordedReply);
        else if (pending.change)
            replies.Whisper(Join({kVoteChangedPrefix, EarlierChoiceText(bot.Poll(), pending.choice),
                                  kVoteChangedSuffix}));
        else
            replies.Whisper(kThanks);
    }
    if (!written)
        bot.ReportVoteWriteFailure(failure);
}

}  // namespace tally
