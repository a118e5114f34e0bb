/*
 * Carries out the owners' "poll ..." whispers. Handle trims the whisper, looks it up in the
 * kCommands table through Find, and acts only when the speaker's citizen number is an owner's.
 * Votes waiting in the batch are committed before any command runs. Each command's member function
 * returns the reply text, and a thrown save failure becomes a "could not be saved" reply instead;
 * either way the reply is whispered back and logged. Question and choice edits go through
 * SaveChoices and then m_core.ChoicesChanged, while freeze, resume, close and reopen go through
 * PollControl.
 */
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

constexpr std::string_view kBlanks = " \t";

// Drops spaces and tabs at both ends, so "  poll add x \t" becomes "poll add x"; text made only of
// blanks gives an empty view.
std::string_view WithoutBlanksAround(std::string_view text) {
    const size_t first = text.find_first_not_of(kBlanks);
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

// True when text is the command word, or begins with it and a blank; ASCII letters of either
// case.
bool StartsWithWord(std::string_view text, std::string_view lowerWord) {
    if (text.size() < lowerWord.size())
        return false;
    // Only the text is lowered, so lowerWord must be given in lower case; "POLL Status" then
    // matches "poll status".
    for (size_t i = 0; i < lowerWord.size(); ++i)
        if (AsciiLower(text[i]) != lowerWord[i])
            return false;
    // The word must end the text or be followed by a blank, so "pollster" does not match "poll",
    // while "poll add x" matches "poll add".
    return text.size() == lowerWord.size() ||
           kBlanks.find(text[lowerWord.size()]) != std::string_view::npos;
}

}  // namespace

// Find takes the first entry that matches, so order matters: "poll status extra" fails "poll
// status" (it takes no rest) and falls through to the final "poll" entry, which lists the
// commands.
const OwnerCommands::Command OwnerCommands::kCommands[] = {
    {kOwnerStatus, false, &OwnerCommands::Status},
    {kOwnerFreeze, false, &OwnerCommands::Freeze},
    {kOwnerResume, false, &OwnerCommands::Resume},
    {kOwnerClose, false, &OwnerCommands::Close},
    {kOwnerReopen, false, &OwnerCommands::Reopen},
    {kOwnerQuestion, true, &OwnerCommands::SetQuestion},
    {kOwnerAdd, true, &OwnerCommands::AddChoice},
    {kOwnerRemove, true, &OwnerCommands::RemoveChoice},
    // Last: "poll" alone, or followed by anything the commands above are not.
    {kOwnerWord, true, &OwnerCommands::ListCommands},
};

const OwnerCommands::Command* OwnerCommands::Find(std::string_view text) {
    for (const Command& command : kCommands)
        if (StartsWithWord(text, command.whisper) &&
            (command.takesRest || text.size() == command.whisper.size()))
            return &command;
    return nullptr;
}

std::string OwnerCommands::ListCommands(std::string_view) {
    return std::string(kOwnerCommandsReply);
}

std::string OwnerCommands::Status(std::string_view) {
    const PollState& poll = m_core.poll;
    // Closed outranks paused, so a poll that is both closed and frozen reports closed; with 12
    // counted votes while frozen the reply is "Votes: 12.  Voting is paused."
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
    // The choices stay as they are. If SaveChoices throws, ChoicesChanged is skipped and Handle
    // turns the exception into the reply.
    SaveChoices(m_core.ini, poll, std::string(question), poll.choices);
    m_core.ChoicesChanged();
    return std::string(kQuestionSetPrefix) + std::string(question);
}

std::string OwnerCommands::AddChoice(std::string_view wording) {
    if (wording.empty())
        return std::string(kTextMissingReply);
    PollState& poll = m_core.poll;
    std::vector<std::string> choices = poll.choices;
    // The new choice takes the next number, so with three choices it is numbered 4. A copy of the
    // choices is saved, not the running list, and added is copied out before the vector is moved
    // away.
    choices.push_back(NumberedChoice(poll.ChoiceCount() + 1, wording));
    const std::string added = choices.back();
    SaveChoices(m_core.ini, poll, poll.question, std::move(choices));
    m_core.ChoicesChanged();
    return std::string(kAddedPrefix) + added;
}

std::string OwnerCommands::RemoveChoice(std::string_view numberText) {
    if (numberText.empty())
        return std::string(kTextMissingReply);
    PollState& poll = m_core.poll;
    // Text that PlainDigits rejects becomes 0 and fails the 1..ChoiceCount() check. The reply
    // echoes the text as typed, so "poll remove x" gives "There is no choice x."
    const int32_t number = PlainDigits(numberText).value_or(0);
    if (number < 1 || number > poll.ChoiceCount())
        return std::string(kNoSuchChoicePrefix) + std::string(numberText) +
               std::string(kNoSuchChoiceSuffix);
    SaveChoices(m_core.ini, poll, poll.question, ChoicesWithout(poll, number));
    m_core.ChoicesChanged();
    return std::string(kRemovedPrefix) + DecimalText(number) + std::string(kRemovedSuffix);
}

bool OwnerCommands::Handle(const Whisper& whisper, VoteBatch& batch) {
    const std::string_view text = WithoutBlanksAround(whisper.text);
    const Command* command = Find(text);
    // Find runs before the owner check; if either fails, false is returned with nothing committed,
    // whispered or logged.
    if (command == nullptr || !m_core.IsOwner(whisper.citizen))
        return false;
    // Committed for every command, status and the list included, before any command can change the
    // choices.
    m_votes.Commit(batch);
    // Rest is what follows the matched command word, trimmed; the "poll" fallback ignores it.
    const std::string_view rest = WithoutBlanksAround(text.substr(command->whisper.size()));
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
