#pragma once
#include "numeric/run_time_errors.h"

namespace pipeval {

// The endings of the program, on the installed session (runtime/session.h).
// Fatal error report, then the closing sequence. Never returns.
[[noreturn]] void runtimeError(int number, ErrorLocation where);
// "*Break*" at the cursor, then the closing sequence. Never returns.
[[noreturn]] void breakStop();
// The closing sequence. Never returns: it throws ProgramEnded, which main catches.
[[noreturn]] void endProgram();

// Thrown by endProgram once the closing sequence has run, with the cause of the ending.
struct ProgramEnded {
    int errorNumber = 0;
};

}  // namespace pipeval
