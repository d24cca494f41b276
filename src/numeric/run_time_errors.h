#pragma once
#include <cstdint>
#include <string_view>

namespace pipeval {

// Run-time error numbers and their messages: the engine's arithmetic fails
// with them, the console refuses with them, the run-time frame reports them.
inline constexpr int kIllegalFunctionCall = 5;
inline constexpr int kOverflow = 6;
inline constexpr int kDivisionByZero = 11;
inline constexpr int kTypeMismatch = 13;
inline constexpr int kInputPastEndOfFile = 62;

// The message of a run-time error number ("Unprintable error" when it has none).
constexpr std::string_view errorMessage(int number) {
    switch (number) {
        case kIllegalFunctionCall: return "Illegal function call";
        case kOverflow: return "Overflow";
        case kDivisionByZero: return "Division by zero";
        case kTypeMismatch: return "Type mismatch";
        case kInputPastEndOfFile: return "Input past end of file";
        default: return "Unprintable error";
    }
}

// Where a fatal error arose, shown as "SSSS:OOOO": a fixed code for each
// statement that can fail, the same in every build and version.
struct ErrorLocation {
    std::uint16_t segment = 0;
    std::uint16_t offset = 0;
    bool operator==(const ErrorLocation&) const = default;
};

}  // namespace pipeval
