#include "common/numbers.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <optional>
#include <variant>

#include "common/failure.h"

namespace tally {
namespace {

bool IsIgnoredBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n';
}
bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Reads digits of a radix (8 or 16) from the start of text; stops at the first other character.
double ReadRadix(std::string_view text, int radix) {
    double value = 0;
    for (char c : text) {
        int digit;
        if (IsDigit(c)) {
            digit = c - '0';
        } else if (radix == 16 && c >= 'a' && c <= 'f') {
            digit = c - 'a' + 10;
        } else if (radix == 16 && c >= 'A' && c <= 'F') {
            digit = c - 'A' + 10;
        } else {
            break;
        }
        if (digit >= radix)
            break;
        value = value * radix + digit;
    }
    return value;
}

// Parses the plain ASCII form "[-]digits[.digits][e[-]digits]" that the readers build; empty
// when it is too large for a double (an overflow).
std::optional<double> ParseBuilt(const std::string& built) {
    double value = 0;
    auto result = std::from_chars(built.data(), built.data() + built.size(), value);
    if (result.ec == std::errc::result_out_of_range) {
        // Too small rounds to zero; too large is an overflow.
        bool tiny = built.find("e-") != std::string::npos;
        if (tiny)
            return 0.0;
        return std::nullopt;
    }
    if (!std::isfinite(value))
        return std::nullopt;
    return value;
}

// Scans a decimal number at the start of text (already free of ignored blanks). Returns the
// number of characters used (0 when no digits) and fills built with its plain form.
size_t ScanDecimal(std::string_view text, std::string& built) {
    size_t i = 0;
    built.clear();
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        if (text[i] == '-')
            built += '-';
        ++i;
    }
    bool digits = false;
    bool point = false;
    std::string mantissa;
    for (; i < text.size(); ++i) {
        char c = text[i];
        if (IsDigit(c)) {
            digits = true;
            mantissa += c;
        } else if (c == '.' && !point) {
            point = true;
            mantissa += c;
        } else {
            break;
        }
    }
    if (!digits)
        return 0;
    built += mantissa;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E' || text[i] == 'd' || text[i] == 'D')) {
        size_t j = i + 1;
        std::string exponent = "e";
        if (j < text.size() && (text[j] == '+' || text[j] == '-')) {
            if (text[j] == '-')
                exponent += '-';
            ++j;
        }
        size_t start = j;
        while (j < text.size() && IsDigit(text[j]))
            exponent += text[j++];
        if (j > start) {
            built += exponent;
            i = j;
        }
    }
    return i;
}

}  // namespace

std::optional<double> FiniteLeadingNumber(std::string_view text) {
    std::string clean;
    clean.reserve(text.size());
    for (char c : text)
        if (!IsIgnoredBlank(c))
            clean += c;
    std::string_view rest = clean;
    if (rest.size() >= 2 && rest[0] == '&') {
        char kind = rest[1];
        if (kind == 'h' || kind == 'H')
            return ReadRadix(rest.substr(2), 16);
        if (kind == 'o' || kind == 'O')
            return ReadRadix(rest.substr(2), 8);
        return 0.0;
    }
    std::string built;
    if (ScanDecimal(rest, built) == 0)
        return 0.0;
    return ParseBuilt(built);
}

double LeadingNumber(std::string_view text) {
    const std::optional<double> number = FiniteLeadingNumber(text);
    if (!number)
        throw RuntimeError::Overflow();
    return *number;
}

double RoundHalfEven(double value) {
    // nearbyint rounds in the current mode, which is round-to-nearest-even by default.
    return std::nearbyint(value);
}

namespace {
// The value rounded into the width, or empty when it does not fit (infinities and NaN neither).
template <typename Int>
std::optional<Int> FitToWidth(double value) {
    if (!std::isfinite(value))
        return std::nullopt;
    double rounded = RoundHalfEven(value);
    if (rounded < static_cast<double>(std::numeric_limits<Int>::min()) ||
        rounded > static_cast<double>(std::numeric_limits<Int>::max()))
        return std::nullopt;
    return static_cast<Int>(rounded);
}

template <typename Int>
Int RoundToWidth(double value) {
    const std::optional<Int> fitted = FitToWidth<Int>(value);
    if (!fitted)
        throw RuntimeError::Overflow();
    return *fitted;
}

// The whole text's number in the width, or the failure that says why there is none.
template <typename Int>
std::variant<Int, Failure> WholeTextNumber(std::string_view text) {
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && (text[begin] == ' ' || text[begin] == '\t'))
        ++begin;
    while (end > begin && (text[end - 1] == ' ' || text[end - 1] == '\t'))
        --end;
    std::string_view body = text.substr(begin, end - begin);
    std::string built;
    size_t used = ScanDecimal(body, built);
    if (used == 0 || used != body.size())
        return Failure::TypeMismatch;
    const std::optional<double> value = ParseBuilt(built);
    if (!value)
        return Failure::Overflow;
    const std::optional<Int> fitted = FitToWidth<Int>(*value);
    if (!fitted)
        return Failure::Overflow;
    return *fitted;
}

template <typename Int>
Int WholeTextOrFailure(std::string_view text) {
    const std::variant<Int, Failure> number = WholeTextNumber<Int>(text);
    if (const Failure* failure = std::get_if<Failure>(&number))
        throw RuntimeError(*failure);
    return std::get<Int>(number);
}

template <typename Int>
std::optional<Int> WholeTextIfNumber(std::string_view text) {
    const std::variant<Int, Failure> number = WholeTextNumber<Int>(text);
    if (const Int* value = std::get_if<Int>(&number))
        return *value;
    return std::nullopt;
}
}  // namespace

int16_t RoundToInt16(double value) {
    return RoundToWidth<int16_t>(value);
}
int32_t RoundToInt32(double value) {
    return RoundToWidth<int32_t>(value);
}

int16_t TextToInt16(std::string_view text) {
    return WholeTextOrFailure<int16_t>(text);
}
int32_t TextToInt32(std::string_view text) {
    return WholeTextOrFailure<int32_t>(text);
}

std::optional<int32_t> ParseInt32(std::string_view text) {
    return WholeTextIfNumber<int32_t>(text);
}

std::optional<int32_t> PlainDigits(std::string_view text) {
    if (text.empty())
        return std::nullopt;
    int64_t number = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        number = number * 10 + (c - '0');
        if (number > std::numeric_limits<int32_t>::max())
            return std::nullopt;
    }
    return static_cast<int32_t>(number);
}

std::string DecimalText(long long value) {
    return std::to_string(value);
}

}  // namespace tally
