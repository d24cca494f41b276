/*
 * Takes the dialogue's typed numbers into the caller's fields, and ends the program when an input
 * line is cut short or the outcome failed at the stage given.
 */
#include "dialogue/statements.h"

#include "console/input.h"
#include "runtime/runtime.h"
#include "runtime/session.h"

namespace pipeval {

namespace {
// Where "Input past end of file" is reported: after the input statement.
constexpr ErrorLocation kInputStatement{0x1D3E, 0x0A7E};
}  // namespace

void ask(std::string_view prompt, double& field) {
    Session& s = session();
    LineEnding ending = inputNumber(s.console, *s.keyboard, prompt, field);
    if (ending != LineEnding::enter) stopForLineEnding(ending);
}

void stopForLineEnding(LineEnding ending) {
    // Any ending but the break key gets the end-of-file report, so callers rule out
    // LineEnding::enter first.
    if (ending == LineEnding::breakKey) breakStop();
    runtimeError(kInputPastEndOfFile, kInputStatement);
}

void stopIfFailedAt(const Outcome& outcome, Stage stage) {
    if (outcome.failsAt(stage))
        runtimeError(outcome.failure.errorNumber, errorLocationOf(outcome.failure.step));
}

}  // namespace pipeval
