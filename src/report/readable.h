#pragma once
// Numbers for people to read: the list's own units, a few decimals. The
// figures themselves stay exact in the CSV; these are for the page, the dig
// list and the chart titles.
#include <array>
#include <string>
#include <string_view>

#include "batch/columns.h"
#include "batch/options.h"
#include "batch/units.h"
#include "report/chart.h"

namespace pipeval::report {

// The value rounded to at most `decimals` decimals, trailing zeros and a
// bare point dropped: 9.525 -> "9.525", 152.4 -> "152.4", 0.37401 -> "0.374",
// -0.0001 -> "0". With `fixed`, always that many decimals: 84 -> "84.0".
std::string readableNumber(double value, int decimals, bool fixed = false);

// A value of the method's unit (inches, psi) in another unit: mm, kPa, MPa, bar.
double fromMethodUnit(double value, batch::Unit unit);

// The units a list gives its values in: the column's bracketed unit, else
// the option's. A depth in percent of the wall is shown in the wall's unit.
struct ListUnits {
    std::array<batch::Unit, batch::kQuantityCount> of{};  // in, mm, psi, kPa, MPa, bar; none for F
    batch::Unit width = batch::Unit::in;
    std::string distance = "in";  // the log distance's unit
    batch::Unit operator[](batch::Quantity q) const { return of[static_cast<std::size_t>(q)]; }
};
ListUnits listUnitsOf(const batch::ColumnMap& map, const batch::BatchOptions& options);
ListUnits methodUnits();  // inches and psi

// A length or pressure of the method's unit as the list gives it: a value
// given in inches or psi as its shortest text ("0.375 in"), a converted one
// rounded to 3 decimals at most ("9.525 mm"); F without a unit.
std::string listValue(double methodValue, batch::Unit unit);

// "MAOP 1000 psi, D 24 in, t 9.525 mm (0.375 in), SMYS 52000 psi, F 0.72":
// each value as listValue gives it, a converted one with its value in
// inches or psi beside it rounded to 3 decimals.
std::string pipeTitle(const Pipe& pipe, const ListUnits& units);

}  // namespace pipeval::report
