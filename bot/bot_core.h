#pragma once
// What every part of a running bot shares: the SDK and the operator's seam it was given, the
// poll record, the roster of avatars in view, the session state, the INI component that keeps
// the voting file parsed, the owners, the wall clock, the log and the redraws. Bot owns one and
// hands it to the parts it holds (the whisper commands, the owner commands, the vote writer, the
// poll control, the avatar events); none of them knows Bot.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bot/bot_log.h"
#include "common/ui.h"
#include "poll/poll_state.h"
#include "settings/ini.h"
#include "world/roster.h"
#include "world/sdk.h"
#include "world/session_state.h"

namespace tally {

// The operator's notice when a vote cannot be written. Shown once; not again until a vote has
// been written, so a broken file does not bury the operator in boxes.
inline constexpr std::string_view kVoteWriteFailedPrefix =
    "A vote could not be written to the voting file ";
inline constexpr std::string_view kVoteWriteFailedSuffix =
    "Voters are told that their votes were not recorded.  This message is not shown again "
    "until a vote has been written.";

// The operator's notice when a file was written but its folder could not be flushed to disk
// (the write counts: the votes in it are counted and thanked): the file, this, the failure.
inline constexpr std::string_view kFolderNotSyncedText =
    " was written, but its folder could not be flushed to disk:";

// The operator's notice of votes that could not be written to resultsFile.
std::string VoteWriteFailedText(const std::string& resultsFile, const std::string& description);

struct BotCore {
    BotCore(Sdk& sdkGiven, Ui& uiGiven);

    Sdk& sdk;
    Ui& ui;
    PollState poll;
    Roster roster;
    SessionState session;
    IniFiles ini;
    // The citizens whose whispers may run the poll ("poll ...").
    std::vector<int32_t> owners;
    // The wall clock the closing time is compared with, in seconds since 1970 UTC.
    std::function<int64_t()> wallNow;
    // Where the events of the stay are reported (nullptr: nowhere).
    BotLog* log = nullptr;
    // True from a successful Login until the bot leaves the world.
    bool inWorld = false;

    bool IsOwner(std::optional<int32_t> citizen) const;

    // The screen: the redraw the poll window installed (nullptr takes it away). RefreshDisplay
    // may run nested inside itself, and a redraw may replace itself while it runs.
    void SetRedraw(std::function<void()> redraw);
    void RefreshDisplay();
    // The rebuild of the rows after a change of the question or the choices; without one, a
    // plain redraw.
    std::function<void()> choicesRedraw;
    void ChoicesChanged();

    // Shows the notice of votes that could not be written without stopping the pump, unless
    // it was shown and no vote has been written since, or there is a log (which was told).
    void ReportVoteWriteFailure(const std::string& description);
    // A vote was written: the next failure is worth a notice again.
    void VoteWritten() { m_voteWriteFailureShown = false; }

  private:
    std::shared_ptr<const std::function<void()>> m_redraw;
    bool m_voteWriteFailureShown = false;
};

}  // namespace tally
