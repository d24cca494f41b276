#pragma once
#include <cstdint>
#include <source_location>
#include <string_view>

namespace pipeval {

// Run-time error numbers.
inline constexpr int kIllegalFunctionCall = 5;
inline constexpr int kOverflow = 6;
inline constexpr int kDivisionByZero = 11;
inline constexpr int kTypeMismatch = 13;
inline constexpr int kInputPastEndOfFile = 62;

// Where a fatal error arose: a code for the source file and the line of the
// failing step, shown as "SSSS:OOOO".
struct ErrorLocation {
    std::uint16_t segment = 0;
    std::uint16_t offset = 0;
    static ErrorLocation of(const std::source_location& where);
};

// The message of a run-time error number ("Unprintable error" when it has none).
std::string_view errorMessage(int number);

// Fatal error report, then the closing sequence. Never returns.
[[noreturn]] void runtimeError(int number,
                               std::source_location where = std::source_location::current());
// "*Break*" at the cursor, then the closing sequence. Never returns.
[[noreturn]] void breakStop();
// The closing sequence. Never returns: it throws ProgramEnded, which main catches.
[[noreturn]] void endProgram();

// Thrown by endProgram once the closing sequence has run; carries nothing.
struct ProgramEnded {
    int errorNumber = 0;
};

}  // namespace pipeval
