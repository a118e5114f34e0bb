/*
 * Turns each visitor whisper into replies. Handle first offers the whisper to the owner commands,
 * then matches the lower-cased text against the listing, vote and results commands; any other text
 * gets no answer. Votes are not written here: they are queued in the caller's batch, and
 * VoteWriter::Commit writes that batch whenever a later step needs the file to hold them first. A
 * "results" request from a speaker the roster does not hold starts an SDK look-up. m_lookups keeps
 * the waiting sessions by name until CitizenFound answers them or ForgetLookUps drops them.
 */
#include "bot/whisper_commands.h"

#include <limits>
#include <optional>

#include "common/numbers.h"
#include "common/text.h"
#include "world/reasons.h"
#include "world/roster.h"
#include "world/sdk.h"

namespace tally {
namespace {

// An empty name is never a tourist, so front() is read only on a non-empty name.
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

// Choices are read from slot 1 to ChoiceCount inclusive, so slot 0 is never whispered. With three
// choices the speaker hears the question, the header, three choice lines and the how-to line.
void Listing(const PollState& poll, Replies& replies) {
    if (!poll.IsSetUp())
        return replies.Whisper(kNotSetUp);
    replies.Whisper(Join({kQuestionLinePrefix, poll.question}));
    replies.Whisper(kAnswersHeader);
    for (int i = 1; i <= poll.ChoiceCount(); ++i)
        replies.Whisper(poll.choices[i]);
    replies.Whisper(kHowToVote);
}

// The choice number a vote command names, or 0 when it names none that can be voted for.
int16_t ChosenNumber(std::string_view text, const PollState& poll) {
    const std::optional<double> number =
        FiniteLeadingNumber(Utf8FromCharacter(text, kVoteNumberFromCharacter));
    if (!number)
        return 0;  // beyond double precision: surely no choice
    double rounded = RoundHalfEven(*number);
    // The negated test also rejects a value outside the range. With four choices, a text that
    // rounds to 0 or 5 gives 0, and one that rounds to 3 gives 3. The int16_t bound keeps the cast
    // below in range.
    if (!(rounded >= 1 && rounded <= poll.ChoiceCount() &&
          rounded <= std::numeric_limits<int16_t>::max()))
        return 0;
    return static_cast<int16_t>(rounded);
}

}  // namespace

// Reads the SDK's current chat event, so it must be called while handling that event. The citizen
// stays empty when the roster holds no avatar for the session.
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

bool ResultsForEveryone(const PollState& poll) {
    return poll.settings.closed || poll.settings.hideResults;
}

void WhisperCommands::Refuse(const Whisper& whisper, std::string_view reply) {
    m_core.sdk.SdkWhisper(whisper.session, std::string(reply));
    if (BotLog* log = m_core.log)
        log->VoteRefused(whisper.speaker, whisper.session, reply);
}

// The refusals run in a fixed order. A closed or frozen poll answers every speaker alike before
// the tourist and roster checks.
void WhisperCommands::Vote(const Whisper& whisper, VoteBatch& batch) {
    const PollState& poll = m_core.poll;
    if (!poll.IsSetUp())
        return Refuse(whisper, kNotSetUp);
    if (poll.settings.closed)
        return Refuse(whisper, kPollClosedReply);
    if (poll.frozen == kPollFrozen)
        return Refuse(whisper, kFrozenReply);
    if (IsTourist(whisper.speaker))
        return Refuse(whisper, kTouristReply);
    if (!whisper.citizen)
        return Refuse(whisper, kNotInViewReply);
    const int32_t citizen = *whisper.citizen;

    // An earlier vote: waiting in this turn's batch, or in the poll.
    std::optional<int32_t> earlier;
    bool earlierWaits = false;
    // The batch is searched before the poll because a vote waiting there is newer than the poll's
    // record. Vote itself never leaves two votes of one citizen in the batch: a second vote is
    // refused or commits the batch first.
    for (const PendingVote& pending : batch) {
        if (pending.citizen == citizen) {
            earlier = pending.choice;
            earlierWaits = true;
        }
    }
    if (!earlier) {
        if (const VoteColumn* column = poll.EarlierVote(citizen))
            earlier = column->choice;
    }
    auto alreadyVoted = [&] {
        Refuse(whisper,
               Join({kAlreadyVotedPrefix, EarlierChoiceText(poll, *earlier), kAlreadyVotedSuffix}));
    };
    // Without allowChange a repeat vote is refused before the number is read, so even a bad number
    // hears the earlier choice.
    if (earlier && !poll.settings.allowChange)
        return alreadyVoted();
    int16_t choice = ChosenNumber(whisper.text, poll);
    if (choice == 0)
        return Refuse(whisper, kBadChoice);
    if (earlier && *earlier == choice)
        return alreadyVoted();
    // A change of a vote still in the batch: the batch is written first, so the file and the
    // replies keep the order the voter spoke in.
    if (earlierWaits)
        m_votes.Commit(batch);
    // A first vote carries change false and previous 0.
    batch.push_back({citizen, choice, whisper.session, earlier.has_value(),
                     static_cast<int16_t>(earlier.value_or(0))});
}

void WhisperCommands::Handle(const Whisper& whisper, VoteBatch& batch) {
    if (m_owners.Handle(whisper, batch))
        return;
    const std::string text = Utf8Lower(whisper.text);
    Replies replies(m_core.sdk, whisper.session);
    // The bare word "vote" lists the choices. Only a longer text beginning with it is a vote, and
    // it is passed on lower-cased.
    if (text == kCommandChoices || text == kCommandChoice || text == kCommandVote) {
        Listing(m_core.poll, replies);
    } else if (text.starts_with(kCommandVote)) {
        Vote(Whisper{whisper.session, whisper.speaker, text, whisper.citizen}, batch);
    } else if (text == kCommandResults) {
        if (ResultsForEveryone(m_core.poll))
            return AnswerResults(whisper.session, whisper.citizen);
        if (IsTourist(whisper.speaker))
            return replies.Whisper(kTouristResultsReply);
        if (!whisper.citizen)
            return LookUpCitizen(whisper.speaker, whisper.session);
        // The speaker's own vote may wait in this turn's batch: written first, it counts.
        for (const PendingVote& pending : batch) {
            if (pending.citizen == *whisper.citizen) {
                m_votes.Commit(batch);
                break;
            }
        }
        AnswerResults(whisper.session, whisper.citizen);
    }
}

// A closed poll skips both checks, so anyone sees the final results, even a speaker with no
// citizen number.
void WhisperCommands::AnswerResults(int32_t session, std::optional<int32_t> citizen) {
    const PollState& poll = m_core.poll;
    Replies replies(m_core.sdk, session);
    if (!poll.settings.closed) {
        if (poll.settings.hideResults)
            return replies.Whisper(kResultsHiddenReply);
        if (!citizen || poll.EarlierVote(*citizen) == nullptr)
            return replies.Whisper(kNotVoted);
    }
    replies.Whisper(poll.settings.closed ? kFinalResultsHeader : kResultsHeader);
    for (const std::string& line : ResultLines(poll))
        replies.Whisper(line);
}

void WhisperCommands::CitizenFound() {
    auto waiting = m_lookups.find(m_core.sdk.CitizenName());
    if (waiting == m_lookups.end())
        return;
    // The entry is erased before answering, so a later "results" from the same name starts a fresh
    // look-up. A citizen number of 0 is answered as no citizen found.
    const std::vector<int32_t> sessions = std::move(waiting->second);
    m_lookups.erase(waiting);
    const int32_t citizen = m_core.sdk.CitizenNumber();
    for (int32_t session : sessions)
        AnswerResults(session, citizen != 0 ? std::optional<int32_t>(citizen) : std::nullopt);
}

void WhisperCommands::LookUpCitizen(const std::string& name, int32_t session) {
    auto waiting = m_lookups.find(name);
    if (waiting != m_lookups.end()) {
        waiting->second.push_back(session);
        return;
    }
    // The speaker is answered at once as unknown past kMaxPendingLookups names, or when the SDK
    // refuses the request. An entry is made only after a request was sent, so every entry awaits
    // an answer.
    if (m_lookups.size() >= kMaxPendingLookups ||
        m_core.sdk.SdkCitizenLookup(name) != kReasonSuccess)
        return AnswerResults(session, std::nullopt);
    m_lookups[name].push_back(session);
}

}  // namespace tally
