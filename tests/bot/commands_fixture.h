#pragma once
// The whisper commands' fixture: a poll of three choices, with Ann and Bob (citizens) and a
// tourist in view of a bot over the SDK test double.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "bot/bot.h"
#include "bot/bot_parts.h"
#include "bot/whisper_commands.h"
#include "common/files.h"
#include "tests/support/temp_folder.h"
#include "tests/support/ui_recorder.h"
#include "world/sdk_double.h"

namespace tally::testing_commands {

constexpr int32_t kAnnSession = 5;
constexpr int32_t kAnnCitizen = 812;
constexpr int32_t kBobSession = 6;
constexpr int32_t kBobCitizen = 337;
constexpr int32_t kTouristSession = 7;
constexpr const char* kTourist = "\"Guest";

const std::vector<std::string> kListing = {
    "The current question is:  Which colour?",
    "The available answers are:",
    "1: Red",
    "2: Blue",
    "3: Green",
    "To vote, whisper to me 'vote #', where '#' is the number of the choice you support."};
const std::string kThanksText =
    "Thank you.  Your vote has been recorded.  Say 'results' to find out the current results of "
    "this poll.";
const std::string kBadChoiceText = "Please choose a choice from the list provided.";
const std::string kNotSetUpText =
    "The owner of this bot hasn't set up my poll yet.  Please try again later.";
const std::string kFrozenText =
    "The owner of this bot has frozen the current poll.  Voting is now paused.";
const std::string kTouristText = "Sorry, tourists aren't allowed to vote.";
const std::string kNotVotedText = "You must vote before viewing the results.";

// A poll of three choices, Ann and Bob (citizens) and a tourist in view.
class CommandsTest : public testing::Test {
  protected:
    CommandsTest() {
        poll.resultsFile = folder.Path("results.txt");
        poll.question = "Which colour?";
        poll.choices = {"", "1: Red", "2: Blue", "3: Green"};
        poll.tally = {0, 0, 0, 0};
        Arrive("Ann", kAnnSession, kAnnCitizen);
        Arrive("Bob", kBobSession, kBobCitizen);
        Arrive(kTourist, kTouristSession, 0);
        sdk.SetCitizen("Ann", kAnnCitizen);
        sdk.SetCitizen("Bob", kBobCitizen);
        bot.SetRedraw([this] {
            ++redraws;
            whispersAtRedraw = sdk.Whispers().size();
        });
        // A visitor at a human pace: a second passes between two whispers.
        bot.SetClock([this] { return now; });
    }

    // The bot's router puts the avatar in its roster.
    void Arrive(const std::string& name, int32_t session, int32_t citizen) {
        sdk.QueueAvatar(SdkEventKind::AvatarAdded, name, session, citizen);
        sdk.SdkWait(0);
    }

    // One chat event and the turn of the pump that serves it; the replies it whispered, in order.
    std::vector<std::string> Chat(const std::string& speaker, int32_t session,
                                  const std::string& text, int32_t type = kChatWhisper) {
        now += std::chrono::seconds(1);
        SdkEventData chat;
        chat.avatarName = speaker;
        chat.chatType = type;
        chat.chatMessage = text;
        chat.chatSession = session;
        sdk.QueueEvent(SdkEventKind::ChatReceived, chat);
        sdk.ClearCalls();
        bot.PumpTurn();
        for (const SdkCall& call : sdk.Calls()) {
            if (call.name == "SdkWhisper") {
                EXPECT_EQ(call.args[0], std::to_string(session));
            }
        }
        return sdk.Whispers();
    }
    std::vector<std::string> AnnSays(const std::string& text) {
        return Chat("Ann", kAnnSession, text);
    }

    std::string FileText() const { return ReadWholeFile(poll.resultsFile); }

    ScratchFolder folder;
    UiRecorder ui;
    SdkDouble sdk;
    Bot bot{sdk, ui};
    PollState& poll = BotParts::Poll(bot);
    Roster& roster = BotParts::Avatars(bot);
    int redraws = 0;
    size_t whispersAtRedraw = 0;
    PumpClock::time_point now{};
};

}  // namespace tally::testing_commands
