#pragma once
#include <optional>

namespace pipeval {

// Small formulas of the layers above the engine (tolerances, remaining life),
// evaluated as the engine evaluates its own: in the working format, each
// operation rounding once in the grouping written, the result rounded to the
// nearest double. None when an operation fails or the result is beyond the
// range of a double. They keep the working format (numeric/working_format.h)
// inside the engine: a file above it that held the format's inline code could
// not be shared between a program's x87 and software-format builds.

// d + percent / 100 * t: a depth with a tolerance given in percent of the wall.
std::optional<double> depthPlusPercentOfWall(double d, double percent, double t);
// a + b
std::optional<double> sumOf(double a, double b);

// Whether a depth d has reached K_DEEP * t, 80 % of the wall.
bool reachesDeepLimit(double d, double t);
// (K_DEEP * t - d) / rate: the years until a depth d growing by `rate` a year
// reaches 80 % of the wall.
std::optional<double> yearsToDeepLimit(double d, double t, double rate);

}  // namespace pipeval
