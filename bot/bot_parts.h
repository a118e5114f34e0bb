#pragma once
// The parts of a Bot, for tests and benchmarks that set a state up directly. Front ends never
// include this: they use Bot's operations and see the poll as const.

#include "bot/bot.h"

namespace tally {

struct BotParts {
    static PollState& Poll(Bot& bot) { return bot.m_core.poll; }
    static Roster& Avatars(Bot& bot) { return bot.m_core.roster; }
    static SessionState& Session(Bot& bot) { return bot.m_core.session; }
    // The INI component through which the voting file is read and written.
    static IniFiles& Ini(Bot& bot) { return bot.m_core.ini; }
};

}  // namespace tally
