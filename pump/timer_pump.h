#pragma once
// Drives a bot's pump from Qt's event loop. While the pump is on, a turn runs as soon as the SDK
// says it has something to deliver (its wake-up) or the bot has whispers left, through a
// zero-time timer so that the event loop (the windows) gets its say between two turns; a
// one-second timer stays as a fallback. Each turn goes through the one door into the core
// (Guarded), so nothing the bot throws unwinds through Qt.

#include <QObject>
#include <QTimer>

#include "bot/bot.h"

namespace tally {

class TimerPump : public QObject, public PumpDriver {
    Q_OBJECT

  public:
    // Registers itself as the bot's driver for its lifetime; the pump starts off.
    explicit TimerPump(Bot& bot, QObject* parent = nullptr);
    ~TimerPump() override;

    void StartPump() override;
    void StopPump() override;
    void RequestTurn() override;

    // Tests that need not wait a second for each turn shorten it.
    void SetInterval(int milliseconds) { m_timer.setInterval(milliseconds); }
    bool Running() const { return m_timer.isActive(); }
    int IntervalMilliseconds() const { return m_timer.interval(); }

  private:
    void Turn();

    Bot& m_bot;
    QTimer m_timer;
    QTimer m_soon;  // single shot, zero time: the next turn, once the event loop is back
};

}  // namespace tally
