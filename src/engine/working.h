#pragma once
#include "numeric/run_time_errors.h"
#include "numeric/working_format.h"

namespace pipeval {

// A value of a formula in the working format: the 80-bit extended format
// (64-bit significand, round to nearest even), from the x87 unit or in
// software (numeric/working_format.h). A double loads into it exactly;
// every operation rounds once, in the grouping the formula is written in.
//
// An operation that fails does not trap and sets no flag that anything reads:
// its result carries the run-time error number instead of a value, every later
// operation of the same formula passes that failure on untouched (the left
// operand's first), and the step that evaluates the formula (assign, compute,
// holds, forPrint in engine/steps.h) reports it. So the first failing operation
// of the first failing step ends the program, and nothing after it has effect.
class Working {
public:
    Working(double value) : value_(workingFromDouble(value)) {}  // exact: a double is a working value

    static Working exact(WorkingFormat value) { return Working(value, 0); }
    static Working failure(int errorNumber) { return Working(WorkingFormat{}, errorNumber); }
    // The result of an operation: a value outside the working range, or no
    // value at all, is an overflow. Underflow and inexact results pass.
    static Working result(WorkingFormat value) {
        if (!isFiniteValue(value)) return failure(kOverflow);
        return exact(value);
    }

    bool failed() const { return fault_ != 0; }
    int fault() const { return fault_; }  // the run-time error number, 0 for none
    WorkingFormat value() const { return value_; }
    // The double nearest to the value, ties to even; `beyondDoubleRange` when
    // that rounding would give an infinity (the value does not fit a field).
    bool beyondDoubleRange() const { return fabs(value_) >= kBeyondDoubleRange; }
    double toDouble() const { return pipeval::toDouble(value_); }

private:
    // The smallest magnitude that rounds to infinity as a double: halfway between
    // the largest double and 2^1024 (the tie goes to the even 2^1024).
    static constexpr WorkingFormat kBeyondDoubleRange = workingFromParts(0x3FFFFFFFFFFFFFULL, 970);

    Working(WorkingFormat value, int fault) : value_(value), fault_(fault) {}
    WorkingFormat value_;
    int fault_ = 0;
};

// The first failure of two operands, the left one first; null when both are good.
inline const Working* firstFailure(const Working& a, const Working& b) {
    if (a.failed()) return &a;
    if (b.failed()) return &b;
    return nullptr;
}

inline Working operator+(Working a, Working b) {
    if (const Working* f = firstFailure(a, b)) return *f;
    return Working::result(a.value() + b.value());
}

inline Working operator-(Working a, Working b) {
    if (const Working* f = firstFailure(a, b)) return *f;
    return Working::result(a.value() - b.value());
}

inline Working operator*(Working a, Working b) {
    if (const Working* f = firstFailure(a, b)) return *f;
    return Working::result(a.value() * b.value());
}

// Zero by zero has no defined result, which counts before the division by zero.
inline Working operator/(Working a, Working b) {
    if (const Working* f = firstFailure(a, b)) return *f;
    if (isZeroValue(b.value())) return Working::failure(isZeroValue(a.value()) ? kOverflow : kDivisionByZero);
    return Working::result(a.value() / b.value());
}

// The greatest whole number not above x, in the working format. Never fails.
inline Working floor(Working x) {
    if (x.failed()) return x;
    return Working::exact(floor(x.value()));
}

// x^y: the power through a base-2 logarithm and exponential (engine/power.cpp).
Working power(Working x, Working y);

// The outcome of a comparison: exact, on the working values. A failed operand
// makes the comparison fail too; the step `holds` reports it.
struct Condition {
    bool isTrue = false;
    int fault = 0;
};

template <typename Compare>
Condition compareWorking(Working a, Working b, Compare compare) {
    if (const Working* f = firstFailure(a, b)) return {false, f->fault()};
    return {compare(a.value(), b.value()), 0};
}

inline Condition operator<(Working a, Working b) {
    return compareWorking(a, b, [](WorkingFormat x, WorkingFormat y) { return x < y; });
}
inline Condition operator<=(Working a, Working b) {
    return compareWorking(a, b, [](WorkingFormat x, WorkingFormat y) { return x <= y; });
}
inline Condition operator>(Working a, Working b) {
    return compareWorking(a, b, [](WorkingFormat x, WorkingFormat y) { return x > y; });
}
inline Condition operator>=(Working a, Working b) {
    return compareWorking(a, b, [](WorkingFormat x, WorkingFormat y) { return x >= y; });
}

}  // namespace pipeval
