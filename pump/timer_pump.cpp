/*
 * Wires a repeating fallback timer and a zero-time single shot to the same turn; RequestTurn does
 * nothing while the repeating timer is off, so wake-ups only schedule turns after StartPump.
 */
#include "pump/timer_pump.h"

#include "bot/bot_session.h"
#include "common/guard.h"

namespace tally {

TimerPump::TimerPump(Bot& bot, QObject* parent) : QObject(parent), m_bot(bot) {
    m_timer.setInterval(kPumpIntervalMilliseconds);
    m_soon.setSingleShot(true);
    m_soon.setInterval(0);
    connect(&m_timer, &QTimer::timeout, this, &TimerPump::Turn);
    connect(&m_soon, &QTimer::timeout, this, &TimerPump::Turn);
    m_bot.SetPumpDriver(this);
}

TimerPump::~TimerPump() {
    // Cleared before destruction so the bot never calls a wake-up that captures a destroyed this.
    m_bot.SetWakeUp(nullptr);
    m_bot.SetPumpDriver(nullptr);
}

void TimerPump::StartPump() {
    m_bot.SetWakeUp([this] { RequestTurn(); });
    m_timer.start();
    // The first turn comes at once instead of after a full interval.
    RequestTurn();
}

void TimerPump::StopPump() {
    m_bot.SetWakeUp(nullptr);
    m_timer.stop();
    m_soon.stop();
}

void TimerPump::RequestTurn() {
    // Many wake-ups before the event loop comes back make one turn.
    if (m_timer.isActive() && !m_soon.isActive())
        m_soon.start();
}

void TimerPump::Turn() {
    Guarded(m_bot.OperatorUi(), [this] { m_bot.PumpTurn(); });
}

}  // namespace tally
