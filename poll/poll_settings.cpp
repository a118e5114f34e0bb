/*
 * Reads and writes the voting file's [Poll] and [Choices] sections and keeps the in-memory poll
 * record in step with them. Closing times are parsed from ISO-8601 text into seconds since 1970
 * UTC with a hand-written calendar conversion. They are written back in one fixed Z form, limited
 * to the range that form can hold. Each save builds the sections' key lists, writes them through
 * IniFiles, and only then copies the new values into the PollState. Close, announce and reopen
 * each derive new settings from the current ones and go through SavePollSettings.
 */
#include "poll/poll_settings.h"

#include <cstdio>

#include "common/files.h"
#include "common/numbers.h"
#include "common/text.h"
#include "poll/voting_file.h"
#include "settings/ini.h"

namespace tally {
namespace {

constexpr int64_t kSecondsPerDay = 86400;
constexpr int64_t kSecondsPerHour = 3600;
constexpr int64_t kSecondsPerMinute = 60;

// Days from 1970-01-01 to the given date of the proleptic Gregorian calendar.
int64_t DaysFromCivil(int64_t year, int month, int day) {
    // Years are counted from March, so the leap day falls at the end of a year, and the floor
    // division by 400 keeps negative years right. For 1970-01-01, year becomes 1969, era 4,
    // yearOfEra 369, dayOfYear 306 and dayOfEra 135080, and 4 × 146097 + 135080 − 719468 = 0.
    year -= month <= 2 ? 1 : 0;
    const int64_t era = (year >= 0 ? year : year - 399) / 400;
    const int64_t yearOfEra = year - era * 400;
    const int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

void CivilFromDays(int64_t days, int64_t& year, int& month, int& day) {
    // The inverse of DaysFromCivil. For days 0: era 4, dayOfEra 135080, yearOfEra 369, dayOfYear
    // 306 and mp 10. That gives day 1, month 1 and year 369 + 1600 + 1 = 1970.
    days += 719468;
    const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const int64_t dayOfEra = days - era * 146097;
    const int64_t yearOfEra =
        (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const int64_t mp = (5 * dayOfYear + 2) / 153;
    day = static_cast<int>(dayOfYear - (153 * mp + 2) / 5 + 1);
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
}

int DaysInMonth(int64_t year, int month) {
    // month must be 1 to 12. ParseClosingTime checks that before calling, by short-circuit. 1900
    // gets 28 February days and 2000 gets 29.
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : kDays[month - 1];
}

// Reads exactly `digits` decimal digits at pos.
bool Digits(std::string_view text, size_t& pos, int digits, int& value) {
    // No sign or blank is accepted. On failure pos is left where it was, though value may hold a
    // partial number.
    if (pos + static_cast<size_t>(digits) > text.size())
        return false;
    value = 0;
    for (int i = 0; i < digits; ++i) {
        const char c = text[pos + static_cast<size_t>(i)];
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + (c - '0');
    }
    pos += static_cast<size_t>(digits);
    return true;
}

bool Expect(std::string_view text, size_t& pos, char c) {
    if (pos >= text.size() || text[pos] != c)
        return false;
    ++pos;
    return true;
}

std::string_view TrimBlanks(std::string_view text) {
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    return text;
}

bool IsOn(std::string_view value) {
    // Compares the exact text with kSwitchOn. Any other value is off, including the empty text of
    // a missing key.
    return value == kSwitchOn;
}

// Whether saving these settings writes the section: a file that never had it does not get an
// empty one.
bool PollSectionWanted(IniFiles& ini, const PollState& poll, const PollSettings& settings) {
    // The section is written when the new settings or the record's current ones differ from a file
    // without it, or when the file already has keys there. Only a file with no section whose
    // settings stay all default is left untouched.
    return settings != PollSettings{} || poll.settings != PollSettings{} ||
           !ini.ReadSection(kSectionPoll, poll.resultsFile).empty();
}

// The record takes what the file now holds. Counts stay with their choice numbers.
void TakeChoices(PollState& poll, std::string question, std::vector<std::string> choices) {
    // choices must hold at least slot 0, and both callers add it when the list is empty. Slot 0 is
    // cleared so it never carries text. The tally only grows: going from 5 choices to 3 keeps
    // tally slots 4 and 5 and their votes.
    poll.question = std::move(question);
    choices[0].clear();
    poll.choices = std::move(choices);
    if (poll.tally.size() < poll.choices.size())
        poll.tally.resize(poll.choices.size(), 0.0f);
}

}  // namespace

std::vector<std::pair<std::string, std::string>> ChoicesSection(
    const std::string& question, const std::vector<std::string>& choices) {
    std::vector<std::pair<std::string, std::string>> keys;
    keys.reserve(choices.size() + 1);
    // Question comes first, then one key per choice from 1 up, skipping the unused slot 0.
    keys.emplace_back(std::string(kKeyQuestion), question);
    for (size_t i = 1; i < choices.size(); ++i)
        keys.emplace_back(ChoiceKey(static_cast<long long>(i)), choices[i]);
    return keys;
}

std::optional<int64_t> ParseClosingTime(std::string_view text) {
    // Each date and time field must have its exact digit count, and the separator may be 'T' or
    // 't'.
    text = TrimBlanks(text);
    size_t pos = 0;
    int year, month, day, hour, minute, second = 0;
    if (!Digits(text, pos, 4, year) || !Expect(text, pos, '-') || !Digits(text, pos, 2, month) ||
        !Expect(text, pos, '-') || !Digits(text, pos, 2, day))
        return std::nullopt;
    if (pos >= text.size() || (text[pos] != 'T' && text[pos] != 't'))
        return std::nullopt;
    ++pos;
    if (!Digits(text, pos, 2, hour) || !Expect(text, pos, ':') || !Digits(text, pos, 2, minute))
        return std::nullopt;
    // Seconds are optional; without them second stays 0.
    if (pos < text.size() && text[pos] == ':') {
        ++pos;
        if (!Digits(text, pos, 2, second))
            return std::nullopt;
        // A fraction of a second is allowed and dropped.
        if (pos < text.size() && (text[pos] == '.' || text[pos] == ',')) {
            ++pos;
            const size_t start = pos;
            while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9')
                ++pos;
            if (pos == start)
                return std::nullopt;
        }
    }
    // The ranges are checked only after all digits are read. A leap second of 60 is simply added,
    // so 23:59:60Z reads as the next day's 00:00:00Z.
    if (month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month) || hour > 23 ||
        minute > 59 || second > 60)  // 60: a leap second
        return std::nullopt;
    int64_t offset = 0;
    if (pos < text.size() && (text[pos] == 'Z' || text[pos] == 'z')) {
        ++pos;
    } else if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
        const int sign = text[pos] == '-' ? -1 : 1;
        ++pos;
        int offsetHours, offsetMinutes = 0;
        if (!Digits(text, pos, 2, offsetHours))
            return std::nullopt;
        // Minutes may be left out only when the text ends right after the hours. Otherwise an
        // optional colon is followed by two required digits, so +01, +0100 and +01:00 all read as
        // one hour.
        if (pos < text.size()) {
            Expect(text, pos, ':');
            if (!Digits(text, pos, 2, offsetMinutes))
                return std::nullopt;
        }
        if (offsetHours > 23 || offsetMinutes > 59)
            return std::nullopt;
        // The offset is subtracted below, so 19:00+01:00 gives 18:00 UTC.
        offset = sign * (offsetHours * kSecondsPerHour + offsetMinutes * kSecondsPerMinute);
    } else {
        return std::nullopt;  // a local time without its offset means different things
    }
    if (pos != text.size())
        return std::nullopt;
    // For example, 1970-01-01T00:30+01:00 comes to −1800 here and is refused by the range check.
    const int64_t seconds = DaysFromCivil(year, month, day) * kSecondsPerDay +
                            hour * kSecondsPerHour + minute * kSecondsPerMinute + second - offset;
    // Only what the written form can say and read back: an offset may carry a time out of it.
    if (!ClosingTimeInRange(seconds))
        return std::nullopt;
    return seconds;
}

bool ClosingTimeInRange(int64_t secondsUtc) {
    return secondsUtc >= kEarliestClosingTime && secondsUtc <= kLatestClosingTime;
}

std::string ClosingTimeText(int64_t secondsUtc) {
    // Floor division keeps the time of day non-negative: −1 gives days −1 and rest 86399, which
    // prints as 1969-12-31T23:59:59Z.
    int64_t days = secondsUtc / kSecondsPerDay;
    int64_t rest = secondsUtc % kSecondsPerDay;
    if (rest < 0) {
        rest += kSecondsPerDay;
        --days;
    }
    int64_t year;
    int month, day;
    CivilFromDays(days, year, month, day);
    char text[48];
    std::snprintf(text, sizeof text, "%04lld-%02d-%02dT%02d:%02d:%02dZ",
                  static_cast<long long>(year), month, day,
                  static_cast<int>(rest / kSecondsPerHour),
                  static_cast<int>(rest % kSecondsPerHour / kSecondsPerMinute),
                  static_cast<int>(rest % kSecondsPerMinute));
    return text;
}

std::vector<std::pair<std::string, std::string>> PollSection(const PollSettings& settings) {
    // The keys come in a fixed order, and a switch that is off is left out. Announced=0 appears
    // only while the poll is closed and not yet announced.
    std::vector<std::pair<std::string, std::string>> keys;
    // A time that could not be read back is never written.
    if (settings.closes && ClosingTimeInRange(*settings.closes))
        keys.emplace_back(kKeyCloses, ClosingTimeText(*settings.closes));
    if (settings.closed)
        keys.emplace_back(kKeyClosed, kSwitchOn);
    if (settings.hideResults)
        keys.emplace_back(kKeyHideResults, kSwitchOn);
    if (settings.allowChange)
        keys.emplace_back(kKeyAllowChange, kSwitchOn);
    if (settings.frozen)
        keys.emplace_back(kKeyFrozen, kSwitchOn);
    if (settings.closed && settings.unannounced)
        keys.emplace_back(kKeyAnnounced, kSwitchOff);
    return keys;
}

Notice LoadPollSettings(IniFiles& ini, PollState& poll, const std::string& path) {
    PollSettings settings;
    Notice notice;
    auto read = [&](std::string_view key) {
        // A missing key reads as an empty string.
        return ini.Find(kSectionPoll, key, path).value_or(std::string());
    };
    const std::string closes = read(kKeyCloses);
    // An empty or missing Closes means no closing time and no notice. A bad one leaves closes
    // empty and produces the notice, and the remaining keys are still read.
    if (!closes.empty()) {
        settings.closes = ParseClosingTime(closes);
        if (!settings.closes) {
            notice = Notice(std::string(kBadClosingTimePrefix) + closes +
                            std::string(kBadClosingTimeMiddle) + path +
                            std::string(kBadClosingTimeSuffix));
        }
    }
    settings.closed = IsOn(read(kKeyClosed));
    settings.hideResults = IsOn(read(kKeyHideResults));
    settings.allowChange = IsOn(read(kKeyAllowChange));
    settings.frozen = IsOn(read(kKeyFrozen));
    const std::string announced = read(kKeyAnnounced);
    // A poll is unannounced only when it is closed and its Announced key is present with a value
    // other than "1". A missing key reads as announced, matching PollSection, which writes
    // Announced only as 0.
    settings.unannounced = settings.closed && !announced.empty() && !IsOn(announced);
    poll.settings = settings;
    poll.frozen = settings.frozen ? kPollFrozen : kPollNotFrozen;
    return notice;
}

void SavePollSettings(IniFiles& ini, PollState& poll, const PollSettings& settings) {
    // The record takes the settings only after ReplaceSection returns.
    if (PollSectionWanted(ini, poll, settings))
        ini.ReplaceSection(kSectionPoll, PollSection(settings), poll.resultsFile);
    poll.settings = settings;
}

bool ClosingDue(const PollState& poll, int64_t nowUtc) {
    // The poll is due at the closing second itself. It is never due once closed or without a
    // closing time.
    return !poll.settings.closed && poll.settings.closes && nowUtc >= *poll.settings.closes;
}

void ClosePoll(IniFiles& ini, PollState& poll) {
    // Closes is kept. unannounced makes PollSection write Announced=0 until MarkAnnounced.
    PollSettings settings = poll.settings;
    settings.closed = true;
    settings.unannounced = true;
    SavePollSettings(ini, poll, settings);
}

void MarkAnnounced(IniFiles& ini, PollState& poll) {
    // If the poll is already announced, this returns without touching the file.
    if (!poll.settings.unannounced)
        return;
    PollSettings settings = poll.settings;
    settings.unannounced = false;
    SavePollSettings(ini, poll, settings);
}

void ReopenPoll(IniFiles& ini, PollState& poll) {
    PollSettings settings = poll.settings;
    settings.closed = false;
    settings.unannounced = false;
    settings.closes.reset();
    SavePollSettings(ini, poll, settings);
}

std::string NumberedChoice(int number, std::string_view wording) {
    // NumberedChoice(2, "Blue") gives "2: Blue".
    return DecimalText(number) + std::string(kChoiceNumberSeparator) + std::string(wording);
}

std::string ChoiceWording(std::string_view choice) {
    // Only the first colon counts, so "2: Red: dark" gives "Red: dark". "2:" and an empty text
    // both give an empty wording.
    const size_t colon = choice.find(':');
    // The character after the colon (the blank the numbering put there) goes with it.
    const size_t skip = colon == std::string_view::npos ? 0 : colon + 1;
    if (skip >= choice.size())
        return {};
    // Skips the character at skip by the byte count Utf8CharBytes returns for it.
    return std::string(choice.substr(skip + Utf8CharBytes(choice, skip)));
}

std::vector<std::string> ChoicesWithout(const PollState& poll, int number) {
    // Slot 0 starts empty. Choices before number are copied as they are, and later ones are
    // renumbered by their new place. Removing 2 from "1: A", "2: B", "3: C" gives "1: A", "2: C".
    std::vector<std::string> choices(1);
    for (int i = 1; i <= poll.ChoiceCount(); ++i) {
        if (i == number)
            continue;
        const int place = static_cast<int>(choices.size());
        choices.push_back(
            i < number
                ? poll.choices[static_cast<size_t>(i)]
                : NumberedChoice(place, ChoiceWording(poll.choices[static_cast<size_t>(i)])));
    }
    return choices;
}

void SaveChoices(IniFiles& ini, PollState& poll, std::string question,
                 std::vector<std::string> choices) {
    // An empty list gets its unused slot 0, which TakeChoices needs.
    if (choices.empty())
        choices.emplace_back();
    // The file first, in one atomic write: until it has succeeded nothing else changes, so a
    // failure or a crash never leaves the poll without its question and choices.
    ini.ReplaceSection(kSectionChoices, ChoicesSection(question, choices), poll.resultsFile);
    TakeChoices(poll, std::move(question), std::move(choices));
}

void SaveChoicesAndSettings(IniFiles& ini, PollState& poll, std::string question,
                            std::vector<std::string> choices, const PollSettings& settings) {
    if (choices.empty())
        choices.emplace_back();
    // Both sections go to ReplaceSections together. [Poll] is included only when PollSectionWanted
    // says so.
    std::vector<IniSectionKeys> sections{
        {std::string(kSectionChoices), ChoicesSection(question, choices)}};
    if (PollSectionWanted(ini, poll, settings))
        sections.emplace_back(std::string(kSectionPoll), PollSection(settings));
    ini.ReplaceSections(sections, poll.resultsFile);
    TakeChoices(poll, std::move(question), std::move(choices));
    poll.settings = settings;
}

}  // namespace tally
