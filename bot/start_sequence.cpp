#include "bot/start_sequence.h"

#include <exception>
#include <optional>

#include "bot/bot.h"
#include "bot/bot_session.h"
#include "common/guard.h"
#include "common/result.h"

namespace tally {
namespace {

class BusyPointerScope {
  public:
    explicit BusyPointerScope(StartFrontEnd& frontEnd) : m_frontEnd(frontEnd) {
        m_frontEnd.BeginBusy();
    }
    ~BusyPointerScope() { m_frontEnd.EndBusy(); }
    BusyPointerScope(const BusyPointerScope&) = delete;
    BusyPointerScope& operator=(const BusyPointerScope&) = delete;

  private:
    StartFrontEnd& m_frontEnd;
};

StartOutcome RunSteps(Bot& bot, const LoginSettings& settings, StartFrontEnd& frontEnd) {
    // The file is checked (and created when missing) before the login, so that a path the
    // operator must correct never costs a login; it is loaded once the bot is in.
    bot.PreparePoll(settings.votingFile);

    // Any failure of the parse, not only a refusal, stops here: the bot never logs in at a
    // position the operator did not type.
    if (!bot.SetStartPosition(settings.location)) {
        bot.OperatorUi().ErrorBox(kIncorrectLocationText);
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
        BusyPointerScope busy(frontEnd);
        inWorld = bot.Login(settings.citizen, settings.password, settings.botName, settings.world,
                            settings.avatar);
    }
    if (!inWorld)
        return StartOutcome::TryAgain;

    // From here a failure undoes the login: the bot leaves the world again and the half-built
    // poll window goes away, so the login window is all that is left, ready for another Start.
    Notice notice;
    try {
        frontEnd.ShowPoll();
        frontEnd.SaveSettings();
        try {
            // Nothing half-read stays behind: a failed open leaves the record empty.
            notice = bot.LoadPreparedPoll(settings);
        } catch (const RuntimeError& failure) {
            const std::string text =
                UnreadableVotingFileText(settings.votingFile, failure.Description());
            bot.LeaveWorld();
            frontEnd.DiscardEarlierStart();
            bot.OperatorUi().ErrorBox(text);
            return StartOutcome::TryAgain;
        }
        frontEnd.BuildRows(bot.Poll().ChoiceCount());
        bot.RefreshDisplay();
    } catch (...) {
        bot.LeaveWorld();
        frontEnd.DiscardEarlierStart();
        throw;
    }
    bot.StartPump();
    if (notice)
        bot.OperatorUi().Notify({notice.Text(), BoxIcon::Information, kProgramTitle});
    bot.CheckClosingTime();
    bot.AnnounceIfPending();
    return StartOutcome::Started;
}

// failure: empty for a failure that is not a RuntimeError.
StartOutcome Report(Ui& ui, std::optional<Failure> failure, const std::string& description) {
    if (const char* text = failure ? StartFailureText(*failure) : nullptr) {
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

const char* StartFailureText(Failure failure) {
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
        return Report(bot.OperatorUi(), failure.Number(), failure.Description());
    } catch (const std::exception& failure) {
        return Report(bot.OperatorUi(), std::nullopt, failure.what());
    }
}

}  // namespace tally
