#pragma once
// What a bot running without windows reports of its stay, one call per event.

#include <cstdint>
#include <string>
#include <string_view>

namespace tally {

class BotLog {
  public:
    virtual ~BotLog() = default;
    virtual void Arrived(const std::string& name, int32_t session) = 0;
    virtual void Departed(const std::string& name, int32_t session) = 0;
    virtual void Voted(int32_t citizen, int32_t choice) = 0;
    // A citizen's vote moved from one choice to another.
    virtual void VoteChanged(int32_t citizen, int32_t from, int32_t to) = 0;
    // An owner's "poll ..." whisper, as it was sent, and the reply it got.
    virtual void OwnerCommand(int32_t citizen, const std::string& speaker, std::string_view command,
                              std::string_view outcome) = 0;
    // A vote refused, with the reply the voter heard.
    virtual void VoteRefused(const std::string& speaker, int32_t session,
                             std::string_view reply) = 0;
    // The votes of a turn could not be written; none of them counts.
    virtual void VotesNotWritten(const std::string& description) = 0;
    // The poll has closed (at its closing time, or closed by the operator or an owner).
    virtual void PollClosed() {}
};

}  // namespace tally
