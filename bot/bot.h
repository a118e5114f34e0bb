#pragma once
// The running bot: the one object that owns everything a bot in a world needs, and the receiver
// of the SDK's events. Whoever runs a bot (the windowed program's main, a test) creates one and
// hands it to whoever needs it; nothing of it lives anywhere else, so two bots could run in one
// process.
//
//   SDK events --> Bot (router) --> avatar events: roster, welcome whisper
//                                --> whispers: the command queue (budget per visitor)
//                                --> disconnect: box, end of the program
//   socket data or timer --> PumpDriver --> Bot::PumpTurn --> SdkWait --> the events above
//                                       then whispers served in turn --> one write of the votes
//   Bot::RefreshDisplay --> the redraw the poll window installed

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "bot/avatar_events.h"
#include "bot/bot_core.h"
#include "bot/bot_log.h"
#include "bot/command_queue.h"
#include "bot/login_settings.h"
#include "bot/owner_commands.h"
#include "bot/poll_control.h"
#include "bot/vote_writer.h"
#include "bot/whisper_commands.h"
#include "common/result.h"
#include "common/ui.h"
#include "poll/poll_settings.h"
#include "poll/poll_state.h"
#include "world/sdk.h"
#include "world/session_state.h"

namespace tally {

// One turn of the pump serves at most this many whispers, and stops early once it has run this
// long, so the windows answer at once whatever the load; what is left waits for the next turn.
inline constexpr int kWhispersPerTurn = 64;
inline constexpr std::chrono::milliseconds kTurnSlice{5};

// What drives the pump from outside the core: the event loop's timer and the SDK's wake-up.
class PumpDriver {
  public:
    virtual ~PumpDriver() = default;
    virtual void StartPump() = 0;
    virtual void StopPump() = 0;
    // Work is left: another turn soon, from the event loop (never from inside this call).
    virtual void RequestTurn() = 0;
};

class Bot : public SdkEvents {
  public:
    // The bot receives sdk's events from now on; ui is how it reaches the operator.
    Bot(Sdk& sdk, Ui& ui);
    ~Bot() override;
    Bot(const Bot&) = delete;
    Bot& operator=(const Bot&) = delete;

    // How the bot reaches the operator: the seam its front end handed it.
    Ui& OperatorUi() { return m_core.ui; }
    // The poll and the stay as they are; they change only through the operations below, and
    // whoever shows them learns of a change through the redraws.
    const PollState& Poll() const { return m_core.poll; }
    const SessionState& Session() const { return m_core.session; }
    // The position the next Login enters at, parsed from the operator's text into the session
    // state; false when the text is no valid location (the session state says why).
    bool SetStartPosition(std::string_view location);
    // The SDK adapter's wake-up: called when it has events to deliver (nullptr: none).
    void SetWakeUp(std::function<void()> wakeUp) { m_core.sdk.SetWakeUp(std::move(wakeUp)); }

    // --- Operations on the poll: each saves, redraws and logs in one place ---

    // The poll of settings.votingFile, in a fresh record: the file created empty when missing,
    // then loaded, and the owners taken from settings.owners (the bot's own citizen number by
    // default). A file that cannot be used throws, and leaves the record empty. Returns the
    // load's notice for the operator, or none.
    Notice OpenPoll(const LoginSettings& settings);
    // OpenPoll in its two steps, for a Start that checks the file before the login and loads
    // it after: the record emptied and the file created when missing (a path that cannot be
    // used throws), then the prepared file loaded and the owners taken as above.
    void PreparePoll(const std::string& votingFile);
    Notice LoadPreparedPoll(const LoginSettings& settings);
    // The welcome whisper: on (1) or off (0), and its template; both in one atomic write, and
    // the record only after it. A failed write throws and changes nothing.
    void SetWelcomeMessage(int16_t enabled, std::string text);
    // The question, the choices (1..n; [0] unused) and the [Poll] settings in one atomic
    // write; then the rows rebuilt. A failed write throws and changes nothing.
    void SaveChoices(std::string question, std::vector<std::string> choices,
                     const PollSettings& settings);
    // Voting frozen or open; the window redrawn. A failed write throws and changes nothing.
    void SetFrozen(bool frozen);
    // Closed now, the final results said in public chat; a failed write throws.
    void ClosePoll();
    // Open again, the closing time cleared; a failed write throws.
    void ReopenPoll();
    // The next poll, in the voting file at path (created empty when missing); the rows rebuilt.
    // A file that cannot be used throws and leaves the running poll as it was. Returns the
    // load's notice for the operator, or none.
    Notice SwitchPoll(const std::string& path);
    // The running poll's file read again (its freeze too); a file that cannot be read throws
    // and leaves the poll as it was. Returns the load's notice, or none.
    Notice ReloadPoll();
    // Closes the poll when its closing time has come (each turn of the pump, and at Start).
    void CheckClosingTime() { m_control.CheckClosingTime(); }
    // The final results of a poll that closed while they could not be said (out of the world,
    // or killed first), said now: after each login, once the poll is loaded.
    void AnnounceIfPending() { m_control.AnnounceIfPending(); }
    // The results as CSV, written atomically to path; a failed write throws.
    void ExportResults(const std::string& path) const;

    // The screen: the poll window installs its redraw (nullptr takes it away). RefreshDisplay
    // may run nested inside itself, and a redraw may replace itself while it runs.
    void SetRedraw(std::function<void()> redraw) { m_core.SetRedraw(std::move(redraw)); }
    void RefreshDisplay() { m_core.RefreshDisplay(); }
    // The question or the list of choices changed (or a new poll came): the poll window
    // installs the rebuild of its rows; without one, a plain redraw.
    void SetChoicesRedraw(std::function<void()> redraw) {
        m_core.choicesRedraw = std::move(redraw);
    }
    void ChoicesChanged() { m_core.ChoicesChanged(); }

    // The citizens whose whispers may run the poll ("poll ..."), from config.ini's Owners.
    void SetOwners(std::vector<int32_t> owners) { m_core.owners = std::move(owners); }
    // The wall clock the closing time is compared with, in seconds since 1970 UTC; tests set
    // their own.
    void SetWallClock(std::function<int64_t()> now) { m_core.wallNow = std::move(now); }

    // --- The bot's stay in the world (bot_stay.cpp) ---

    // SdkInit(20); the roster and the waiting whispers start afresh; BotName and WorldName; the
    // two texts converted to 32-bit integers (throws
    // RuntimeError 13 "Type mismatch" or 6 "Overflow" after SdkInit, with the names set);
    // SdkLoginEnter with the application name and the start position of the session state. A
    // non-zero reason code shows the refused-login box and gives false; zero calls
    // SdkPostLogin, lets the pump run and gives true. The reason code is read at its full 32
    // bits: a code that does not fit 16 bits is a refusal with "Undefined error".
    bool Login(std::string_view citizenText, const std::string& privilegePassword,
               const std::string& botName, const std::string& worldName,
               std::string_view avatarTypeText);
    // True from a successful Login until LeaveWorld.
    bool InWorld() const { return m_core.inWorld; }
    // SdkDestroy and SdkTerm of a bot that is in the world, without ending anything else.
    void LeaveWorld();

    // The pump: who drives it, and switching it on once the bot is in and the poll is loaded.
    void SetPumpDriver(PumpDriver* driver) { m_pumpDriver = driver; }
    void StartPump();
    // One turn of the pump: SdkWait(0), inside which the SDK raises its events (whispers join
    // the command queue), then the waiting whispers served in turn, one per visitor, up to
    // kWhispersPerTurn or kTurnSlice, their votes written together. A turn never runs inside
    // another one (a modal box opened by an event handler runs a nested event loop in which the
    // driver keeps calling; those calls return at once), and no turn runs once the world has
    // disconnected. When whispers are left, it asks the driver for another turn.
    void PumpTurn();
    // True once WorldDisconnected has stopped the pump; a successful Login clears it.
    bool PumpStopped() const { return m_pumpStopped; }

    // Where the events of the stay are reported (nullptr: nowhere, as in the windowed program).
    void SetLog(BotLog* log) { m_core.log = log; }
    // Who takes a lost world instead of the box and the end of the program: a bot without
    // windows that logs in again. Called with the reason code, the pump already stopped.
    void SetDisconnectHandler(std::function<void(int32_t reason)> handler) {
        m_onDisconnect = std::move(handler);
    }

    // SdkDestroy, SdkTerm, then the program ends at once (no confirmation, nothing saved: every
    // vote is already in its file).
    [[noreturn]] void ShutDown();

    // The whispers waiting for the pump.
    const CommandQueue& Commands() const { return m_commands; }
    // The time the command budgets are counted in; tests set their own.
    void SetClock(std::function<PumpClock::time_point()> now) { m_now = std::move(now); }
    // --- SdkEvents: the router ---
    void AvatarAdded() override;
    void AvatarChanged() override;
    void AvatarDeleted() override;
    void ChatReceived() override;
    // Stops the pump, shows "<BotName> disconnected from world <WorldName> for the following
    // reason:" CR <reason text> as an error box, then ends the program at once, without
    // SdkDestroy and SdkTerm.
    void WorldDisconnected() override;
    void CitizenFound() override;

  private:
    // Tests and benchmarks reach its parts through BotParts (bot/bot_parts.h).
    friend struct BotParts;

    // Serves waiting whispers, within the turn's bounds.
    void ServeWhispers();

    // The shared state first: the parts below are given it.
    BotCore m_core;
    PollControl m_control{m_core};
    VoteWriter m_votes{m_core};
    OwnerCommands m_ownerCommands{m_core, m_control, m_votes};
    WhisperCommands m_whispers{m_core, m_ownerCommands, m_votes};
    AvatarEvents m_avatars{m_core};

    CommandQueue m_commands;
    std::function<PumpClock::time_point()> m_now = [] { return PumpClock::now(); };
    PumpDriver* m_pumpDriver = nullptr;
    std::function<void(int32_t reason)> m_onDisconnect;
    bool m_inTurn = false;
    bool m_pumpStopped = false;
};

}  // namespace tally
