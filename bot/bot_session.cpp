#include "bot/bot_session.h"

#include "bot/bot.h"
#include "bot/poll_control.h"
#include "common/numbers.h"

namespace tally {
namespace {

class TurnGuard {
  public:
    explicit TurnGuard(bool& inTurn) : m_inTurn(inTurn) { m_inTurn = true; }
    ~TurnGuard() { m_inTurn = false; }
    TurnGuard(const TurnGuard&) = delete;
    TurnGuard& operator=(const TurnGuard&) = delete;

  private:
    bool& m_inTurn;
};

}  // namespace

bool Bot::Login(std::string_view citizenText, const std::string& privilegePassword,
                const std::string& botName, const std::string& worldName,
                std::string_view avatarTypeText) {
    m_sdk.SdkInit(kSdkBuild);
    // Whoever was in view before is no longer known to be: a new stay sees the world afresh.
    m_roster.Clear();
    m_commands = CommandQueue();
    m_lookups.clear();
    m_session.BotName = botName;
    m_session.WorldName = worldName;
    int32_t citizen = TextToInt32(citizenText);
    int32_t avatarType = TextToInt32(avatarTypeText);

    int32_t reason = m_sdk.SdkLoginEnter(citizen, privilegePassword, botName, kApplicationName,
                                         worldName, m_session.StartX, m_session.StartY,
                                         m_session.StartZ, m_session.StartYaw, avatarType);
    if (reason != 0) {
        ReasonText(reason, m_session);
        m_ui.ErrorBox(kLoginErrorPrefix + botName + kLoginErrorNameEnd + kBoxLineBreak +
                      m_session.LastReason);
        return false;
    }
    m_sdk.SdkPostLogin();
    m_inWorld = true;
    m_pumpStopped = false;
    return true;
}

void Bot::LeaveWorld() {
    if (!m_inWorld)
        return;
    m_inWorld = false;
    if (m_pumpDriver)
        m_pumpDriver->StopPump();
    m_sdk.SdkDestroy();
    m_sdk.SdkTerm();
}

void Bot::StartPump() {
    if (m_pumpDriver)
        m_pumpDriver->StartPump();
}

void Bot::PumpTurn() {
    if (m_inTurn || m_pumpStopped)
        return;
    TurnGuard guard(m_inTurn);
    m_sdk.SdkWait(kPumpWaitMilliseconds);
    if (m_pumpStopped)
        return;
    // Before the whispers of the turn: no vote counts once the closing time has come.
    CheckClosingTime(*this);
    ServeWhispers();
}

void Bot::WorldDisconnected() {
    // Before the box: its nested event loop keeps the driver calling, and the world is gone.
    m_pumpStopped = true;
    const int32_t reason = m_sdk.DisconnectReason();
    ReasonText(reason, m_session);
    if (m_onDisconnect) {
        m_inWorld = false;
        if (m_pumpDriver)
            m_pumpDriver->StopPump();
        return m_onDisconnect(reason);
    }
    m_ui.ErrorBox(m_session.BotName + kDisconnectedFromWorld + m_session.WorldName +
                  kDisconnectReasonIntro + kBoxLineBreak + m_session.LastReason);
    m_ui.EndNow(kEndExitCode);
}

void Bot::ShutDown() {
    m_sdk.SdkDestroy();
    m_sdk.SdkTerm();
    m_ui.EndNow(kEndExitCode);
}

}  // namespace tally
