#include "bot/whisper_commands.h"

#include <exception>
#include <limits>

#include "common/failure.h"
#include "common/numbers.h"
#include "common/text.h"
#include "bot/bot.h"
#include "bot/bot_session.h"

namespace tally {
namespace {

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

void Vote(Bot& bot, std::string_view text, int32_t session, Replies& replies) {
    PollState& poll = bot.Poll();
    if (!poll.IsSetUp())
        return replies.Whisper(kNotSetUp);
    if (poll.Frozen == kFrozenOn)
        return replies.Whisper(kFrozenReply);
    std::string name = bot.sdk().AwAvatarName();
    if (!name.empty() && name.front() == kTouristNameMark)
        return replies.Whisper(kTouristReply);

    Roster& roster = bot.Avatars();
    int32_t position = roster.SearchBySession(session);
    if (position == kNoPosition)
        return replies.Whisper(kNotInViewReply);
    int32_t citizen = roster.Item(position).Citizen();

    if (const VoteColumn* earlier = poll.EarlierVote(citizen)) {
        return replies.Whisper(Join(
            {kAlreadyVotedPrefix, EarlierChoiceText(poll, earlier->Choice), kAlreadyVotedSuffix}));
    }
    int16_t choice = ChosenNumber(text, poll);
    if (choice == 0)
        return replies.Whisper(kBadChoice);

    try {
        RecordVote(bot.Ini(), poll, citizen, choice);
    } catch (const std::exception& failure) {  // a RuntimeError's what() is its description
        replies.Whisper(kVoteNotRecordedReply);
        return bot.ReportVoteWriteFailure(failure.what());
    }
    bot.VoteWritten();
    bot.RefreshDisplay();
    replies.Whisper(kThanks);
}

void Results(Sdk& sdk, const PollState& poll, Replies& replies) {
    // Only a lookup that found the speaker says whose results these are; after a failed one
    // CitizenNumber may still hold an earlier speaker's number.
    if (sdk.SdkCitizenByName(sdk.AwAvatarName()) != 0)
        return replies.Whisper(kNotVoted);
    if (poll.EarlierVote(sdk.CitizenNumber()) == nullptr)
        return replies.Whisper(kNotVoted);

    replies.Whisper(kResultsHeader);
    float total = VoteTotal(poll);
    for (int i = 1; i <= poll.ChoiceCount(); ++i)
        replies.Whisper(ResultLine(poll, i, total));
    replies.Whisper(TotalLine(total));
}

}  // namespace

std::string EarlierChoiceText(const PollState& poll, int32_t choice) {
    if (choice >= 0 && choice <= poll.ChoiceCount())
        return poll.Choices[choice];
    return Join({kRemovedChoicePrefix, DecimalText(choice)});
}

void Bot::ReportVoteWriteFailure(const std::string& description) {
    if (m_voteWriteFailureShown)
        return;
    m_voteWriteFailureShown = true;
    m_ui.ErrorBox(Join({kVoteWriteFailedPrefix, m_poll.ResultsFile, ":", kBoxLineBreak,
                        description, kBoxLineBreak, kVoteWriteFailedSuffix}));
}

void ChatReceived(Bot& bot) {
    Sdk& sdk = bot.sdk();
    if (sdk.ChatType() != kChatWhisper)
        return;
    std::string text = Utf8Lower(sdk.ChatMessage());
    int32_t session = sdk.ChatSession();
    Replies replies(sdk, session);

    if (text == kCommandChoices || text == kCommandChoice || text == kCommandVote) {
        Listing(bot.Poll(), replies);
    } else if (text.starts_with(kCommandVote)) {
        Vote(bot, text, session, replies);
    } else if (text == kCommandResults) {
        Results(sdk, bot.Poll(), replies);
    }
}

}  // namespace tally
