#pragma once
// The owners' "poll ..." whispers: from inside the world they do what the poll window's menus
// do, and answer the owner.

#include <string>
#include <string_view>

#include "bot/bot_core.h"
#include "bot/command_queue.h"
#include "bot/poll_control.h"
#include "bot/vote_writer.h"

namespace tally {

// The owners' whispers, compared without regard to letter case, blanks around them dropped.
// The ones that take a text or a number take it after a blank, as typed but for the blanks
// around it.
inline constexpr std::string_view kOwnerWord = "poll";
inline constexpr std::string_view kOwnerStatus = "poll status";
inline constexpr std::string_view kOwnerFreeze = "poll freeze";
inline constexpr std::string_view kOwnerResume = "poll resume";
inline constexpr std::string_view kOwnerClose = "poll close";
inline constexpr std::string_view kOwnerReopen = "poll reopen";
inline constexpr std::string_view kOwnerQuestion = "poll question";
inline constexpr std::string_view kOwnerAdd = "poll add";
inline constexpr std::string_view kOwnerRemove = "poll remove";

// Their replies.
inline constexpr std::string_view kStatusVotesPrefix = "Votes: ";
inline constexpr std::string_view kStatusOpen = ".  Voting is open.";
inline constexpr std::string_view kStatusPaused = ".  Voting is paused.";
inline constexpr std::string_view kStatusClosed = ".  Voting is closed.";
inline constexpr std::string_view kFrozenOwnerReply = "Voting is paused.";
inline constexpr std::string_view kResumedOwnerReply = "Voting has resumed.";
inline constexpr std::string_view kClosedOwnerReply = "The poll is closed.";
inline constexpr std::string_view kReopenedOwnerReply = "The poll is open again.";
inline constexpr std::string_view kQuestionSetPrefix = "The question is now: ";
inline constexpr std::string_view kAddedPrefix = "Added ";
inline constexpr std::string_view kRemovedPrefix = "Removed choice ";
inline constexpr std::string_view kRemovedSuffix = ".";
// Replies for what the table above does not cover.
inline constexpr std::string_view kNoSuchChoicePrefix = "There is no choice ";
inline constexpr std::string_view kNoSuchChoiceSuffix = ".";
inline constexpr std::string_view kTextMissingReply = "Please say the text after the command.";
inline constexpr std::string_view kNotSavedPrefix = "That could not be saved: ";
// The answer to "poll" alone or to a "poll ..." that is no command.
inline constexpr std::string_view kOwnerCommandsReply =
    "Owner commands: poll status, poll freeze, poll resume, poll close, poll reopen, "
    "poll question <text>, poll add <text>, poll remove <number>.";

class OwnerCommands {
  public:
    OwnerCommands(BotCore& core, PollControl& control, VoteWriter& votes)
        : m_core(core), m_control(control), m_votes(votes) {}

    // Handles the whisper when it is an owner's "poll ..." command: true when it was one (and
    // has been answered). The votes waiting in batch are written first, so a change of the
    // choices never renumbers a vote not yet written. From anyone else: false, and nothing
    // happens.
    bool Handle(const Whisper& whisper, VoteBatch& batch);

  private:
    // Each command gets what follows its whisper (empty for a whole-whisper command) and
    // returns the reply; a failed save throws.
    using Action = std::string (OwnerCommands::*)(std::string_view rest);
    struct Command {
        std::string_view whisper;
        bool takesRest;  // whisper may be followed by a blank and a text or a number
        Action run;
    };
    static const Command kCommands[];
    // The command text (blanks around it dropped) names, or nullptr.
    static const Command* Find(std::string_view text);
    std::string ListCommands(std::string_view);

    std::string Status(std::string_view);
    std::string Freeze(std::string_view);
    std::string Resume(std::string_view);
    std::string Close(std::string_view);
    std::string Reopen(std::string_view);
    std::string SetQuestion(std::string_view question);
    std::string AddChoice(std::string_view wording);
    std::string RemoveChoice(std::string_view numberText);

    BotCore& m_core;
    PollControl& m_control;
    VoteWriter& m_votes;
};

}  // namespace tally
