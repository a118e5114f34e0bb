#include "bot/owner_commands.h"

#include <exception>
#include <optional>
#include <utility>
#include <vector>

#include "common/failure.h"
#include "common/numbers.h"
#include "common/text.h"
#include "poll/poll_settings.h"

namespace tally {
namespace {

// True when text begins with lowerPrefix, ASCII letters of either case.
bool HasCommandPrefix(std::string_view text, std::string_view lowerPrefix) {
    if (text.size() < lowerPrefix.size())
        return false;
    for (size_t i = 0; i < lowerPrefix.size(); ++i)
        if (AsciiLower(text[i]) != lowerPrefix[i])
            return false;
    return true;
}

}  // namespace

const OwnerCommands::Command OwnerCommands::kCommands[] = {
    {kOwnerStatus, false, &OwnerCommands::Status},
    {kOwnerFreeze, false, &OwnerCommands::Freeze},
    {kOwnerResume, false, &OwnerCommands::Resume},
    {kOwnerClose, false, &OwnerCommands::Close},
    {kOwnerReopen, false, &OwnerCommands::Reopen},
    {kOwnerQuestionPrefix, true, &OwnerCommands::SetQuestion},
    {kOwnerAddPrefix, true, &OwnerCommands::AddChoice},
    {kOwnerRemovePrefix, true, &OwnerCommands::RemoveChoice},
};

const OwnerCommands::Command* OwnerCommands::Find(std::string_view text) {
    for (const Command& command : kCommands)
        if (HasCommandPrefix(text, command.whisper) &&
            (command.takesRest || text.size() == command.whisper.size()))
            return &command;
    return nullptr;
}

std::string OwnerCommands::Status(std::string_view) {
    const PollState& poll = m_core.poll;
    const std::string_view state = poll.settings.closed         ? kStatusClosed
                                   : poll.frozen == kPollFrozen ? kStatusPaused
                                                                : kStatusOpen;
    return std::string(kStatusVotesPrefix) +
           DecimalText(static_cast<long long>(CountedVotes(poll))) + std::string(state);
}

std::string OwnerCommands::Freeze(std::string_view) {
    m_control.SetFrozen(true);
    return std::string(kFrozenOwnerReply);
}

std::string OwnerCommands::Resume(std::string_view) {
    m_control.SetFrozen(false);
    return std::string(kResumedOwnerReply);
}

std::string OwnerCommands::Close(std::string_view) {
    m_control.Close();
    return std::string(kClosedOwnerReply);
}

std::string OwnerCommands::Reopen(std::string_view) {
    m_control.Reopen();
    return std::string(kReopenedOwnerReply);
}

std::string OwnerCommands::SetQuestion(std::string_view question) {
    if (question.empty())
        return std::string(kTextMissingReply);
    PollState& poll = m_core.poll;
    SaveChoices(m_core.ini, poll, std::string(question), poll.choices);
    m_core.ChoicesChanged();
    return std::string(kQuestionSetPrefix) + std::string(question);
}

std::string OwnerCommands::AddChoice(std::string_view wording) {
    if (wording.empty())
        return std::string(kTextMissingReply);
    PollState& poll = m_core.poll;
    std::vector<std::string> choices = poll.choices;
    choices.push_back(NumberedChoice(poll.ChoiceCount() + 1, wording));
    const std::string added = choices.back();
    SaveChoices(m_core.ini, poll, poll.question, std::move(choices));
    m_core.ChoicesChanged();
    return std::string(kAddedPrefix) + added;
}

std::string OwnerCommands::RemoveChoice(std::string_view numberText) {
    PollState& poll = m_core.poll;
    const int32_t number = ParseInt32(numberText).value_or(0);
    if (number < 1 || number > poll.ChoiceCount())
        return std::string(kNoSuchChoicePrefix) + std::string(numberText) +
               std::string(kNoSuchChoiceSuffix);
    SaveChoices(m_core.ini, poll, poll.question, ChoicesWithout(poll, number));
    m_core.ChoicesChanged();
    return std::string(kRemovedPrefix) + DecimalText(number) + std::string(kRemovedSuffix);
}

bool OwnerCommands::Handle(const Whisper& whisper, VoteBatch& batch) {
    const Command* command = Find(whisper.text);
    if (command == nullptr || !m_core.IsOwner(whisper.citizen))
        return false;
    m_votes.Commit(batch);
    const std::string_view rest = std::string_view(whisper.text)
                                      .substr(command->takesRest ? command->whisper.size() : 0,
                                              command->takesRest ? std::string_view::npos : 0);
    std::string reply;
    try {
        reply = (this->*(command->run))(rest);
    } catch (const std::exception& error) {
        reply = std::string(kNotSavedPrefix) + DescriptionOf(error);
    }
    m_core.sdk.SdkWhisper(whisper.session, reply);
    if (BotLog* log = m_core.log)
        log->OwnerCommand(whisper.citizen.value_or(0), whisper.speaker, whisper.text, reply);
    return true;
}

}  // namespace tally
