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

// Free-format text of a number: sign character (" " or "-") and the fixed or
// exponent form, at most 23 characters. 1440 -> " 1440", 0.72 -> " .72",
// 1e16 -> " 1D+16", -2.5 -> "-2.5".
NumberString freeFormatText(double value);

}  // namespace pipeval
