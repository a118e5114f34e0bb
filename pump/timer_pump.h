#pragma once
// Drives a bot's pump from Qt's event loop: a timer calls Bot::PumpTurn once a second while the
// pump is on. Each turn goes through the one door into the core (Guarded), so nothing the bot
// throws unwinds through Qt.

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

    // Tests that need not wait a second for each turn shorten it.
    void SetInterval(int milliseconds) { m_timer.setInterval(milliseconds); }
    bool Running() const { return m_timer.isActive(); }
    int IntervalMilliseconds() const { return m_timer.interval(); }

  private:
    Bot& m_bot;
    QTimer m_timer;
};

}  // namespace tally
