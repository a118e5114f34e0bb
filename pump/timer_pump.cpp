#include "pump/timer_pump.h"

#include "bot/bot_session.h"
#include "common/guard.h"

namespace tally {

TimerPump::TimerPump(Bot& bot, QObject* parent) : QObject(parent), m_bot(bot) {
    m_timer.setInterval(kPumpIntervalMilliseconds);
    connect(&m_timer, &QTimer::timeout, this,
            GuardedSlot(m_bot.ui(), [this] { m_bot.PumpTurn(); }));
    m_bot.SetPumpDriver(this);
}

TimerPump::~TimerPump() {
    m_bot.SetPumpDriver(nullptr);
}

void TimerPump::StartPump() {
    m_timer.start();
}

void TimerPump::StopPump() {
    m_timer.stop();
}

}  // namespace tally
