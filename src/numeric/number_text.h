#pragma once
#include <cstdint>

#include "numeric/short_text.h"

namespace pipeval {

// The decimal digits of a double: magnitude = digits x 10^exponent, with at most
// 16 significant digits, the first not 0 and no trailing zeros ("0" and 0 for
// zero). The exact binary value is rounded half up at the 16th digit.
struct DecimalDigits {
    bool negative = false;   // sign of the value (false for +0 and -0)
    int count = 1;           // n, 1..16
    char digits[17] = {'0'};  // ASCII digits, count of them
    int exponent = 0;        // e
};

DecimalDigits decimalDigits(double value);

// The decimal digits of d in 20 places, leading zeros included (places[0..20)),
// and how many of them are significant: d's digits are the last that many.
int wholeNumberPlaces(std::uint64_t d, char* places);

// The first 18 significant digits of |value| (finite, not zero), truncated:
// |value| = (digits + f) x 10^exponent with 10^17 <= digits < 10^18 and
// 0 <= f < 1; `exact` when f is 0, and f within 2^-62 of fraction x 2^-64.
struct TruncatedDigits {
    std::uint64_t digits = 0;
    int exponent = 0;
    bool exact = true;
    std::uint64_t fraction = 0;
};
TruncatedDigits truncatedDigits18(double value);

// Free-format text of a number: sign character (" " or "-") and the fixed or
// exponent form, at most 23 characters. 1440 -> " 1440", 0.72 -> " .72",
// 1e16 -> " 1D+16", -2.5 -> "-2.5".
NumberString freeFormatText(double value);

}  // namespace pipeval
