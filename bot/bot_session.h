#pragma once
// The bot's stay in the world: the login, the event pump, the disconnect and the shutdown are
// Bot's (bot.h, bot_stay.cpp); this header holds their constants. The program's life and the bot's
// stay end together.
//
// How a front end uses it:
//   - Start sequence (start_sequence.h): Bot::SetStartPosition, then Bot::Login; once the poll is
//     loaded, Bot::StartPump.
//   - A PumpDriver calls Bot::PumpTurn, once a second in the windowed program.
//   - Exit, and closing the poll window after Yes, call Bot::ShutDown; it does not return.

#include <cstdint>

namespace tally {

inline constexpr int32_t kSdkBuild = 20;
inline constexpr int32_t kPumpWaitMilliseconds = 0;
inline constexpr int kPumpIntervalMilliseconds = 1000;
inline constexpr int kEndExitCode = 0;
inline constexpr const char* kApplicationName = "Odric's Tallyhand";

// Box texts. The line break inside a box is a single carriage return.
inline constexpr const char* kBoxLineBreak = "\r";
inline constexpr const char* kLoginErrorPrefix =
    "The following error occurred while attempting to log in ";
inline constexpr const char* kLoginErrorNameEnd = ":";
inline constexpr const char* kDisconnectedFromWorld = " disconnected from world ";
inline constexpr const char* kDisconnectReasonIntro = " for the following reason:";

}  // namespace tally
