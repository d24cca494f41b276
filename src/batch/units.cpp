#include "batch/units.h"

#include <cmath>
#include <cstdint>
#include <string>

#include "engine/working.h"

namespace pipeval::batch {

namespace {

std::string lowerCase(std::string_view s) {
    std::string out;
    for (char c : s) {
        if (c == ' ') continue;
        out.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
    }
    return out;
}

// An exact factor num/den of a conversion to inches or psi.
struct Ratio {
    std::uint64_t num;
    std::uint64_t den;
};

// 25.4 mm to the inch: 1 mm = 10/254 in = 5/127 in. 6894.757293168361 Pa to
// the psi: 1 kPa = 10^15/6894757293168361 psi, and so on.
constexpr std::uint64_t kPsiInMicroPa = 6894757293168361ULL;  // 10^-12 Pa
Ratio ratioOf(Unit unit) {
    switch (unit) {
        case Unit::mm: return {5, 127};
        case Unit::kPa: return {1000000000000000ULL, kPsiInMicroPa};
        case Unit::MPa: return {1000000000000000000ULL, kPsiInMicroPa};
        case Unit::bar: return {100000000000000000ULL, kPsiInMicroPa};
        default: return {1, 1};
    }
}

int bitLength(unsigned __int128 x) {
    int n = 0;
    while (x != 0) {
        ++n;
        x >>= 1;
    }
    return n;
}

// m * num / den * 2^exp rounded once to the nearest double, ties to even: the
// quotient is taken to at least 62 bits, the remainder decides the ties.
double roundedQuotient(std::uint64_t m, int exp, Ratio r) {
    unsigned __int128 n = static_cast<unsigned __int128>(m) * r.num;
    const int shift = 126 - bitLength(n);
    n <<= shift;
    exp -= shift;
    unsigned __int128 q = n / r.den;
    const bool inexact = n % r.den != 0;
    const int excess = bitLength(q) - 53;  // >= 62 - 53
    const unsigned __int128 dropped = q & ((static_cast<unsigned __int128>(1) << excess) - 1);
    const unsigned __int128 half = static_cast<unsigned __int128>(1) << (excess - 1);
    std::uint64_t kept = static_cast<std::uint64_t>(q >> excess);
    exp += excess;
    const bool roundUp = dropped > half || (dropped == half && (inexact || (kept & 1)));
    if (roundUp) ++kept;  // 2^53 when it carries: still exact as a double
    // ldexp rounds again only for a subnormal result, which no conversion here reaches from a normal input.
    return std::ldexp(static_cast<double>(kept), exp);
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
    switch (q) {
        case Quantity::MAOP:
        case Quantity::SMYS: return u == Unit::psi || u == Unit::kPa || u == Unit::MPa || u == Unit::bar;
        case Quantity::D:
        case Quantity::t:
        case Quantity::L: return u == Unit::in || u == Unit::mm;
        case Quantity::d: return u == Unit::in || u == Unit::mm || u == Unit::percent;
        case Quantity::F: return false;
    }
    return false;
}

double toMethodUnit(double v, Unit unit) {
    const Ratio r = ratioOf(unit);
    if (r.num == r.den || v == 0 || !std::isfinite(v)) return v;
    int exp = 0;
    const double frac = std::frexp(std::fabs(v), &exp);  // v = frac * 2^exp, frac in [0.5, 1)
    const auto m = static_cast<std::uint64_t>(std::ldexp(frac, 53));
    const double magnitude = roundedQuotient(m, exp - 53, r);
    return v < 0 ? -magnitude : magnitude;
}

std::optional<double> depthOfPercent(double pct, double t) {
    const Working d = Working(pct) / Working(100.0) * Working(t);
    if (d.failed() || d.beyondDoubleRange()) return std::nullopt;
    return d.toDouble();
}

}  // namespace pipeval::batch
