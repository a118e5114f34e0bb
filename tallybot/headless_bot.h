#pragma once
// The bot without windows: the same core as the windowed program (Bot, its pump, the SDK
// adapter), driven by Qt's event loop with no display. It logs in with the Start sequence's
// rules, writes one line per event to standard error, stays in the world (logging in again after
// 1, 2, 4 ... up to 60 s whenever the world is lost, except after an ejection), leaves the world
// on SIGTERM or SIGINT (in every state, a login that waits for the world included) and reads the
// voting file again on SIGHUP (a burst of hang-ups is one reload).

#include <QObject>
#include <QSocketNotifier>
#include <QTimer>
#include <chrono>
#include <memory>
#include <string>

#include "bot/bot.h"
#include "common/ui.h"
#include "pump/timer_pump.h"
#include "simsdk/sim_sdk.h"
#include "tallybot/bot_settings.h"
#include "tallybot/visitor_log_limit.h"

namespace tally {

inline constexpr std::chrono::seconds kFirstRetry{1};
inline constexpr std::chrono::seconds kLongestRetry{60};
// Time from a hang-up to the reload it asks for; hang-ups meanwhile are the same reload.
inline constexpr std::chrono::milliseconds kReloadSettleMs{200};
// How often the log looks for a minute of visitors' lines to summarise.
inline constexpr std::chrono::seconds kSummaryCheck{5};
// The log's warning for a poll without its question or choices.
inline constexpr const char* kNotSetUpWarning =
    "warning: the poll has no question or no choices yet, so nobody can vote; set them up in "
    "the voting file and send SIGHUP";

class HeadlessBot : public QObject, private Ui, private BotLog {
    Q_OBJECT

  public:
    HeadlessBot(BotSettings settings, std::string password);
    ~HeadlessBot() override;

    // Loads the poll and logs in: kExitStopped when the bot is in the world (the event loop
    // then runs it until a signal or an ejection ends it), otherwise the exit code of the failure.
    int Start();
    // True once a SIGTERM or SIGINT has stopped it (Start may have seen one already).
    bool Stopped() const { return m_stopped; }

  private:
    // Ui: boxes become log lines; nothing waits for anybody.
    BoxAnswer ShowMessage(const MessageBoxRequest& box) override;
    void Notify(const MessageBoxRequest& box) override;
    void EndProgram(int exitCode) override;
    // BotLog.
    void Arrived(const std::string& name, int32_t session) override;
    void Departed(const std::string& name, int32_t session) override;
    void Voted(int32_t citizen, int32_t choice) override;
    void VoteChanged(int32_t citizen, int32_t from, int32_t to) override;
    void OwnerCommand(int32_t citizen, const std::string& speaker, std::string_view command,
                      std::string_view outcome) override;
    void VoteRefused(const std::string& speaker, int32_t session, std::string_view reply) override;
    void VotesNotWritten(const std::string& description) override;
    void PollClosed() override;

    bool LogIn();
    void Disconnected(int32_t reason);
    void TryAgain();
    void Stop();
    void Reload();
    void OnSignal();
    bool StopAsked() const;
    // Counts an event a visitor caused: true while its kind has lines left in the log
    // (visitor_log_limit.h), so its line is made only then. Writes the summaries due first.
    bool VisitorLineFits(VisitorLine kind, int64_t visitor);
    void LogSummaries(VisitorLogLimit::Clock::time_point now);
    // The warning for a poll that voters cannot vote in yet.
    void WarnIfNotSetUp();

    BotSettings m_settings;
    std::string m_password;
    SimSdk m_sdk;
    Bot m_bot{m_sdk, *this};
    TimerPump m_pump{m_bot};
    QTimer m_retry;
    std::chrono::seconds m_nextDelay = kFirstRetry;
    int m_attempt = 0;
    QTimer m_reload;
    VisitorLogLimit m_visitorLines;
    QTimer m_summaries;
    bool m_stopped = false;
    int m_signalRead = -1;
    int m_signalWrite = -1;
    std::unique_ptr<QSocketNotifier> m_signals;
};

// One line of the log: a UTC time in ISO-8601, a blank, the text (line breaks folded).
void LogLine(const std::string& text);

}  // namespace tally
