#pragma once
#include <string_view>

namespace pipeval {

// What the number reader makes of an edit line.
struct NumberReading {
    enum class Outcome {
        accepted,      // value holds the number
        refused,       // not a number: "Redo from start" only
        overflow,      // "Overflow", then "Redo from start"
        typeMismatch,  // "Type mismatch", then "Redo from start"
    };
    Outcome outcome = Outcome::refused;
    double value = 0.0;
};

// Reads a whole edit line (bytes 0-255) as a number. Pure.
NumberReading readNumber(std::string_view line);

}  // namespace pipeval
