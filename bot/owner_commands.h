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

// The owners' whispers, compared without regard to letter case. The ones that take a text or
// a number take it after the prefix, as typed.
inline constexpr std::string_view kOwnerStatus = "poll status";
inline constexpr std::string_view kOwnerFreeze = "poll freeze";
inline constexpr std::string_view kOwnerResume = "poll resume";
inline constexpr std::string_view kOwnerClose = "poll close";
inline constexpr std::string_view kOwnerReopen = "poll reopen";
inline constexpr std::string_view kOwnerQuestionPrefix = "poll question ";
inline constexpr std::string_view kOwnerAddPrefix = "poll add ";
inline constexpr std::string_view kOwnerRemovePrefix = "poll remove ";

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
        bool takesRest;  // whisper is a prefix, followed by a text or a number as typed
        Action run;
    };
    static const Command kCommands[];
    static const Command* Find(std::string_view text);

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
