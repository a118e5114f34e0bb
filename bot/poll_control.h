#pragma once
// Running the poll while the bot is in the world: freezing and resuming, closing (at its
// closing time, by the operator, or by an owner) with the final results said to everyone,
// reopening, switching to the next poll.
//
// Every change of the voting file goes through its one all-or-nothing save; a failed save
// changes nothing and is reported to whoever asked.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "bot/bot_core.h"
#include "common/result.h"

namespace tally {

// Said in public chat at the close, followed by the results lines and the total line.
inline constexpr std::string_view kFinalResultsIntro = "The poll has closed.  Final results:";

// The operator's notice when the poll reached its closing time but Closed=1 could not be
// written. The poll is closed all the same: its closing time, already in the file, closes it
// again at the next Start.
inline constexpr std::string_view kCloseNotWrittenPrefix =
    "The poll has closed, but that could not be written to the voting file ";

// The operator's notice when the final results were said but that could not be written: they
// are said again at the next login.
inline constexpr std::string_view kAnnouncedNotWrittenPrefix =
    "The final results were announced, but that could not be written to the voting file ";

// The operator's notice when a reload found votes missing from the file and wrote them back,
// after their number.
inline constexpr std::string_view kOneVoteWrittenBack =
    " vote missing from the voting file was written back";
inline constexpr std::string_view kVotesWrittenBack =
    " votes missing from the voting file were written back";

// The owners named by the Owners text; the bot's own citizen number when the text is missing
// or names none. Entries that are no citizen number are skipped.
std::vector<int32_t> OwnersFrom(std::string_view text, int32_t botCitizen);

class PollControl {
  public:
    explicit PollControl(BotCore& core) : m_core(core) {}

    // Voting frozen (1) or open (0), kept in the voting file's [Poll] section; the window
    // redrawn. A failed write throws and changes nothing.
    void SetFrozen(bool frozen);
    // Closed=1 written, then (in the world) the final results said in public chat. A failed
    // write throws and changes nothing. A poll that is closed already stays as it is.
    void Close();
    // Closed and the closing time cleared in the file; the window redrawn.
    void Reopen();
    // Closes the poll when its closing time has come (each turn of the pump, and at Start).
    void CheckClosingTime();
    // A poll closed while the bot was not in the world, or killed before the final results
    // were said (Announced=0), has them said now (after each login, once the poll is loaded).
    void AnnounceIfPending();
    // The poll of the voting file at path, read into a fresh record that then takes the
    // running one's place (its freeze too, as the file keeps it). When path is the running
    // poll's own file, votes the bot recorded that the file no longer holds are written back and
    // counted (an editor that read the file before them and saved it after loses none of them).
    // A file that cannot be read or written back throws and leaves the running poll as it was.
    // Returns the load's notice for the operator (the write-back included), or none.
    Notice Reload(const std::string& path);
    // The next poll, in the voting file at path: created empty when missing, otherwise loaded;
    // the previous file stays as it is, the bot stays in the world. A file that cannot be used
    // throws and leaves the running poll as it was. Returns the load's notice, or none.
    Notice Switch(const std::string& path);

  private:
    // The final results to everyone: the same lines the results whisper gives, after the intro.
    // Out of the world they wait (Announced=0 in the file) for the next login. Once said, the
    // file says so; when that cannot be written they are said again at the next login, and the
    // operator is told.
    void AnnounceFinalResults();
    // The poll has just closed: logged, redrawn, announced.
    void ClosedNow();

    BotCore& m_core;
};

}  // namespace tally
