#pragma once
// The whisper commands through which visitors take part in the poll: "choices" (or "choice",
// or "vote" alone) lists the question and the choices, "vote #" casts a vote, "results" gives
// the counts. The handler of the SDK's ChatReceived event; it answers whispers only, each reply
// line one whisper to the speaker's session.

#include <cstdint>
#include <string>
#include <string_view>

#include <optional>
#include <vector>

#include "bot/command_queue.h"
#include "poll/poll_state.h"

namespace tally {

// Commands, compared with the whole whisper after lower-casing.
inline constexpr std::string_view kCommandChoices = "choices";
inline constexpr std::string_view kCommandChoice = "choice";
inline constexpr std::string_view kCommandVote = "vote";
inline constexpr std::string_view kCommandResults = "results";
// The choice number of a vote is read from this character on (after "vote" and one more).
inline constexpr size_t kVoteNumberFromCharacter = 6;
// The speaker is a tourist when the name begins with this character.
inline constexpr char kTouristNameMark = '"';
inline constexpr int16_t kFrozenOn = kPollFrozen;

// Reply texts, exactly as whispered (several hold two blanks).
inline constexpr std::string_view kQuestionLinePrefix = "The current question is:  ";
inline constexpr std::string_view kAnswersHeader = "The available answers are:";
inline constexpr std::string_view kHowToVote =
    "To vote, whisper to me 'vote #', where '#' is the number of the choice you support.";
inline constexpr std::string_view kNotSetUp =
    "The owner of this bot hasn't set up my poll yet.  Please try again later.";
inline constexpr std::string_view kFrozenReply =
    "The owner of this bot has frozen the current poll.  Voting is now paused.";
inline constexpr std::string_view kTouristReply = "Sorry, tourists aren't allowed to vote.";
inline constexpr std::string_view kAlreadyVotedPrefix = "You seem to have already voted for ";
inline constexpr std::string_view kAlreadyVotedSuffix = ".  Thanks for voting.";
inline constexpr std::string_view kBadChoice = "Please choose a choice from the list provided.";
inline constexpr std::string_view kThanks =
    "Thank you.  Your vote has been recorded.  Say 'results' to find out the current results "
    "of this poll.";
inline constexpr std::string_view kNotVoted = "You must vote before viewing the results.";
inline constexpr std::string_view kResultsHeader = "Current results:";
// The results' first line once the poll has closed, as the closing announcement says it.
inline constexpr std::string_view kFinalResultsHeader = "Final results:";
// A tourist cannot vote, so cannot earn the running results by voting.
inline constexpr std::string_view kTouristResultsReply =
    "Only citizens can vote; the results will be shown when the poll closes.";
// A poll that has closed, or whose tally is hidden until then, and a changed vote.
inline constexpr std::string_view kPollClosedReply =
    "This poll has closed.  Say 'results' to see how it ended.";
inline constexpr std::string_view kResultsHiddenReply =
    "The results will be shown when the poll closes.";
inline constexpr std::string_view kVoteChangedPrefix = "Your vote has been changed to ";
inline constexpr std::string_view kVoteChangedSuffix = ".";

// Replies for cases the commands above do not cover.
// A vote from a session the roster does not hold: no citizen number to record it under.
inline constexpr std::string_view kNotInViewReply =
    "Sorry, I can't see you yet.  Please come a little closer and try again.";
// The voting file could not be written: nothing was counted.
inline constexpr std::string_view kVoteNotRecordedReply =
    "Sorry, your vote could not be recorded.  Please try again later.";
// An earlier vote whose choice number no longer has a text is named by its number.
inline constexpr std::string_view kRemovedChoicePrefix = "choice ";

// The operator's notice when a vote cannot be written. Shown once; not again until a vote has
// been written, so a broken file does not bury the operator in boxes.
inline constexpr std::string_view kVoteWriteFailedPrefix =
    "A vote could not be written to the voting file ";
inline constexpr std::string_view kVoteWriteFailedSuffix =
    "Voters are told that their votes were not recorded.  This message is not shown again "
    "until a vote has been written.";

class Bot;
class Roster;
class Sdk;

// The whisper of the current chat event, a whisper (ChatMessage, ChatSession, AwAvatarName), with
// the citizen number the roster holds for its session now.
Whisper TakeWhisper(const Sdk& sdk, const Roster& roster);

// The operator's notice of votes that could not be written to resultsFile.
std::string VoteWriteFailedText(const std::string& resultsFile, const std::string& description);

// The votes of one turn of the pump, written together by CommitVotes.
struct PendingVote {
    int32_t citizen = 0;
    int16_t choice = 0;
    int32_t session = 0;
    bool change = false;   // the citizen's earlier vote moves to this choice
    int16_t previous = 0;  // the earlier vote's choice, for a change
};
using VoteBatch = std::vector<PendingVote>;

// Answers one whisper on the bot's poll: the listing and the results at once, a vote into
// batch, an owner's "poll ..." command (poll_control.h) after writing the batch. A second vote of
// a citizen whose vote waits in the batch hears "already voted" for that choice; where votes may
// be changed, the batch is written first and the second vote changes the first. For "results", the
// speaker's citizen number is the one the roster held when the whisper arrived; a speaker the
// roster did not hold is looked up without waiting (Bot::LookUpCitizen), and a look-up that finds
// no citizen is answered as for a citizen without a vote. Texts are counted in characters (UTF-8),
// not bytes.
void HandleWhisper(Bot& bot, const Whisper& whisper, VoteBatch& batch);

// True when "results" needs no citizen number to be answered: the tally is hidden, or the poll
// has closed.
bool ResultsForEveryone(const PollState& poll);

// Writes the batch's votes to the voting file in one durable write and then thanks each voter
// (a changed vote hears its new choice).
// A failed write counts none of them: every one hears that the vote was not recorded, and the
// operator is told (without stopping the pump). The batch is empty afterwards.
void CommitVotes(Bot& bot, VoteBatch& batch);

// The results whispered to session for the citizen (none: the speaker is no citizen the bot
// knows, which is answered as for a citizen without a vote). While the tally is hidden, nobody
// sees it; once the poll has closed, everybody does.
void AnswerResults(Bot& bot, int32_t session, std::optional<int32_t> citizen);

// The text naming an earlier vote's choice: its text in Choices while that slot exists,
// otherwise "choice" and the number.
std::string EarlierChoiceText(const PollState& poll, int32_t choice);

}  // namespace tally
