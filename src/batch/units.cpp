/*
 * Names units, tells which quantities they suit and converts values to inches or psi. A name from
 * a header becomes a Unit through unitNamed, unitFits checks it against the quantity, and
 * optionUnit gives the unit where the header has none. toMethodUnit and depthOfPercent take a
 * reported number as the decimal it shows and leave the product to exactlyRounded, so that a
 * result is rounded once.
 */
#include "batch/units.h"

#include <cmath>
#include <cstdint>
#include <string>

#include "batch/exact_ratio.h"
#include "batch/shortest_text.h"

namespace pipeval::batch {

namespace {

// Drops blanks as well as case, so "# / SQ.IN." compares equal to "#/sq.in.".
std::string lowerCase(std::string_view s) {
    std::string out;
    for (char c : s) {
        if (c == ' ') continue;
        out.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
    }
    return out;
}

// The exact factor num/den to inches or psi. 25.4 mm to the inch: 1 mm =
// 10/254 in = 5/127 in. 6894.757293168361 Pa to the psi: 1 kPa =
// 10^15/6894757293168361 psi, and so on.
struct Ratio {
    std::uint64_t num;
    std::uint64_t den;
};

constexpr std::uint64_t kPsiInPicoPa = 6894757293168361ULL;  // 10^-12 Pa
// Whole numbers keep the factors exact: 1 MPa is 10^18 of the 10^-12 Pa that kPsiInPicoPa counts
// in, which still fits 64 bits.
Ratio ratioOf(Unit unit) {
    switch (unit) {
        case Unit::mm: return {5, 127};
        case Unit::kPa: return {1000000000000000ULL, kPsiInPicoPa};
        case Unit::MPa: return {1000000000000000000ULL, kPsiInPicoPa};
        case Unit::bar: return {100000000000000000ULL, kPsiInPicoPa};
        default: return {1, 1};
    }
}

}  // namespace

std::optional<Unit> unitNamed(std::string_view name) {
    const std::string n = lowerCase(name);
    if (n == "mm") return Unit::mm;
    if (n == "in" || n == "inch" || n == "inches" || n == "\"") return Unit::in;
    if (n == "psi" || n == "#/sq.in." || n == "#/sqin") return Unit::psi;
    if (n == "kpa") return Unit::kPa;
    if (n == "mpa") return Unit::MPa;
    if (n == "bar") return Unit::bar;
    if (n == "%" || n == "%t" || n == "%wt") return Unit::percent;
    return std::nullopt;
}

const char* unitName(Unit unit) {
    switch (unit) {
        case Unit::none: return "";
        case Unit::in: return "in";
        case Unit::mm: return "mm";
        case Unit::psi: return "psi";
        case Unit::kPa: return "kPa";
        case Unit::MPa: return "MPa";
        case Unit::bar: return "bar";
        case Unit::percent: return "%";
    }
    return "";
}

Unit unitOf(LengthUnit u) { return u == LengthUnit::mm ? Unit::mm : Unit::in; }

Unit unitOf(PressureUnit u) {
    switch (u) {
        case PressureUnit::psi: return Unit::psi;
        case PressureUnit::kPa: return Unit::kPa;
        case PressureUnit::MPa: return Unit::MPa;
        case PressureUnit::bar: return Unit::bar;
    }
    return Unit::psi;
}

bool unitFits(Quantity q, Unit u) {
    if (u == Unit::none) return true;
    switch (quantityInfo(q).dimension) {
        case Dimension::pressure: return u == Unit::psi || u == Unit::kPa || u == Unit::MPa || u == Unit::bar;
        case Dimension::length: return u == Unit::in || u == Unit::mm || (u == Unit::percent && q == Quantity::d);
        case Dimension::factor: break;
    }
    return false;
}

Unit optionUnit(Quantity q, const BatchOptions& options) {
    switch (quantityInfo(q).dimension) {
        case Dimension::pressure: return unitOf(options.pressureUnit);
        case Dimension::length: return unitOf(options.lengthUnit);
        case Dimension::factor: break;
    }
    return Unit::none;
}

double toMethodUnit(double v, Unit unit) {
    const Ratio r = ratioOf(unit);
    // Zero and non-finite values come back as they are, before shortestDecimal sees them.
    // Otherwise 50.8 mm becomes 50.8 * 5 / 127 = 2 in.
    if (r.num == r.den || v == 0 || !std::isfinite(v)) return v;
    return exactlyRounded(shortestDecimal(v), 0, r.num, r.den);
}

// t = m * 2^e with a whole m of 53 bits; d = pct * m * 2^e / 100.
std::optional<double> depthOfPercent(double pct, double t) {
    if (!std::isfinite(pct) || !std::isfinite(t)) return std::nullopt;
    int e = 0;
    const double fraction = std::frexp(std::fabs(t), &e);
    // For t = .375, frexp gives .75 and e = -1: m is .75 * 2^53 and the exponent passed on is -54,
    // so no bit of t is lost.
    const auto m = static_cast<std::uint64_t>(std::ldexp(fraction, 53));
    Decimal p = shortestDecimal(pct);
    // m comes from the absolute value of t, so the sign of t is folded into the decimal.
    p.negative = p.negative != std::signbit(t);
    const double d = exactlyRounded(p, e - 53, m, 100);
    if (!std::isfinite(d)) return std::nullopt;
    return d;
}

}  // namespace pipeval::batch
