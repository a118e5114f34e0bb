#pragma once
// Routes the SDK's five events to their handlers: the avatar events to the roster, the chat
// to the whisper commands, the disconnect to the bot session. All of them work on the
// module-level poll, the global roster and the aw state.

#include "world/sdk.h"

namespace tally {

class BotEvents : public SdkEvents {
  public:
    // The SDK whose properties the handlers read; events before a Bind are dropped.
    void Bind(Sdk& aw) { m_aw = &aw; }

    void AvatarAdded() override;
    void AvatarChanged() override;
    void AvatarDeleted() override;
    void ChatReceived() override;
    void WorldDisconnected() override;

  private:
    Sdk* m_aw = nullptr;
};

// Makes the SDK deliver its events to the program's one router, bound to this SDK. Call once
// before the pump is switched on; a later call rebinds the router to the SDK given then.
void AttachBot(Sdk& aw);

}  // namespace tally
