/*
 * Ends each formula: a fault carried inside its result becomes a thrown StepFailed, otherwise the
 * result passes on.
 */
#include "engine/steps.h"

namespace pipeval {

namespace {

void failIf(int fault, Step step) {
    if (fault != 0) throw StepFailed{step, fault};
}

double roundedToDouble(Working value, Step step) {
    failIf(value.fault(), step);
    // Checked before assign stores anything: 2^1024 is finite in the working format but would
    // become infinity as a double.
    if (value.beyondDoubleRange()) throw StepFailed{step, kOverflow};
    return value.toDouble();
}

}  // namespace

void assign(Field target, Working value, Step step) { *target.cell_ = roundedToDouble(value, step); }

Working compute(Working value, Step step) {
    failIf(value.fault(), step);
    return value;
}

bool holds(Condition condition, Step step) {
    failIf(condition.fault, step);
    return condition.isTrue;
}

double forPrint(Working value, Step step) { return roundedToDouble(value, step); }

}  // namespace pipeval
