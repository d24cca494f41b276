/*
 * Raises one working number to another: a failed operand is returned before any arithmetic, and a
 * fault becomes a failed result.
 */
#include "engine/power_method.h"

namespace pipeval {

Working power(Working x, Working y) {
    if (const Working* f = firstFailure(x, y)) return *f;
    const power_method::Outcome<WorkingFormat> outcome = power_method::power(x.value(), y.value());
    if (outcome.fault != 0) return Working::failure(outcome.fault);
    return Working::exact(outcome.value);
}

}  // namespace pipeval
