#pragma once
// Running the poll while the bot is in the world: freezing and resuming, closing (at its
// closing time, by the operator, or by an owner) with the final results said to everyone,
// reopening, switching to the next poll, and the owners' "poll ..." whispers that do the same
// from inside the world.
//
// Every change of the voting file goes through its one all-or-nothing save; a failed save
// changes nothing and is reported to whoever asked.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "bot/whisper_commands.h"

namespace tally {

class Bot;

// Said in public chat at the close, followed by the results lines and the total line.
inline constexpr std::string_view kFinalResultsIntro = "The poll has closed.  Final results:";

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

// The operator's notice when the poll reached its closing time but Closed=1 could not be
// written. The poll is closed all the same: its closing time, already in the file, closes it
// again at the next Start.
// The operator's notice when the final results were said but that could not be written: they
// are said again at the next login.
inline constexpr std::string_view kAnnouncedNotWrittenPrefix =
    "The final results were announced, but that could not be written to the voting file ";
inline constexpr std::string_view kCloseNotWrittenPrefix =
    "The poll has closed, but that could not be written to the voting file ";

// config.ini's [BotInfo] key that lists the owners' citizen numbers, separated by commas.
inline constexpr const char* kKeyOwners = "Owners";
// The owners named by the Owners text; the bot's own citizen number when the text is missing
// or names none. Entries that are no citizen number are skipped.
std::vector<int32_t> OwnersFrom(std::string_view text, int32_t botCitizen);

// Voting frozen (1) or open (0), as Voting -> Freeze Voting sets it, kept in the voting file's
// [Poll] section; the window redrawn. A failed write throws and changes nothing.
void SetVotingFrozen(Bot& bot, bool frozen);

// Closed=1 written, then (in the world) the final results said in public chat. A failed write
// throws and changes nothing. A poll that is closed already stays as it is.
void CloseVoting(Bot& bot);
// Closed and the closing time cleared in the file; the window redrawn.
void ReopenVoting(Bot& bot);
// Closes the poll when its closing time has come (each turn of the pump, and at Start).
void CheckClosingTime(Bot& bot);
// A poll closed while the bot was not in the world, or killed before the final results were
// said (Announced=0), has them said now (after each login, once the poll is loaded).
void AnnounceIfPending(Bot& bot);

// The operator's notice when a reload found votes missing from the file and wrote them back,
// after their number.
inline constexpr std::string_view kOneVoteWrittenBack =
    " vote missing from the voting file was written back";
inline constexpr std::string_view kVotesWrittenBack =
    " votes missing from the voting file were written back";

// The poll of the voting file at path, read into a fresh record that then takes the running
// one's place (its freeze too, as the file keeps it). When path is the running poll's own file, votes the
// bot recorded that the file no longer holds are written back and counted (an editor that read
// the file before them and saved it after loses none of them). A file that cannot be read or
// written back throws and leaves the running poll as it was. Returns the load's notice for the
// operator (the write-back included), or empty.
std::string ReloadPoll(Bot& bot, const std::string& path);

// The next poll, in the voting file at path: created empty when missing, otherwise loaded; the
// previous file stays as it is, the bot stays in the world. A file that cannot be used throws
// and leaves the running poll as it was. Returns the load's notice for the operator, or empty.
std::string SwitchPoll(Bot& bot, const std::string& path);

// Handles the whisper when it is an owner's "poll ..." command: true when it was one (and has
// been answered). The votes waiting in batch are written first, so a change of the choices
// never renumbers a vote not yet written. From anyone else: false, and nothing happens.
bool HandleOwnerCommand(Bot& bot, const Whisper& whisper, VoteBatch& batch);

}  // namespace tally
