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
// A decimal as shortestText writes it.
std::string decimalText(const Decimal& d);

// The decimal with the fewest significant digits that a correctly rounded
// reader (a spreadsheet's, pandas') reads back to exactly v, std::to_chars'
// shortest form, written as shortestText writes a decimal: a computed
// figure, which nobody types at a prompt, at a small part of the cost.
std::string roundTripText(double v);
void appendRoundTripText(std::string& out, double v);  // the same, added to `out`
// Its decimal (v finite, not 0), and the same found by trying each number of
// digits, the form a library without std::to_chars of doubles (the
// browser's) takes: both give the same decimal.
Decimal roundTripDecimal(double v);
Decimal roundTripDecimalBySearch(double v);

}  // namespace pipeval::batch
