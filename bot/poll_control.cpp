#include "bot/poll_control.h"

#include <exception>
#include <utility>

#include "bot/bot.h"
#include "bot/bot_session.h"
#include "common/failure.h"
#include "common/files.h"
#include "common/numbers.h"
#include "common/text.h"
#include "poll/poll_settings.h"
#include "poll/voting_file_open.h"

namespace tally {
namespace {

constexpr char kOwnerSeparator = ',';

// The final results to everyone: the same lines the results whisper gives, after the intro.
// Out of the world they wait (Announced=0 in the file) for the next login. Once said, the file
// says so; when that cannot be written they are said again at the next login, and the operator
// is told.
void AnnounceFinalResults(Bot& bot) {
    if (!bot.InWorld())
        return;
    Sdk& sdk = bot.sdk();
    sdk.SdkSay(std::string(kFinalResultsIntro));
    for (const std::string& line : ResultLines(bot.Poll()))
        sdk.SdkSay(line);
    try {
        MarkAnnounced(bot.Ini(), bot.Poll());
    } catch (const std::exception& error) {  // a RuntimeError's what() is its description
        bot.ui().Notify({std::string(kAnnouncedNotWrittenPrefix) + bot.Poll().ResultsFile + ":" +
                             kBoxLineBreak + error.what(),
                         BoxIcon::Critical, kErrorTitle});
    }
}

void ClosedNow(Bot& bot) {
    if (BotLog* log = bot.Log())
        log->PollClosed();
    bot.RefreshDisplay();
    AnnounceFinalResults(bot);
}

// True when text begins with lowerPrefix, ASCII letters of either case.
bool HasCommandPrefix(std::string_view text, std::string_view lowerPrefix) {
    if (text.size() < lowerPrefix.size())
        return false;
    for (size_t i = 0; i < lowerPrefix.size(); ++i)
        if (AsciiLower(text[i]) != lowerPrefix[i])
            return false;
    return true;
}

// The owners' commands. Each gets what follows its whisper (empty for a whole-whisper command)
// and returns the reply; a failed save throws.
using OwnerAction = std::string (*)(Bot& bot, std::string_view rest);

struct OwnerCommand {
    std::string_view whisper;
    bool takesRest;  // whisper is a prefix, followed by a text or a number as typed
    OwnerAction run;
};

std::string Status(Bot& bot, std::string_view) {
    const PollState& poll = bot.Poll();
    const std::string_view state = poll.Settings.Closed       ? kStatusClosed
                                   : poll.Frozen == kFrozenOn ? kStatusPaused
                                                              : kStatusOpen;
    return std::string(kStatusVotesPrefix) +
           DecimalText(static_cast<long long>(CountedVotes(poll))) + std::string(state);
}

std::string Freeze(Bot& bot, std::string_view) {
    SetVotingFrozen(bot, true);
    return std::string(kFrozenOwnerReply);
}

std::string Resume(Bot& bot, std::string_view) {
    SetVotingFrozen(bot, false);
    return std::string(kResumedOwnerReply);
}

std::string Close(Bot& bot, std::string_view) {
    CloseVoting(bot);
    return std::string(kClosedOwnerReply);
}

std::string Reopen(Bot& bot, std::string_view) {
    ReopenVoting(bot);
    return std::string(kReopenedOwnerReply);
}

std::string SetQuestion(Bot& bot, std::string_view question) {
    if (question.empty())
        return std::string(kTextMissingReply);
    PollState& poll = bot.Poll();
    SaveChoices(bot.Ini(), poll, std::string(question), poll.Choices);
    bot.ChoicesChanged();
    return std::string(kQuestionSetPrefix) + std::string(question);
}

std::string AddChoice(Bot& bot, std::string_view wording) {
    if (wording.empty())
        return std::string(kTextMissingReply);
    PollState& poll = bot.Poll();
    std::vector<std::string> choices = poll.Choices;
    choices.push_back(NumberedChoice(poll.ChoiceCount() + 1, wording));
    const std::string added = choices.back();
    SaveChoices(bot.Ini(), poll, poll.Question, std::move(choices));
    bot.ChoicesChanged();
    return std::string(kAddedPrefix) + added;
}

std::string RemoveChoice(Bot& bot, std::string_view numberText) {
    PollState& poll = bot.Poll();
    int32_t number = 0;
    try {
        number = TextToInt32(numberText);
    } catch (const RuntimeError&) {
        number = 0;
    }
    if (number < 1 || number > poll.ChoiceCount())
        return std::string(kNoSuchChoicePrefix) + std::string(numberText) +
               std::string(kNoSuchChoiceSuffix);
    SaveChoices(bot.Ini(), poll, poll.Question, ChoicesWithout(poll, number));
    bot.ChoicesChanged();
    return std::string(kRemovedPrefix) + DecimalText(number) + std::string(kRemovedSuffix);
}

constexpr OwnerCommand kOwnerCommands[] = {
    {kOwnerStatus, false, Status},      {kOwnerFreeze, false, Freeze},
    {kOwnerResume, false, Resume},      {kOwnerClose, false, Close},
    {kOwnerReopen, false, Reopen},      {kOwnerQuestionPrefix, true, SetQuestion},
    {kOwnerAddPrefix, true, AddChoice}, {kOwnerRemovePrefix, true, RemoveChoice},
};

const OwnerCommand* FindOwnerCommand(std::string_view text) {
    for (const OwnerCommand& command : kOwnerCommands)
        if (HasCommandPrefix(text, command.whisper) &&
            (command.takesRest || text.size() == command.whisper.size()))
            return &command;
    return nullptr;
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
    PollState& poll = bot.Poll();
    PollSettings settings = poll.Settings;
    settings.Frozen = frozen;
    SavePollSettings(bot.Ini(), poll, settings);
    poll.Frozen = frozen ? kPollFrozen : kPollNotFrozen;
    bot.RefreshDisplay();
}

void CloseVoting(Bot& bot) {
    PollState& poll = bot.Poll();
    if (poll.Settings.Closed)
        return;
    ClosePoll(bot.Ini(), poll);
    ClosedNow(bot);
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
    ClosedNow(bot);
}

void AnnounceIfPending(Bot& bot) {
    const PollState& poll = bot.Poll();
    if (poll.Settings.Closed && poll.Settings.Unannounced)
        AnnounceFinalResults(bot);
}

std::string ReloadPoll(Bot& bot, const std::string& path) {
    PollState next;
    next.ResultsFile = path;
    // The freeze comes with the file, which keeps it.
    std::string notice = LoadPoll(bot.Ini(), next, path);
    // A thanked vote is never lost: the same file read again gets back what an editor's save
    // over it took away.
    if (SameFile(path, bot.Poll().ResultsFile)) {
        if (const int64_t written = WriteBackMissingVotes(bot.Ini(), next, bot.Poll());
            written > 0) {
            const std::string said =
                DecimalText(written) +
                std::string(written == 1 ? kOneVoteWrittenBack : kVotesWrittenBack);
            notice = notice.empty() ? said : notice + std::string(kBoxLineBreak) + said;
        }
    }
    bot.Poll() = std::move(next);
    return notice;
}

std::string SwitchPoll(Bot& bot, const std::string& path) {
    TouchForAppend(path);
    std::string notice = ReloadPoll(bot, path);
    bot.ChoicesChanged();
    CheckClosingTime(bot);
    return notice;
}

bool HandleOwnerCommand(Bot& bot, const Whisper& whisper, VoteBatch& batch) {
    const OwnerCommand* command = FindOwnerCommand(whisper.text);
    if (command == nullptr || !bot.IsOwner(whisper.citizen))
        return false;
    CommitVotes(bot, batch);
    const std::string_view rest = std::string_view(whisper.text)
                                      .substr(command->takesRest ? command->whisper.size() : 0,
                                              command->takesRest ? std::string_view::npos : 0);
    std::string reply;
    try {
        reply = command->run(bot, rest);
    } catch (const std::exception& error) {  // a RuntimeError's what() is its description
        reply = std::string(kNotSavedPrefix) + error.what();
    }
    bot.sdk().SdkWhisper(whisper.session, reply);
    if (BotLog* log = bot.Log())
        log->OwnerCommand(whisper.citizen.value_or(0), whisper.speaker, whisper.text, reply);
    return true;
}

}  // namespace tally
