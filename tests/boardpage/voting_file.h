#pragma once
// Voting files for the board's page tests, as the bot and the program write them: CR LF lines,
// [Results] last so that a vote is one line appended at the end (AppendRaw), and every other
// change a whole new file put in place by rename (ReplaceByRename, tests/support/temp_folder.h).

#include <ctime>
#include <string>
#include <utility>
#include <vector>

namespace tally::boardpage {

struct Vote {
    int citizen = 0;
    int choice = 0;
};

struct VotingFile {
    std::string question;
    std::vector<std::string> choices;  // as the file keeps them: "1: Red"
    std::vector<std::string> poll;     // [Poll] lines: "Closes=...", "Closed=1", "HideResults=1"
    std::vector<Vote> votes;

    std::string Text() const {
        std::string text = "[Choices]\r\n";
        if (!question.empty())
            text += "Question=" + question + "\r\n";
        for (size_t i = 0; i < choices.size(); ++i)
            text += "Choice" + std::to_string(i + 1) + "=" + choices[i] + "\r\n";
        if (!poll.empty()) {
            text += "[Poll]\r\n";
            for (const std::string& line : poll)
                text += line + "\r\n";
        }
        text += "[Results]\r\n";
        for (const Vote& vote : votes)
            text += VoteLine(vote);
        return text;
    }

    static std::string VoteLine(const Vote& vote) {
        return std::to_string(vote.citizen) + "=" + std::to_string(vote.choice) + "\r\n";
    }
};

// Vote lines as the bot appends them.
inline std::string VoteLines(const std::vector<Vote>& votes) {
    std::string lines;
    for (const Vote& vote : votes)
        lines += VotingFile::VoteLine(vote);
    return lines;
}

// "Closes=..." for a moment secondsFromNow away, in the file's form (UTC, "Z").
inline std::string ClosesLine(long long secondsFromNow) {
    const std::time_t when = std::time(nullptr) + static_cast<std::time_t>(secondsFromNow);
    std::tm utc{};
    gmtime_r(&when, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return std::string("Closes=") + text;
}

}  // namespace tally::boardpage
