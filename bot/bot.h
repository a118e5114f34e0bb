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
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "bot/command_queue.h"
#include "common/ui.h"
#include "poll/poll_state.h"
#include "settings/ini.h"
#include "world/roster.h"
#include "world/sdk.h"
#include "world/session_state.h"

namespace tally {

// One turn of the pump serves at most this many whispers, and stops early once it has run this
// long, so the windows answer at once whatever the load; what is left waits for the next turn.
inline constexpr int kWhispersPerTurn = 64;
inline constexpr std::chrono::milliseconds kTurnSlice{5};
// Citizen look-ups for "results" that may wait for their answers at once; a speaker beyond them
// is answered as one the bot cannot find.
inline constexpr size_t kMaxPendingLookups = 64;
// The operator's notice when a file was written but its folder could not be flushed to disk
// (the write counts: the votes in it are counted and thanked): the file, this, the failure.
inline constexpr std::string_view kFolderNotSyncedText =
    " was written, but its folder could not be flushed to disk:";

// What drives the pump from outside the core: the event loop's timer and the SDK's wake-up.
class PumpDriver {
  public:
    virtual ~PumpDriver() = default;
    virtual void StartPump() = 0;
    virtual void StopPump() = 0;
    // Work is left: another turn soon, from the event loop (never from inside this call).
    virtual void RequestTurn() = 0;
};

// What a bot running without windows reports of its stay, one call per event.
class BotLog {
  public:
    virtual ~BotLog() = default;
    virtual void Arrived(const std::string& name, int32_t session) = 0;
    virtual void Departed(const std::string& name, int32_t session) = 0;
    virtual void Voted(int32_t citizen, int32_t choice) = 0;
    // A citizen's vote moved from one choice to another.
    virtual void VoteChanged(int32_t citizen, int32_t from, int32_t to) = 0;
    // An owner's "poll ..." whisper, as it was sent, and the reply it got.
    virtual void OwnerCommand(int32_t citizen, const std::string& speaker, std::string_view command,
                              std::string_view outcome) = 0;
    // A vote refused, with the reply the voter heard.
    virtual void VoteRefused(const std::string& speaker, int32_t session,
                             std::string_view reply) = 0;
    // The votes of a turn could not be written; none of them counts.
    virtual void VotesNotWritten(const std::string& description) = 0;
    // The poll has closed (at its closing time, or closed by the operator or an owner).
    virtual void PollClosed() {}
};

class Bot : public SdkEvents {
  public:
    // The bot receives sdk's events from now on; ui is how it reaches the operator.
    Bot(Sdk& sdk, Ui& ui);
    ~Bot() override;
    Bot(const Bot&) = delete;
    Bot& operator=(const Bot&) = delete;

    Sdk& sdk() { return m_sdk; }
    Ui& ui() { return m_ui; }
    PollState& Poll() { return m_poll; }
    const PollState& Poll() const { return m_poll; }
    Roster& Avatars() { return m_roster; }
    SessionState& Session() { return m_session; }
    const SessionState& Session() const { return m_session; }
    // The INI component through which the voting file is read and written.
    IniFiles& Ini() { return m_ini; }

    // The screen: the poll window installs its redraw (nullptr takes it away). RefreshDisplay
    // may run nested inside itself, and a redraw may replace itself while it runs.
    void SetRedraw(std::function<void()> redraw);
    void RefreshDisplay();
    // The question or the list of choices changed (or a new poll came): the poll window
    // installs the rebuild of its rows; without one, a plain redraw.
    void SetChoicesRedraw(std::function<void()> redraw) { m_choicesRedraw = std::move(redraw); }
    void ChoicesChanged();

    // The citizens whose whispers may run the poll ("poll ..."), from config.ini's Owners.
    void SetOwners(std::vector<int32_t> owners) { m_owners = std::move(owners); }
    bool IsOwner(std::optional<int32_t> citizen) const;
    // The wall clock the closing time is compared with, in seconds since 1970 UTC; tests set
    // their own.
    void SetWallClock(std::function<int64_t()> now) { m_wallNow = std::move(now); }
    int64_t WallNow() const { return m_wallNow(); }

    // --- The bot's stay in the world (bot_session.cpp) ---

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
    bool InWorld() const { return m_inWorld; }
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
    void SetLog(BotLog* log) { m_log = log; }
    BotLog* Log() const { return m_log; }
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
    // Looks the speaker up for "results" without waiting: the answer (CitizenFound) answers the
    // session. One look-up per name is under way at a time.
    void LookUpCitizen(const std::string& name, int32_t session);

    // --- The operator's notice of a vote that could not be written (whisper_commands.cpp) ---

    // Shows the notice without stopping the pump, unless it was shown and no vote has been
    // written since, or the bot has a log (which was told).
    void ReportVoteWriteFailure(const std::string& description);
    // A vote was written: the next failure is worth a notice again.
    void VoteWritten() { m_voteWriteFailureShown = false; }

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
    // Serves waiting whispers, within the turn's bounds.
    void ServeWhispers();

    Sdk& m_sdk;
    Ui& m_ui;
    PollState m_poll;
    Roster m_roster;
    SessionState m_session;
    IniFiles m_ini;

    CommandQueue m_commands;
    std::function<PumpClock::time_point()> m_now = [] { return PumpClock::now(); };
    std::unordered_map<std::string, std::vector<int32_t>> m_lookups;  // name -> sessions asking

    std::shared_ptr<const std::function<void()>> m_redraw;
    std::function<void()> m_choicesRedraw;
    std::vector<int32_t> m_owners;
    std::function<int64_t()> m_wallNow;
    PumpDriver* m_pumpDriver = nullptr;
    BotLog* m_log = nullptr;
    std::function<void(int32_t reason)> m_onDisconnect;
    bool m_inWorld = false;
    bool m_inTurn = false;
    bool m_pumpStopped = false;
    // Set when the operator has been told that a vote could not be written; cleared by the
    // next vote that is written.
    bool m_voteWriteFailureShown = false;
};

}  // namespace tally
