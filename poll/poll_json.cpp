/*
 * Builds the poll's JSON object as text. AppendPollJson walks the question, the choices from 1 to
 * ChoiceCount with their counts and percentages, the votes, the welcome message and the settings,
 * appending each piece to one string. JsonString and AppendJsonChar turn every text into a quoted,
 * escaped literal. The form decides which parts appear. Percentages and meter levels come from the
 * poll_state helpers, using one total computed up front, so every choice divides by the same
 * number.
 */
#include "poll/poll_json.h"

#include "common/numbers.h"
#include "common/text.h"
#include "poll/poll_settings.h"
#include "settings/ini.h"

namespace tally {
namespace {

constexpr std::string_view kJsonNull = "null";
constexpr std::string_view kJsonTrue = "true";
constexpr std::string_view kJsonFalse = "false";

// Windows-1252 code points of the bytes 0x80 to 0x9F (the five unassigned ones kept as C1).
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

void AppendJsonChar(std::string& out, char c) {
    static constexpr char kHex[] = "0123456789abcdef";
    switch (c) {
        case '"':
            out += "\\\"";
            return;
        case '\\':
            out += "\\\\";
            return;
        case '\n':
            out += "\\n";
            return;
        case '\r':
            out += "\\r";
            return;
        case '\t':
            out += "\\t";
            return;
        default:
            break;
    }
    unsigned char byte = static_cast<unsigned char>(c);
    if (byte < 0x20) {
        out += "\\u00";
        out += kHex[byte >> 4];
        out += kHex[byte & 0xF];
        return;
    }
    out += c;
}

std::string_view JsonBool(bool value) {
    return value ? kJsonTrue : kJsonFalse;
}

void AppendNumber(std::string& out, long long number) {
    out += DecimalText(number);
}

// Truncates toward zero: a tally of 3.0f gives 3, and any fraction is dropped.
long long Count(float tally) {
    return static_cast<long long>(tally);
}

// True when the counts are hidden from viewers right now: HideResults on, the poll not closed.
bool ResultsHidden(const PollState& poll) {
    return poll.settings.hideResults && !poll.settings.closed;
}

}  // namespace

void AppendPollJson(std::string& out, const PollState& poll, const PollJsonForm& form) {
    // VoteTotal is never 0, so the percentages below divide safely even when nothing was counted.
    const float total = VoteTotal(poll);
    const bool hidden = form.respectHidden && ResultsHidden(poll);
    out += '{';
    if (form.readable) {
        out += "\"readable\": ";
        out += JsonBool(*form.readable);
        out += ", ";
    }
    out += "\"question\": ";
    out += JsonString(poll.question);
    out += ", \"choices\": [";
    // Choices are 1-based, and slot 0 of choices and tally is unused. Only the first object has no
    // leading comma.
    for (int i = 1; i <= poll.ChoiceCount(); ++i) {
        const size_t slot = static_cast<size_t>(i);
        out += i == 1 ? "{\"number\": " : ", {\"number\": ";
        AppendNumber(out, i);
        out += ", \"text\": ";
        out += JsonString(poll.choices[slot]);
        if (!hidden) {
            out += ", \"votes\": ";
            AppendNumber(out, Count(poll.tally[slot]));
            out += ", \"percent\": ";
            AppendNumber(out, VotePercent(poll, i, total));
            out += ", \"meter\": ";
            AppendNumber(out, MeterLevel(poll, i, total));
        }
        out += '}';
    }
    out += "], \"total\": ";
    // The sum of the counted tallies, given even while the per-choice counts are hidden.
    AppendNumber(out, Count(CountedVotes(poll)));
    if (form.citizenVotes) {
        out += ", \"votes\": [";
        // Column 0 of votes is an unused slot, so the list starts at 1. A poll without votes gives
        // [].
        for (size_t column = 1; column < poll.votes.size(); ++column) {
            out += column == 1 ? "[" : ", [";
            AppendNumber(out, poll.votes[column].citizen);
            out += ", ";
            AppendNumber(out, poll.votes[column].choice);
            out += ']';
        }
        out += ']';
    }
    // A file without a welcome message has none: null, not the component's "[NOT FOUND]".
    out += ", \"welcome\": {\"enabled\": ";
    AppendNumber(out, poll.welcomeEnabled);
    out += ", \"message\": ";
    out += poll.welcomeText == kIniNotFound ? std::string(kJsonNull) : JsonString(poll.welcomeText);
    out += '}';
    // A file without settings gives the object it always gave, unless the form asks for them.
    const PollSettings& settings = poll.settings;
    // PollSettings{} is a file without the section. Any setting that differs from it brings the
    // object in, including one that is not printed here.
    if (form.settingsAlways || settings != PollSettings{}) {
        out += ", \"poll\": {\"closes\": ";
        out += settings.closes ? JsonString(ClosingTimeText(*settings.closes))
                               : std::string(kJsonNull);
        out += ", \"closed\": ";
        out += JsonBool(settings.closed);
        out += ", \"hideResults\": ";
        out += JsonBool(settings.hideResults);
        out += ", \"allowChange\": ";
        out += JsonBool(settings.allowChange);
        out += ", \"frozen\": ";
        out += JsonBool(settings.frozen);
        out += '}';
    }
    out += '}';
}

std::string JsonString(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 2);
    out += '"';
    // Valid UTF-8 is escaped byte by byte. Otherwise each byte of 0x80 and up becomes one
    // character: 0x80 to 0x9F go through the table, and 0xA0 to 0xFF become the code point of the
    // same value. A lone 0xE9, for example, becomes the two UTF-8 bytes of U+00E9.
    if (IsValidUtf8(text)) {
        for (char c : text)
            AppendJsonChar(out, c);
    } else {
        for (char c : text) {
            unsigned char byte = static_cast<unsigned char>(c);
            if (byte < 0x80)
                AppendJsonChar(out, c);
            else
                AppendUtf8(out, byte < 0xA0 ? kCp1252High[byte - 0x80] : byte);
        }
    }
    out += '"';
    return out;
}

}  // namespace tally
