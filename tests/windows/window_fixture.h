#pragma once
// What the windows' tests share: a program folder of their own, the message-box recorder, the
// SDK double with a fresh bot and its pump, and fakes for the file dialog and the secret store.

#include <gtest/gtest.h>
#include <QApplication>
#include <QCursor>
#include <cstdio>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bot/bot.h"
#include "bot/bot_parts.h"
#include "common/files.h"
#include "poll/poll_state.h"
#include "pump/timer_pump.h"
#include "qtsupport/secret_store.h"
#include "tests/support/temp_folder.h"
#include "tests/support/ui_recorder.h"
#include "windows/file_dialog.h"
#include "world/sdk_double.h"

namespace tally::testing {

class FakeFileDialog : public FileDialogUi {
  public:
    std::optional<std::string> ShowOpen(const OpenFileRequest& request) override {
        requests.push_back(request);
        if (answers.empty()) {
            return std::nullopt;
        }
        std::optional<std::string> answer = answers.front();
        answers.pop_front();
        return answer;
    }
    std::optional<std::string> ShowSave(const SaveFileRequest& request) override {
        saveRequests.push_back(request);
        if (saveAnswers.empty()) {
            return std::nullopt;
        }
        std::optional<std::string> answer = saveAnswers.front();
        saveAnswers.pop_front();
        return answer;
    }
    std::deque<std::optional<std::string>> answers;  // nothing: Cancel
    std::vector<OpenFileRequest> requests;
    std::deque<std::optional<std::string>> saveAnswers;  // nothing: Cancel
    std::vector<SaveFileRequest> saveRequests;
};

class FakeSecretStore : public SecretStore {
  public:
    bool Write(const std::string& key, const std::string& secret) override {
        if (!available) {
            return false;
        }
        secrets[key] = secret;
        return true;
    }
    std::optional<std::string> Read(const std::string& key) override {
        auto it = secrets.find(key);
        if (!available || it == secrets.end()) {
            return std::nullopt;
        }
        return it->second;
    }
    bool Remove(const std::string& key) override {
        if (!available) {
            return false;
        }
        secrets.erase(key);
        return true;
    }
    bool available = true;
    std::map<std::string, std::string> secrets;
};

// The SDK double, also noting the pointer shape while the login call blocks.
class SpySdk : public SdkDouble {
  public:
    int32_t SdkLoginEnter(int32_t citizen, const std::string& privilegePassword,
                          const std::string& botName, const std::string& application,
                          const std::string& world, int32_t x, int32_t y, int32_t z, int32_t yaw,
                          int32_t avatarType) override {
        const QCursor* cursor = QApplication::overrideCursor();
        cursorDuringLogin = cursor ? std::optional<Qt::CursorShape>(cursor->shape()) : std::nullopt;
        return SdkDouble::SdkLoginEnter(citizen, privilegePassword, botName, application, world, x,
                                        y, z, yaw, avatarType);
    }
    std::optional<Qt::CursorShape> cursorDuringLogin;
};

class WindowTest : public ::testing::Test {
  protected:
    void TearDown() override {
        while (QApplication::overrideCursor() != nullptr) {
            QApplication::restoreOverrideCursor();
        }
    }

    // For a death test of "end the program at once": as the program ends, the child writes
    // "ended <code>: calls <names of the SDK calls made> boxes <number of boxes shown>" on
    // standard error, for the parent to match.
    void ReportTheEnd() {
        ui.onEnd = [this](int exitCode) {
            std::string names;
            for (const SdkCall& call : sdk.Calls())
                names += (names.empty() ? "" : ",") + call.name;
            std::fprintf(stderr, "ended %d: calls %s boxes %zu\n", exitCode, names.c_str(),
                         ui.boxes.size());
        };
    }

    std::string Dir() const { return m_scratch.Dir(); }
    std::string PathIn(const std::string& name) const { return m_scratch.Path(name); }
    PollState& Poll() { return BotParts::Poll(bot); }

  private:
    ScratchFolder m_scratch;

  protected:
    ProgramFolder folder{m_scratch.Dir()};
    UiRecorder ui;
    SpySdk sdk;
    Bot bot{sdk, ui};
    TimerPump pump{bot};
    FakeFileDialog dialog;
    FakeSecretStore secrets;
};

using tally::Lines;
using tally::ReadRaw;
using tally::WriteRaw;

}  // namespace tally::testing
