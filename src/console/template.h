#pragma once
#include <cstddef>
#include <string>
#include <string_view>

#include "console/short_text.h"

namespace pipeval {

class Console;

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

// The template of a print statement in progress and its walk position.
class TemplateWalk {
public:
    explicit TemplateWalk(std::string_view text);
    // Prints literals up to the next field, the value formatted in it, and the
    // literals after it, through the console's character output. Refusals end the
    // program: no field in the template (5), a field wider than 24 (5), a text
    // field (13).
    void printNumber(double value, Console& console);
    // A text item walks to the next field the same way: a text field shows it
    // ("!" its first character, "&" all of it, "\  \" as many characters as the
    // field is wide, padded with spaces); a numeric field refuses it (13).
    void printText(std::string_view text, Console& console);

private:
    // Walks to the next field, restarting at the end; the field's kind is refused
    // when there is none.
    void walkToField(Console& console);
    void printLiteralsToField(Console& console);

    std::string text_;
    std::size_t position_ = 0;
};

}  // namespace pipeval
