#pragma once
#include <string>

#include "batch/exact_ratio.h"

namespace pipeval::batch {

// The decimal with the fewest significant digits that the program's number
// reader reads back to exactly v (v finite).
Decimal shortestDecimal(double v);

// That decimal as text the reader takes: fixed (".375", "1000", ".00001")
// when the point is at most 4 places before the first digit and at most 16
// after it, otherwise with an exponent ("1E-20", "1.5E+17" as "1.5E17").
// Typed at a prompt, it gives v.
std::string shortestText(double v);

}  // namespace pipeval::batch
