#pragma once
#include <optional>
#include <string_view>

#include "batch/options.h"

namespace pipeval::batch {

// The unit of a column or of a pipe-wide value. The method's own units are
// inches and psi; every other unit converts to them exactly.
enum class Unit : std::uint8_t { none, in, mm, psi, kPa, MPa, bar, percent };

// The unit named in a header's brackets ("mm", "in", "psi", "MPa", "kPa",
// "bar", "%", "%t", "%wt"), case-insensitive; nullopt for an unknown one.
std::optional<Unit> unitNamed(std::string_view name);
const char* unitName(Unit unit);

Unit unitOf(LengthUnit u);
Unit unitOf(PressureUnit u);

// True when a value of q may come in unit u (percent: the depth only; none:
// the option's unit applies).
bool unitFits(Quantity q, Unit u);

// The unit of a value without one in its header: the options' unit of its
// dimension (none for the design factor).
Unit optionUnit(Quantity q, const BatchOptions& options);

// The value in the method's unit (inches or psi): v taken as the decimal it
// shows (shortestDecimal: 50.8 for the double nearest 50.8) times the exact
// factor (25.4 mm to the inch, 6894.757293168361 Pa to the psi), computed
// exactly and rounded once to the nearest double, ties to even; an infinity
// beyond the range of a double. `in`, `psi` and `none` return v unchanged;
// `percent` is not a conversion (see depthOfPercent).
double toMethodUnit(double v, Unit unit);

// A depth in percent of the wall: (pct / 100) * t, pct as its decimal and t
// as it is, computed exactly and rounded once to a double; nullopt beyond
// the range of a double.
std::optional<double> depthOfPercent(double pct, double t);

}  // namespace pipeval::batch
