/*
 * Splits the text at blanks and commas and checks each token, in order, as a choice number,
 * stopping at the first bad or repeated one. The limit on the number of picks is checked only once
 * every token has passed.
 */
#include "poll/ballot_text.h"

#include <algorithm>

#include "common/numbers.h"

namespace tally {
namespace {

constexpr std::string_view kSeparators = " ,";

// The choice number a token names, or 0 when it names none.
int32_t ChoiceNamed(std::string_view token, int32_t choiceCount) {
    // PlainDigits takes no sign, point or blank, so "+2", "1.0" and "0" all give 0 here and are
    // reported as NoSuchChoice.
    const int32_t number = PlainDigits(token).value_or(0);
    return number >= 1 && number <= choiceCount ? number : 0;
}

}  // namespace

BallotReading ReadBallot(std::string_view text, int32_t choiceCount, int32_t maxPicks) {
    BallotReading reading;
    size_t pos = 0;
    while ((pos = text.find_first_not_of(kSeparators, pos)) != std::string_view::npos) {
        // find_first_of gives npos for the last token; the min clamps it to the text's end.
        const size_t end = std::min(text.find_first_of(kSeparators, pos), text.size());
        const std::string_view token = text.substr(pos, end - pos);
        pos = end;
        const int32_t choice = ChoiceNamed(token, choiceCount);
        if (choice == 0) {
            reading.problem = BallotReading::Problem::NoSuchChoice;
            reading.token = std::string(token);
            return reading;
        }
        if (std::find(reading.picks.begin(), reading.picks.end(), choice) != reading.picks.end()) {
            reading.problem = BallotReading::Problem::Repeated;
            reading.choice = choice;
            return reading;
        }
        reading.picks.push_back(choice);
    }
    if (reading.picks.empty())
        reading.problem = BallotReading::Problem::NoNumber;
    else if (static_cast<int64_t>(reading.picks.size()) > maxPicks)
        reading.problem = BallotReading::Problem::TooMany;
    return reading;
}

}  // namespace tally
