#pragma once
#include <cstddef>
#include <string>
#include <string_view>

#include "console/short_text.h"

namespace pipeval {

class Console;

// A numeric field of a template: "##.###" has 2 integer positions, a point and 3 decimals.
struct NumericField {
    int integerPositions = 0;
    bool point = false;
    int decimalPositions = 0;
};

// Text of a value in a numeric field: the fixed form, "%" with the fixed form
// when it is 1-4 characters too wide, or "%" with the exponent form.
// 1.786 in "##.###" -> " 1.786", 123.4 -> "%123.400".
NumberString templateText(const NumericField& field, double value);

// The template of a print statement in progress and its walk position.
class TemplateWalk {
public:
    explicit TemplateWalk(std::string_view text);
    // Prints literals up to the next field, the value formatted in it, and the
    // literals after it, through the console's character output.
    void printNumber(double value, Console& console);

private:
    std::string text_;
    std::size_t position_ = 0;
};

}  // namespace pipeval
