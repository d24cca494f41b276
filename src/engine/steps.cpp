#include "engine/steps.h"

namespace pipeval {

namespace {

void reportIfFailed(int fault, const std::source_location& where) {
    if (fault != 0) runtimeError(fault, where);
}

double roundedToDouble(Working value, const std::source_location& where) {
    reportIfFailed(value.fault(), where);
    if (value.beyondDoubleRange()) runtimeError(kOverflow, where);
    return value.toDouble();
}

}  // namespace

void assign(Field target, Working value, std::source_location where) {
    *target.cell_ = roundedToDouble(value, where);
}

Working compute(Working value, std::source_location where) {
    reportIfFailed(value.fault(), where);
    return value;
}

bool holds(Condition condition, std::source_location where) {
    reportIfFailed(condition.fault, where);
    return condition.isTrue;
}

double forPrint(Working value, std::source_location where) { return roundedToDouble(value, where); }

}  // namespace pipeval
