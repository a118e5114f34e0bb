/*
 * Answers whispered poll commands: ChatReceived lowercases each whisper and hands it to Listing,
 * Vote or Results, which reply to the speaker's session. Vote refuses, in order: a poll that is
 * not set up, a frozen poll, tourists, speakers missing from the roster, earlier voters and bad
 * choice numbers. Only then does it record the vote. A failed write is whispered to the voter and
 * boxed once for the operator.
 */
#include "poll/whisper_commands.h"

#include <exception>
#include <limits>

#include "common/failure.h"
#include "common/numbers.h"
#include "common/text.h"
#include "common/ui.h"
#include "poll/display.h"
#include "world/bot_session.h"

namespace tally {
namespace {

// Set when the operator has been told that a vote could not be written; cleared by the next
// vote that is written.
bool g_voteWriteFailureShown = false;

// Binds the speaker's session so that every reply goes back only to whoever sent the command.
class Replies {
  public:
    Replies(Sdk& aw, int32_t session) : m_aw(aw), m_session(session) {}
    void Whisper(std::string_view text) { m_aw.SdkWhisper(m_session, std::string(text)); }

  private:
    Sdk& m_aw;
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
    // Half-to-even rounding makes 2.5 choose 2 and 3.5 choose 4; the negated test also refuses
    // NaN, since every comparison with it is false.
    double rounded = RoundHalfEven(number);
    if (!(rounded >= 1 && rounded <= poll.ChoiceCount() &&
          rounded <= std::numeric_limits<int16_t>::max()))
        return 0;
    return static_cast<int16_t>(rounded);
}

void ReportWriteFailure(const PollState& poll, std::string_view description) {
    // Only the first failure in a run raises a box, so a broken file does not open one box for
    // every voter.
    if (g_voteWriteFailureShown)
        return;
    g_voteWriteFailureShown = true;
    ErrorBox(Join({kVoteWriteFailedPrefix, poll.ResultsFile, ":", kBoxLineBreak, description,
                   kBoxLineBreak, kVoteWriteFailedSuffix}));
}

void Vote(Sdk& aw, std::string_view text, PollState& poll, AWAvatars& roster, int32_t session,
          Replies& replies) {
    if (!poll.IsSetUp())
        return replies.Whisper(kNotSetUp);
    if (poll.Frozen == kFrozenOn)
        return replies.Whisper(kFrozenReply);
    std::string name = aw.AwAvatarName();
    if (!name.empty() && name.front() == kTouristNameMark)
        return replies.Whisper(kTouristReply);

    // The voter is identified by the citizen number of the roster entry for the whispering
    // session; a session missing from the roster cannot vote.
    int32_t position = roster.SearchBySession(session);
    if (position == kNoPosition)
        return replies.Whisper(kNotInViewReply);
    int32_t citizen = roster.Item(position).Citizen();

    // A citizen votes only once here: the reply names the earlier choice, or a removed-choice
    // label, and nothing is changed.
    if (const VoteColumn* earlier = poll.EarlierVote(citizen)) {
        return replies.Whisper(Join(
            {kAlreadyVotedPrefix, EarlierChoiceText(poll, earlier->Choice), kAlreadyVotedSuffix}));
    }
    int16_t choice = ChosenNumber(text, poll);
    if (choice == 0)
        return replies.Whisper(kBadChoice);

    try {
        RecordVote(poll, citizen, choice);
    } catch (const std::exception& failure) {  // a RuntimeError's what() is its description
        replies.Whisper(kVoteNotRecordedReply);
        return ReportWriteFailure(poll, failure.what());
    }
    // A successful write allows the error box to be shown again for the next failure.
    g_voteWriteFailureShown = false;
    RefreshDisplay();
    replies.Whisper(kThanks);
}

void Results(Sdk& aw, const PollState& poll, Replies& replies) {
    // Only a lookup that found the speaker says whose results these are; after a failed one
    // CitizenNumber may still hold an earlier speaker's number.
    if (aw.SdkCitizenByName(aw.AwAvatarName()) != 0)
        return replies.Whisper(kNotVoted);
    if (poll.EarlierVote(aw.CitizenNumber()) == nullptr)
        return replies.Whisper(kNotVoted);

    replies.Whisper(kResultsHeader);
    float total = VoteTotal(poll);
    for (int i = 1; i <= poll.ChoiceCount(); ++i)
        replies.Whisper(ResultLine(poll, i, total));
    replies.Whisper(TotalLine(total));
}

}  // namespace

std::string EarlierChoiceText(const PollState& poll, int32_t choice) {
    // Choice numbers 0..n give their stored text; any other number, such as 7 with five choices,
    // gives kRemovedChoicePrefix followed by 7.
    if (choice >= 0 && choice <= poll.ChoiceCount())
        return poll.Choices[choice];
    return Join({kRemovedChoicePrefix, DecimalText(choice)});
}

void ChatReceived(Sdk& aw, PollState& poll, AWAvatars& roster) {
    if (aw.ChatType() != kChatWhisper)
        return;
    std::string text = Utf8Lower(aw.ChatMessage());
    int32_t session = aw.ChatSession();
    Replies replies(aw, session);

    // Bare command words list the poll; any other text starting with the vote command is a vote,
    // so the exact matches must be tested first.
    if (text == kCommandChoices || text == kCommandChoice || text == kCommandVote) {
        Listing(poll, replies);
    } else if (text.starts_with(kCommandVote)) {
        Vote(aw, text, poll, roster, session, replies);
    } else if (text == kCommandResults) {
        Results(aw, poll, replies);
    }
}

void ResetVoteWriteNotice() {
    g_voteWriteFailureShown = false;
}

}  // namespace tally
