#pragma once
// The Start sequence: from the seven login settings to a bot in its world with the poll loaded,
// shown and pumped. The front end (the login window) does the steps that are its own (the busy
// pointer, showing the poll window, saving the settings, building the display rows); the order
// and the rules are here:
//
//   ResetPoll -> voting file created if missing -> ParseLocation -> earlier session ended ->
//   Login (busy) -> poll window shown -> settings saved -> LoadPoll -> one row per choice ->
//   RefreshDisplay -> pump on -> a closing time already past closes the poll
//
// A failure of any step is reported to the operator here, by its number.

#include <string>

#include "bot/login_settings.h"
#include "common/failure.h"

namespace tally {

class Bot;

// The front end's own steps.
class StartFrontEnd {
  public:
    virtual ~StartFrontEnd() = default;
    // Around the login call, which blocks: a busy pointer.
    virtual void BeginBusy() = 0;
    virtual void EndBusy() = 0;
    // An earlier Start logged in and then failed: its poll window goes away again.
    virtual void DiscardEarlierStart() = 0;
    virtual void ShowPoll() = 0;
    // May fail with a RuntimeError (an unwritable config.ini).
    virtual void SaveSettings() = 0;
    // One display row for each of the poll's choices, 1..choices, shown.
    virtual void BuildRows(int choices) = 0;
};

// The Start sequence's reports.
inline constexpr const char* kIncorrectLocationText =
    "You entered an incorrect location.  Check the information you entered and try again.";
inline constexpr const char* kInvalidFilenameText =
    "You specified an invalid filename.  Please choose a different filename for the results "
    "file.";
inline constexpr const char* kInvalidAvatarText =
    "Please enter a valid avatar value between 0 and 255 in the 'avatar' text box.";

// A voting file whose poll cannot be read (a vote line that is no citizen number and choice
// number, a choice number out of range): the file, then what is wrong and on which line, then
// the advice, one to a line.
inline constexpr const char* kUnreadableVotingFilePrefix = "The voting file could not be read:";
inline constexpr const char* kUnreadableVotingFileAdvice =
    "Correct or remove that line, or choose another voting file, and press Start again.";
std::string UnreadableVotingFileText(const std::string& path, const std::string& description);

enum class StartOutcome {
    Started,   // the bot is in, the poll shown and pumped
    TryAgain,  // the operator was told what to correct; Start may be pressed again
    Failed,    // an unexpected failure was reported ("Please email ..."); Start stays off
};

StartOutcome RunStartSequence(Bot& bot, const LoginSettings& settings, StartFrontEnd& frontEnd);

// The report for a failure of the sequence: an invalid file name (53, 75, 76), an invalid
// avatar (13), or nullptr for any other failure, which gets the "Please email ..." box.
const char* StartFailureText(Failure failure);

}  // namespace tally
