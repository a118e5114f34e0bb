#pragma once
// The votes of one turn of the pump, written together: one durable write, then each voter
// thanked.

#include <cstdint>
#include <string>
#include <vector>

#include "bot/bot_core.h"

namespace tally {

struct PendingVote {
    int32_t citizen = 0;
    int16_t choice = 0;
    int32_t session = 0;
    bool change = false;   // the citizen's earlier vote moves to this choice
    int16_t previous = 0;  // the earlier vote's choice, for a change
};
using VoteBatch = std::vector<PendingVote>;

// The text naming an earlier vote's choice: its text in Choices while that slot exists,
// otherwise "choice" and the number.
std::string EarlierChoiceText(const PollState& poll, int32_t choice);

class VoteWriter {
  public:
    explicit VoteWriter(BotCore& core) : m_core(core) {}

    // Writes the batch's votes to the voting file in one durable write and then thanks each
    // voter (a changed vote hears its new choice). A failed write counts none of them: every
    // one hears that the vote was not recorded, and the operator is told (without stopping the
    // pump). The batch is empty afterwards.
    void Commit(VoteBatch& batch);

  private:
    BotCore& m_core;
};

}  // namespace tally
