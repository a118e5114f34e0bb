#pragma once
// The bot's stay in the world: the login, the one-second event pump, the disconnect handler
// and the shutdown. The program's life and the bot's stay end together.
//
// How the windows use it:
//   - Start sequence: ParseLocation (aw.h) first, then LoginBot(sdk, ...). It returns true
//     when the bot is in the world; false after a refused login, whose error box it has shown
//     itself. A citizen number or avatar type that is no number throws RuntimeError 13 "Type
//     mismatch" (or 6 "Overflow") after SdkInit, with BotName and WorldName set.
//   - AttachBot(sdk) (bot_events.h) once, before the pump is switched on, routes the SDK's
//     events to their handlers.
//   - The poll window's one-second timer calls PumpTick(sdk) on every tick.
//   - Exit, and closing the poll window after Yes, call ShutDownBot(sdk); it does not return.

#include <cstdint>
#include <string>
#include <string_view>

#include "world/aw.h"
#include "world/sdk.h"

namespace tally {

inline constexpr int32_t kSdkBuild = 20;
inline constexpr int32_t kPumpWaitMilliseconds = 0;
inline constexpr int kPumpIntervalMilliseconds = 1000;  // the poll window's timer
inline constexpr int kEndExitCode = 0;
inline constexpr const char* kApplicationName = "Odric's Tallyhand";

// Box texts. The line break inside a box is a single carriage return.
inline constexpr const char* kBoxLineBreak = "\r";
inline constexpr const char* kLoginErrorPrefix =
    "The following error occurred while attempting to log in ";
inline constexpr const char* kLoginErrorNameEnd = ":";
inline constexpr const char* kDisconnectedFromWorld = " disconnected from world ";
inline constexpr const char* kDisconnectReasonIntro = " for the following reason:";

// SdkInit(20); BotName and WorldName; the two texts converted to 32-bit integers (throws, see
// above); SdkLoginEnter with the application name and the start position of the aw state. A
// non-zero reason code shows the refused-login box and gives false; zero calls SdkPostLogin,
// lets the pump run and gives true. The reason code is read at its full 32 bits: a code that
// does not fit 16 bits is a refusal with "Undefined error", never taken for another code.
bool LoginBot(Sdk& aw, std::string_view citizenText, const std::string& privilegePassword,
              const std::string& botName, const std::string& worldName,
              std::string_view avatarTypeText, AwState& state);
inline bool LoginBot(Sdk& aw, std::string_view citizenText, const std::string& privilegePassword,
                     const std::string& botName, const std::string& worldName,
                     std::string_view avatarTypeText) {
    return LoginBot(aw, citizenText, privilegePassword, botName, worldName, avatarTypeText, Aw());
}

// One tick of the event pump: SdkWait(0), inside which the SDK raises its events. A tick never
// runs inside another one (a modal box opened by an event handler runs a nested event loop in
// which the timer keeps firing; those ticks return at once), and no tick runs once the world
// has disconnected.
void PumpTick(Sdk& aw);

// True once WorldDisconnected has stopped the pump; a successful LoginBot clears it.
bool PumpStopped();

// The WorldDisconnected event: stops the pump, shows "<BotName> disconnected from world
// <WorldName> for the following reason:" CR <reason text> as an error box, then ends the
// program at once, without SdkDestroy and SdkTerm.
[[noreturn]] void WorldDisconnected(Sdk& aw, AwState& state);
[[noreturn]] inline void WorldDisconnected(Sdk& aw) {
    WorldDisconnected(aw, Aw());
}

// SdkDestroy, SdkTerm, then the program ends at once (no confirmation, nothing saved: every
// vote is already in its file).
[[noreturn]] void ShutDownBot(Sdk& aw);

}  // namespace tally
