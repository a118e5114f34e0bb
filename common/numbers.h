#pragma once
// Number reading and rounding rules shared by every subsystem.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tally {

// The number that the beginning of a text spells. Blanks, tabs and line feeds anywhere in the
// text are ignored; an optional sign, digits with at most one decimal point and an optional
// exponent (E or D) are read up to the first character that cannot continue the number; a
// leading &H or &O reads a hexadecimal or octal number. A text that spells no number gives 0.
// A number beyond a double's range: RuntimeError Overflow (6).
double LeadingNumber(std::string_view text);
// The same, empty instead of the overflow.
std::optional<double> FiniteLeadingNumber(std::string_view text);

// Nearest whole number, halves to the even neighbour (2.5 -> 2, 3.5 -> 4).
double RoundHalfEven(double value);

// Round half-to-even into the width; RuntimeError Overflow (6) when it does not fit, also for
// infinities and NaN.
int16_t RoundToInt16(double value);
int32_t RoundToInt32(double value);

// Whole-text conversion: the text, blanks around it aside, must spell a decimal number, which
// is rounded half-to-even. Empty or other text: Type mismatch (13); beyond the width: Overflow (6).
int16_t TextToInt16(std::string_view text);
int32_t TextToInt32(std::string_view text);
// The same conversion for a caller that asks whether the text is such a number: empty where
// TextToInt32 would fail.
std::optional<int32_t> ParseInt32(std::string_view text);
// A number as a person types a count or a choice: plain decimal digits and nothing else (no
// sign, blank, point or exponent), within 32 bits; empty for any other text.
std::optional<int32_t> PlainDigits(std::string_view text);

// Plain decimal digits, a minus sign when negative, no leading blank.
std::string DecimalText(long long value);

}  // namespace tally
