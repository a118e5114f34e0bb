#include "bot/bot.h"

#include "bot/bot_session.h"
#include "common/flag_scope.h"
#include "common/numbers.h"
#include "world/reasons.h"

namespace tally {

bool Bot::Login(std::string_view citizenText, const std::string& privilegePassword,
                const std::string& botName, const std::string& worldName,
                std::string_view avatarTypeText) {
    m_core.sdk.SdkInit(kSdkBuild);
    // Whoever was in view before is no longer known to be: a new stay sees the world afresh.
    m_core.roster.Clear();
    m_commands = CommandQueue();
    m_whispers.ForgetLookUps();
    m_core.session.botName = botName;
    m_core.session.worldName = worldName;
    int32_t citizen = TextToInt32(citizenText);
    int32_t avatarType = TextToInt32(avatarTypeText);

    int32_t reason = m_core.sdk.SdkLoginEnter(
        citizen, privilegePassword, botName, kApplicationName, worldName, m_core.session.startX,
        m_core.session.startY, m_core.session.startZ, m_core.session.startYaw, avatarType);
    if (reason != kReasonSuccess) {
        ReasonText(reason, m_core.session);
        m_core.ui.ErrorBox(kLoginErrorPrefix + botName + kLoginErrorNameEnd + kBoxLineBreak +
                           m_core.session.lastReason);
        return false;
    }
    m_core.sdk.SdkPostLogin();
    m_core.inWorld = true;
    m_pumpStopped = false;
    return true;
}

void Bot::LeaveWorld() {
    if (!m_core.inWorld)
        return;
    m_core.inWorld = false;
    if (m_pumpDriver)
        m_pumpDriver->StopPump();
    m_core.sdk.SdkDestroy();
    m_core.sdk.SdkTerm();
}

void Bot::StartPump() {
    if (m_pumpDriver)
        m_pumpDriver->StartPump();
}

void Bot::PumpTurn() {
    if (m_inTurn || m_pumpStopped)
        return;
    FlagScope turn(m_inTurn);
    m_core.sdk.SdkWait(kPumpWaitMilliseconds);
    if (m_pumpStopped)
        return;
    // Before the whispers of the turn: no vote counts once the closing time has come.
    m_control.CheckClosingTime();
    ServeWhispers();
}

void Bot::WorldDisconnected() {
    // Before the box: its nested event loop keeps the driver calling, and the world is gone.
    m_pumpStopped = true;
    const int32_t reason = m_core.sdk.DisconnectReason();
    ReasonText(reason, m_core.session);
    if (m_onDisconnect) {
        m_core.inWorld = false;
        if (m_pumpDriver)
            m_pumpDriver->StopPump();
        return m_onDisconnect(reason);
    }
    m_core.ui.ErrorBox(m_core.session.botName + kDisconnectedFromWorld + m_core.session.worldName +
                       kDisconnectReasonIntro + kBoxLineBreak + m_core.session.lastReason);
    m_core.ui.EndNow(kEndExitCode);
}

void Bot::ShutDown() {
    m_core.sdk.SdkDestroy();
    m_core.sdk.SdkTerm();
    m_core.ui.EndNow(kEndExitCode);
}

}  // namespace tally
