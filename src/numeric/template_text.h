#pragma once
#include <cstddef>
#include <string_view>

#include "numeric/short_text.h"

namespace pipeval {

// Where a numeric field shows the sign. A leading "+" shows "+" or "-" in front
// and is one of the field's positions; a trailing "-" shows "-" or a space after
// the number, a trailing "+" shows "+" or "-" after it.
enum class SignPlacement { leadingMinus, leadingPlus, trailingMinus, trailingPlus };

// A numeric field of a template: "##.###" has 2 integer positions, a point and 3 decimals.
struct NumericField {
    int integerPositions = 0;  // "#", and the positions of "**", "$$", "**$", "+", ","
    bool point = false;
    int decimalPositions = 0;
    SignPlacement sign = SignPlacement::leadingMinus;
    bool asteriskFill = false;  // "**": leading spaces become "*"
    bool dollar = false;        // "$$" or "**$": "$" directly before the digits
    bool thousands = false;     // "," among the integer positions: groups of three
    int exponentDigits = 0;     // "^^^^" gives 2, "^^^^^" gives 3: always the exponent form

    int width() const { return integerPositions + (point ? 1 : 0) + decimalPositions; }
};

inline constexpr int kMaxFieldWidth = 24;

// Text of a value in a numeric field: the fixed form, "%" with the fixed form
// when it is 1-4 characters too wide, or "%" with the exponent form.
// 1.786 in "##.###" -> " 1.786", 123.4 -> "%123.400", 1234567 -> "% 1.235D+06".
NumberString templateText(const NumericField& field, double value);
// The same text always through the value's 16 significant digits;
// templateText takes a shorter way where it is sure to give the same.
NumberString templateTextByDigits(const NumericField& field, double value);

// Reads the numeric field that starts at `i` of a template ("##.###"); leaves
// `i` after it.
NumericField readNumericField(std::string_view text, std::size_t& i);

}  // namespace pipeval
