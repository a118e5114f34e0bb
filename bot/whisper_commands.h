#pragma once
// The whisper commands through which visitors take part in the poll: "choices" (or "choice",
// or "vote" alone) lists the question and the choices, "vote #" casts a vote, "results" gives
// the counts. Each reply line is one whisper to the speaker's session.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "bot/bot_core.h"
#include "bot/command_queue.h"
#include "bot/owner_commands.h"
#include "bot/vote_writer.h"
#include "bot/whisper_texts.h"
#include "poll/poll_state.h"

namespace tally {

// Citizen look-ups for "results" that may wait for their answers at once; a speaker beyond them
// is answered as one the bot cannot find.
inline constexpr size_t kMaxPendingLookups = 64;

// The whisper of the current chat event, a whisper (ChatMessage, ChatSession, AwAvatarName), with
// the citizen number the roster holds for its session now.
Whisper TakeWhisper(const Sdk& sdk, const Roster& roster);

// True when "results" needs no citizen number to be answered: the tally is hidden, or the poll
// has closed.
bool ResultsForEveryone(const PollState& poll);

class WhisperCommands {
  public:
    WhisperCommands(BotCore& core, OwnerCommands& owners, VoteWriter& votes)
        : m_core(core), m_owners(owners), m_votes(votes) {}

    // Answers one whisper on the bot's poll: the listing and the results at once, a vote into
    // batch, an owner's "poll ..." command (owner_commands.h) after writing the batch. A second
    // vote of a citizen whose vote waits in the batch hears "already voted" for that choice;
    // where votes may be changed, the batch is written first and the second vote changes the
    // first. For "results", the speaker's citizen number is the one the roster held when the
    // whisper arrived; a speaker the roster did not hold is looked up without waiting, and a
    // look-up that finds no citizen is answered as for a citizen without a vote. Texts are
    // counted in characters (UTF-8), not bytes.
    void Handle(const Whisper& whisper, VoteBatch& batch);

    // The SDK's answer to a look-up.
    void CitizenFound();
    // A new stay: no answer to an earlier one's look-ups is awaited.
    void ForgetLookUps() { m_lookups.clear(); }

  private:
    // The results whispered to session for the citizen (none: the speaker is no citizen the
    // bot knows, which is answered as for a citizen without a vote). While the tally is hidden,
    // nobody sees it; once the poll has closed, everybody does.
    void AnswerResults(int32_t session, std::optional<int32_t> citizen);
    // Looks the speaker up for "results" without waiting: the answer (CitizenFound) answers the
    // session. One look-up per name is under way at a time.
    void LookUpCitizen(const std::string& name, int32_t session);
    void Vote(const Whisper& whisper, VoteBatch& batch);
    // A vote refused: the voter hears why, and the log (if any) is told.
    void Refuse(const Whisper& whisper, std::string_view reply);

    BotCore& m_core;
    OwnerCommands& m_owners;
    VoteWriter& m_votes;
    std::unordered_map<std::string, std::vector<int32_t>> m_lookups;  // name -> sessions asking
};

}  // namespace tally
