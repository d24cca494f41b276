/*
 * Evaluates small depth and remaining-life formulas in the working format and turns each result
 * into a double once, at the end.
 */
#include "engine/double_formulas.h"

#include "engine/constants.h"
#include "engine/working.h"

namespace pipeval {

namespace {

std::optional<double> asDouble(const Working& value) {
    if (value.failed() || value.beyondDoubleRange()) return std::nullopt;
    return value.toDouble();
}

}  // namespace

std::optional<double> depthPlusPercentOfWall(double d, double percent, double t) {
    return asDouble(Working(d) + Working(percent) / Working(100.0) * Working(t));
}

std::optional<double> sumOf(double a, double b) { return asDouble(Working(a) + Working(b)); }

bool reachesDeepLimit(double d, double t) { return (Working(d) >= Working(K_DEEP) * Working(t)).isTrue; }

// Negative once d is past the limit: t = 0.5, d = 0.5 and rate = 0.01 give about -10.
std::optional<double> yearsToDeepLimit(double d, double t, double rate) {
    return asDouble((Working(K_DEEP) * Working(t) - Working(d)) / Working(rate));
}

}  // namespace pipeval
