#pragma once
// What the windows' tests share: a program folder of their own, the message-box recorder, the
// SDK double, and fakes for the file dialog and the secret store. Every module-level record
// starts fresh.

#include <gtest/gtest.h>
#include <QApplication>
#include <QCursor>
#include <QTemporaryDir>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/files.h"
#include "common/ui_recorder.h"
#include "poll/poll_state.h"
#include "windows/file_dialog.h"
#include "windows/secret_store.h"
#include "world/session_state.h"
#include "world/roster.h"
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
    std::deque<std::optional<std::string>> answers;  // nothing: Cancel
    std::vector<OpenFileRequest> requests;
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
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        SetProgramDirForTesting(Dir());
        Poll() = PollState{};
        Aw() = SessionState{};
        Avatars().Clear();
    }
    void TearDown() override {
        SetProgramDirForTesting(std::string());
        while (QApplication::overrideCursor() != nullptr) {
            QApplication::restoreOverrideCursor();
        }
    }

    std::string Dir() const { return m_dir.path().toStdString(); }
    std::string PathIn(const std::string& name) const { return Dir() + "/" + name; }

    UiRecorder ui;
    SpySdk sdk;
    FakeFileDialog dialog;
    FakeSecretStore secrets;

  private:
    QTemporaryDir m_dir;
};

// Writes a file as given (CR LF line ends are the caller's).
void WriteFile(const std::string& path, const std::string& text);
std::string ReadFile(const std::string& path);
// The lines of an INI text written with CR LF ends, one string per line.
std::vector<std::string> Lines(const std::string& text);

}  // namespace tally::testing
