#include "bot/poll_control.h"

#include <exception>
#include <utility>

#include "bot/bot.h"
#include "bot/bot_session.h"
#include "common/failure.h"
#include "common/numbers.h"
#include "common/text.h"
#include "poll/poll_settings.h"
#include "poll/voting_file_open.h"

namespace tally {
namespace {

constexpr int16_t kFrozenOff = 0;
constexpr char kOwnerSeparator = ',';

// The final results to everyone: the same lines the results whisper gives, after the intro.
void AnnounceFinalResults(Bot& bot) {
    if (BotLog* log = bot.Log())
        log->PollClosed();
    if (!bot.InWorld())
        return;
    Sdk& sdk = bot.sdk();
    const PollState& poll = bot.Poll();
    sdk.SdkSay(std::string(kFinalResultsIntro));
    const float total = VoteTotal(poll);
    for (int i = 1; i <= poll.ChoiceCount(); ++i)
        sdk.SdkSay(ResultLine(poll, i, total));
    sdk.SdkSay(TotalLine(total));
}

// The rest of the whisper after prefix when it starts with it (ASCII letters of any case), as
// typed.
std::optional<std::string_view> AfterPrefix(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size() || AsciiLower(text.substr(0, prefix.size())) != prefix)
        return std::nullopt;
    return text.substr(prefix.size());
}

std::string StatusReply(const PollState& poll) {
    const std::string_view state = poll.Settings.Closed       ? kStatusClosed
                                   : poll.Frozen == kFrozenOn ? kStatusPaused
                                                              : kStatusOpen;
    return std::string(kStatusVotesPrefix) +
           DecimalText(static_cast<long long>(CountedVotes(poll))) + std::string(state);
}

// One owner command on the poll; returns the reply. A failed save throws.
std::string RunOwnerCommand(Bot& bot, std::string_view lower, std::string_view typed) {
    PollState& poll = bot.Poll();
    if (lower == kOwnerStatus)
        return StatusReply(poll);
    if (lower == kOwnerFreeze) {
        SetVotingFrozen(bot, true);
        return std::string(kFrozenOwnerReply);
    }
    if (lower == kOwnerResume) {
        SetVotingFrozen(bot, false);
        return std::string(kResumedOwnerReply);
    }
    if (lower == kOwnerClose) {
        CloseVoting(bot);
        return std::string(kClosedOwnerReply);
    }
    if (lower == kOwnerReopen) {
        ReopenVoting(bot);
        return std::string(kReopenedOwnerReply);
    }
    if (auto question = AfterPrefix(typed, kOwnerQuestionPrefix)) {
        if (question->empty())
            return std::string(kTextMissingReply);
        SaveChoices(bot.Ini(), poll, std::string(*question), poll.Choices);
        bot.ChoicesChanged();
        return std::string(kQuestionSetPrefix) + std::string(*question);
    }
    if (auto wording = AfterPrefix(typed, kOwnerAddPrefix)) {
        if (wording->empty())
            return std::string(kTextMissingReply);
        std::vector<std::string> choices = poll.Choices;
        choices.push_back(NumberedChoice(poll.ChoiceCount() + 1, *wording));
        const std::string added = choices.back();
        SaveChoices(bot.Ini(), poll, poll.Question, std::move(choices));
        bot.ChoicesChanged();
        return std::string(kAddedPrefix) + added;
    }
    if (auto numberText = AfterPrefix(typed, kOwnerRemovePrefix)) {
        int32_t number = 0;
        try {
            number = TextToInt32(*numberText);
        } catch (const RuntimeError&) {
            number = 0;
        }
        if (number < 1 || number > poll.ChoiceCount())
            return std::string(kNoSuchChoicePrefix) + std::string(*numberText) +
                   std::string(kNoSuchChoiceSuffix);
        SaveChoices(bot.Ini(), poll, poll.Question, ChoicesWithout(poll, number));
        bot.ChoicesChanged();
        return std::string(kRemovedPrefix) + DecimalText(number) + std::string(kRemovedSuffix);
    }
    return {};
}

bool IsOwnerCommand(std::string_view lower) {
    for (std::string_view whole :
         {kOwnerStatus, kOwnerFreeze, kOwnerResume, kOwnerClose, kOwnerReopen})
        if (lower == whole)
            return true;
    for (std::string_view prefix : {kOwnerQuestionPrefix, kOwnerAddPrefix, kOwnerRemovePrefix})
        if (lower.starts_with(prefix))
            return true;
    return false;
}

}  // namespace

std::vector<int32_t> OwnersFrom(std::string_view text, int32_t botCitizen) {
    std::vector<int32_t> owners;
    while (!text.empty()) {
        const size_t comma = text.find(kOwnerSeparator);
        const std::string_view entry = text.substr(0, comma);
        text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
        try {
            const int32_t citizen = TextToInt32(entry);
            if (citizen > 0)
                owners.push_back(citizen);
        } catch (const RuntimeError&) {
            // Not a citizen number: nobody is made an owner by it.
        }
    }
    if (owners.empty())
        owners.push_back(botCitizen);
    return owners;
}

void SetVotingFrozen(Bot& bot, bool frozen) {
    bot.Poll().Frozen = frozen ? kFrozenOn : kFrozenOff;
    bot.RefreshDisplay();
}

void CloseVoting(Bot& bot) {
    PollState& poll = bot.Poll();
    if (poll.Settings.Closed)
        return;
    ClosePoll(bot.Ini(), poll);
    bot.RefreshDisplay();
    AnnounceFinalResults(bot);
}

void ReopenVoting(Bot& bot) {
    ReopenPoll(bot.Ini(), bot.Poll());
    bot.RefreshDisplay();
}

void CheckClosingTime(Bot& bot) {
    PollState& poll = bot.Poll();
    if (!ClosingDue(poll, bot.WallNow()))
        return;
    try {
        ClosePoll(bot.Ini(), poll);
    } catch (const std::exception& error) {  // a RuntimeError's what() is its description
        // Closed all the same: no vote may count after the closing time, and the time in the
        // file closes the poll again at the next Start.
        poll.Settings.Closed = true;
        bot.ui().Notify({std::string(kCloseNotWrittenPrefix) + poll.ResultsFile + ":" +
                             kBoxLineBreak + error.what(),
                         BoxIcon::Critical, kErrorTitle});
    }
    bot.RefreshDisplay();
    AnnounceFinalResults(bot);
}

std::string SwitchPoll(Bot& bot, const std::string& path) {
    TouchForAppend(path);
    PollState next;
    next.ResultsFile = path;
    std::string notice = LoadPoll(bot.Ini(), next, path);
    // The operator's switch of the freeze stays as the menu shows it.
    next.Frozen = bot.Poll().Frozen;
    bot.Poll() = std::move(next);
    bot.ChoicesChanged();
    CheckClosingTime(bot);
    return notice;
}

bool HandleOwnerCommand(Bot& bot, const Whisper& whisper, VoteBatch& batch) {
    const std::string lower = AsciiLower(whisper.text);
    if (!IsOwnerCommand(lower) || !bot.IsOwner(whisper.citizen))
        return false;
    CommitVotes(bot, batch);
    std::string reply;
    try {
        reply = RunOwnerCommand(bot, lower, whisper.text);
    } catch (const std::exception& error) {  // a RuntimeError's what() is its description
        reply = std::string(kNotSavedPrefix) + error.what();
    }
    bot.sdk().SdkWhisper(whisper.session, reply);
    return true;
}

}  // namespace tally
