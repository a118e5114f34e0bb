#pragma once
// The whisper commands visitors use and the bot's replies, exactly as whispered (several hold
// two blanks).

#include <cstddef>
#include <string_view>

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

}  // namespace tally
