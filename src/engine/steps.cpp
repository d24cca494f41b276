#include "engine/steps.h"

namespace pipeval {

namespace {

// The smallest magnitude that rounds to infinity as a double: halfway between
// the largest double and 2^1024 (the tie goes to the even 2^1024).
constexpr long double kBeyondDoubleRange = 0x1.fffffffffffff8p1023L;

void reportIfFailed(int fault, const std::source_location& where) {
    if (fault != 0) runtimeError(fault, where);
}

double roundedToDouble(Working value, const std::source_location& where) {
    reportIfFailed(value.fault(), where);
    if (std::fabs(value.value()) >= kBeyondDoubleRange) runtimeError(kOverflow, where);
    return static_cast<double>(value.value());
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
