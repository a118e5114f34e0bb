#include "bot/start_sequence.h"

#include <exception>

#include "bot/bot.h"
#include "bot/bot_session.h"
#include "bot/poll_control.h"
#include "common/guard.h"
#include "common/numbers.h"
#include "poll/poll_state.h"
#include "poll/voting_file_open.h"

namespace tally {
namespace {

class BusyScope {
  public:
    explicit BusyScope(StartFrontEnd& frontEnd) : m_frontEnd(frontEnd) { m_frontEnd.BeginBusy(); }
    ~BusyScope() { m_frontEnd.EndBusy(); }
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

  private:
    StartFrontEnd& m_frontEnd;
};

StartOutcome RunSteps(Bot& bot, const LoginSettings& settings, StartFrontEnd& frontEnd) {
    PollState& poll = bot.Poll();
    ResetPoll(poll);
    TouchForAppend(settings.votingFile);
    poll.ResultsFile = settings.votingFile;

    // Any failure of the parse, not only a refusal, stops here: the bot never logs in at a
    // position the operator did not type.
    ParseLocation(settings.location, bot.Session());
    if (bot.Session().LocationError != kLocationValid) {
        bot.ui().ErrorBox(kIncorrectLocationText);
        return StartOutcome::TryAgain;
    }

    // An earlier Start that logged in and then failed: leave, so that logging in again does
    // not put the bot in the world twice.
    if (bot.InWorld()) {
        bot.LeaveWorld();
        frontEnd.DiscardEarlierStart();
    }
    bool inWorld = false;
    {
        BusyScope busy(frontEnd);
        inWorld = bot.Login(settings.citizen, settings.password, settings.botName, settings.world,
                            settings.avatar);
    }
    if (!inWorld)
        return StartOutcome::TryAgain;

    // From here a failure undoes the login: the bot leaves the world again and the half-built
    // poll window goes away, so the login window is all that is left, ready for another Start.
    std::string notice;
    try {
        bot.SetOwners(OwnersFrom(settings.owners, TextToInt32(settings.citizen)));
        frontEnd.ShowPoll();
        frontEnd.SaveSettings();
        try {
            notice = LoadPoll(bot.Ini(), poll, poll.ResultsFile);
        } catch (const RuntimeError& failure) {
            const std::string text =
                UnreadableVotingFileText(poll.ResultsFile, failure.description());
            bot.LeaveWorld();
            frontEnd.DiscardEarlierStart();
            ResetPoll(poll);  // nothing half-read stays behind
            bot.ui().ErrorBox(text);
            return StartOutcome::TryAgain;
        }
        frontEnd.BuildRows(poll.ChoiceCount());
        bot.RefreshDisplay();
    } catch (...) {
        bot.LeaveWorld();
        frontEnd.DiscardEarlierStart();
        throw;
    }
    bot.StartPump();
    if (!notice.empty())
        bot.ui().Notify({notice, BoxIcon::Information, kProgramTitle});
    CheckClosingTime(bot);
    AnnounceIfPending(bot);
    return StartOutcome::Started;
}

StartOutcome Report(Ui& ui, int number, const std::string& description) {
    if (const char* text = StartFailureText(static_cast<Failure::Number>(number))) {
        ui.ErrorBox(text);
        return StartOutcome::TryAgain;
    }
    ui.MsgBox(PleaseEmailText(description));
    return StartOutcome::Failed;
}

}  // namespace

std::string UnreadableVotingFileText(const std::string& path, const std::string& description) {
    return std::string(kUnreadableVotingFilePrefix) + kBoxLineBreak + path + kBoxLineBreak +
           description + kBoxLineBreak + kUnreadableVotingFileAdvice;
}

const char* StartFailureText(Failure::Number failure) {
    switch (failure) {
        case Failure::FileNotFound:
        case Failure::PathFileAccess:
        case Failure::InvalidPath:
            return kInvalidFilenameText;
        case Failure::TypeMismatch:
            return kInvalidAvatarText;
        default:
            return nullptr;
    }
}

StartOutcome RunStartSequence(Bot& bot, const LoginSettings& settings, StartFrontEnd& frontEnd) {
    try {
        return RunSteps(bot, settings, frontEnd);
    } catch (const RuntimeError& failure) {
        return Report(bot.ui(), failure.number(), failure.description());
    } catch (const std::exception& failure) {
        return Report(bot.ui(), 0, failure.what());
    }
}

}  // namespace tally
