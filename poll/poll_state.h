#pragma once
// The poll: question, numbered choices, counts, voters, freeze flag and welcome settings, and
// the voting file that keeps them.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "poll/voter_index.h"

namespace tally {

// One vote: row 0 and row 1 of a column of votes.
struct VoteColumn {
    int32_t citizen = 0;
    int32_t choice = 0;
};

// PollState::frozen's two states.
inline constexpr int16_t kPollNotFrozen = 0;
inline constexpr int16_t kPollFrozen = 1;

// The [Poll] section of the voting file (poll_settings.h); all off in a file without it.
struct PollSettings {
    std::optional<int64_t> closes;  // seconds since 1970 UTC
    bool closed = false;
    bool hideResults = false;
    bool allowChange = false;
    // Voting paused by the operator or an owner; kept so that a restart and the bot without
    // windows pause it too. The pump reads PollState::frozen, which follows this.
    bool frozen = false;
    // The poll closed and its final results not said in the world yet (Announced=0): said at the
    // next login. The key is written only while this holds, so a file closed and announced, or
    // closed by an older program, reads as announced.
    bool unannounced = false;

    bool operator==(const PollSettings&) const = default;
};

struct PollState {
    std::string question;
    std::vector<std::string> choices{std::string()};  // slots 0..n, slot 0 empty
    std::vector<float> tally{0.0f};                   // slots 0..m, m >= n
    std::vector<VoteColumn> votes{VoteColumn{}};      // column 0 empty; columns 1..k
    std::string resultsFile;
    int16_t frozen = 0;  // kPollFrozen while voting is paused
    std::string welcomeText;
    int16_t welcomeEnabled = 0;
    PollSettings settings;

    int ChoiceCount() const { return static_cast<int>(choices.size()) - 1; }      // n
    int64_t VoteCount() const { return static_cast<int64_t>(votes.size()) - 1; }  // k
    // Set up: at least one choice and a question.
    bool IsSetUp() const { return ChoiceCount() != 0 && !question.empty(); }

    // The first vote column (in recording order) of this citizen, or nullptr. Same answer as a
    // scan of columns 1..k, but through an index kept by AddVote; columns appended to votes
    // directly (a loaded file) join the index in one pass at the next look-up.
    const VoteColumn* EarlierVote(int32_t citizen) const;

    // Appends a column and keeps the voter index; the only way votes are added.
    void AddVote(int32_t citizen, int32_t choice);
    // Moves the citizen's vote (their first column) to another choice, counts included; false
    // when the citizen has no vote. The tally must already hold the new choice's slot.
    bool ChangeVote(int32_t citizen, int32_t choice);
    void ClearVotes();
    // Room for this many more votes without moving the columns or the index.
    void ReserveVotes(size_t more);
    // Brings the voter index up to date after columns were appended to votes directly, as a
    // loaded file does: much cheaper than one AddVote per column.
    void SyncVoteIndex();
    // Keeps only each citizen's last vote column (a file in which a citizen has two lines counts
    // that citizen once, by the last one), counts included. Returns how many columns went.
    int64_t DropEarlierDuplicateVotes();

  private:
    void SyncIndex() const;

    mutable VoterIndex m_firstColumn;
};

class IniFiles;

void ResetPoll(PollState& poll);
// Reads the poll from the voting file at path through ini (which keeps the file parsed for the
// votes to come). Returns a notice for the operator about a setting that was ignored (a closing
// time that does not parse, votes repeated), or none.
Notice LoadPoll(IniFiles& ini, PollState& poll, const std::string& path);
// The same without touching the folder: LoadPoll also removes the temporary files that killed
// rewrites left beside the file, which a program that only watches the file leaves to its owner.
Notice ReadPoll(IniFiles& ini, PollState& poll, const std::string& path);
// Appends the vote to the voting file resultsFile through ini; only once it is on disk do votes
// and tally change.
void RecordVote(IniFiles& ini, PollState& poll, int32_t citizen, int16_t choice);
// Several votes (of different citizens) in one durable write: all of them are in the file and
// counted, or, when the write fails, none. A citizen who already has a vote in votes has it
// changed to the new choice: their line in the file is replaced (the file keeps one line per
// citizen) and the counts move; whether a change is allowed is the caller's to decide. A choice
// outside 1..n refuses the whole batch before anything is written.
void RecordVotes(IniFiles& ini, PollState& poll, const std::vector<VoteColumn>& votes);
// The votes of recorded (the poll as it ran) that poll, just loaded again from the same voting
// file, no longer holds: written back to the file in one durable write and counted, so that a
// file saved over by an editor that read it before some votes loses none of them. Returns how
// many were written back. The rest of the file (the question, the choices) stays as it was
// edited. A failed write throws and counts none.
int64_t WriteBackMissingVotes(IniFiles& ini, PollState& poll, const PollState& recorded);
// The sum of the counts of choices 1..m: 0 when nobody has voted.
float CountedVotes(const PollState& poll);
// The same, with 0 replaced by 1: the divisor of the percentages, and the total the results
// reply names.
float VoteTotal(const PollState& poll);
int VotePercent(const PollState& poll, int choice);  // whole percentage, fraction cut
int MeterLevel(const PollState& poll, int choice);   // same p, rounded half-to-even
// The two above against a total taken once (the results reply takes it once).
int VotePercent(const PollState& poll, int choice, float total);
int MeterLevel(const PollState& poll, int choice, float total);

// The lines of the results, as the results reply whispers them and tallypoll shows them:
// "<choice> - <votes> (<percent>%)" per choice, then "Total number of votes: <total>".
inline constexpr std::string_view kResultCountSeparator = " - ";
inline constexpr std::string_view kResultPercentOpen = " (";
inline constexpr std::string_view kResultPercentClose = "%)";
inline constexpr std::string_view kTotalLinePrefix = "Total number of votes: ";
std::string ResultLine(const PollState& poll, int choice, float total);
std::string TotalLine(float total);
// The results as the bot gives them, to a voter or to everyone at the close: one ResultLine per
// choice, then the TotalLine, against a total taken once.
std::vector<std::string> ResultLines(const PollState& poll);

}  // namespace tally
