#pragma once

namespace pipeval {

// The main loop: asks for a pipe and a defect, evaluates, and offers the same
// pipe again or a different one, for ever. Never returns.
[[noreturn]] void runEvaluationCycle();

// The evaluation stage of one turn: pressures, result screen, allowable-defect
// lines. Ends with a line end.
void runEvaluationStage();

}  // namespace pipeval
