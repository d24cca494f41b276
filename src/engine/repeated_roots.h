#pragma once
#include "engine/working.h"

namespace pipeval {

// Two roots that an assessment takes more than once, and that a list takes
// again and again with the same operands: ((x^2)+1)^0.5 of the factors A and
// aAllow (whole thousandths, few distinct values), and (D*t)^0.5 of one pipe.
// Each is exactly the formula as written; a result is remembered by the
// thread that computed it, keyed on the exact bits of its operands, so a
// repeated evaluation returns the identical working value (or failure).
Working rootOfSquarePlusOne(double x);  // power(power(x, 2) + 1, 0.5)
Working rootOfProduct(double D, double t);  // power(D * t, 0.5)

}  // namespace pipeval
