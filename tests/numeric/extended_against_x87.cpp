// The software working format against the x87 unit, bit for bit, on random
// operands: every operation of Extended and the hardware's result for the same
// bits. The exact operations (+, -, *, /, floor, comparisons, conversions,
// the number reader's decimal conversion) must agree on every operand; for
// the logarithm and the exponential the share that differs, the largest
// difference in units of the last place and how often each of the two is not
// correctly rounded (MPFR, at 256 bits, as the judge) are reported; the power must agree on its known
// cases, and on realistic evaluations its differences are reported.
//
//   pipeval_extended_check [--operands N] [--seed S]
//
// Exit status 0 when everything that must agree does.
#include <cfloat>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include <mpfr.h>

#include "engine/constants.h"
#include "engine/power_method.h"
#include "numeric/decimal_scale.h"
#include "numeric/extended.h"
#include "numeric/x87.h"

namespace pipeval {
namespace {

__extension__ typedef __int128 i128;

Extended fromX87(long double x) {
    std::uint64_t significand;
    std::uint16_t signAndExponent;
    std::memcpy(&significand, &x, 8);
    std::memcpy(&signAndExponent, reinterpret_cast<const char*>(&x) + 8, 2);
    return Extended::fromBits(signAndExponent, significand);
}

long double toX87(Extended x) {
    long double value = 0;
    const std::uint64_t significand = x.significand();
    const std::uint16_t signAndExponent = x.signAndExponent();
    std::memcpy(&value, &significand, 8);
    std::memcpy(reinterpret_cast<char*>(&value) + 8, &signAndExponent, 2);
    return value;
}

bool sameBits(Extended a, Extended b) {
    if (a.isNan() && b.isNan()) return true;
    return a.signAndExponent() == b.signAndExponent() && a.significand() == b.significand();
}

bool sameBits(double a, double b) {
    if (std::isnan(a) && std::isnan(b)) return true;
    return std::memcmp(&a, &b, sizeof a) == 0;
}

std::string show(Extended x) {
    char text[64];
    std::snprintf(text, sizeof text, "%04x:%016" PRIx64 " (%La)", x.signAndExponent(), x.significand(), toX87(x));
    return text;
}

// Units in the last place between two finite values of one sign.
i128 ulpsApart(Extended a, Extended b) {
    auto key = [](Extended x) {
        const i128 magnitude = (i128{x.biasedExponent()} << 63) + (x.significand() & ~(std::uint64_t{1} << 63)) +
                               (x.biasedExponent() == 0 ? (x.significand() & (std::uint64_t{1} << 63)) : 0);
        return x.isNegative() ? -magnitude : magnitude;
    };
    const i128 d = key(a) - key(b);
    return d < 0 ? -d : d;
}

// ---- operands ----------------------------------------------------------

class Operands {
public:
    explicit Operands(std::uint64_t seed) : random_(seed) {}

    std::uint64_t bits() { return random_(); }
    int below(int n) { return static_cast<int>(random_() % static_cast<std::uint64_t>(n)); }

    // A finite value of the given biased exponent (0: subnormal or zero).
    Extended withExponent(int biased, std::uint64_t significand) {
        const std::uint16_t sign = (bits() & 1) ? 0x8000 : 0;
        if (biased <= 0) return Extended::fromBits(sign, significand >> 1 >> below(64));
        if (biased >= Extended::kMaxBiased) biased = Extended::kMaxBiased - 1;
        return Extended::fromBits(static_cast<std::uint16_t>(sign | biased), significand | (std::uint64_t{1} << 63));
    }

    // A significand: random, with few bits set (exact results and ties), or
    // with long runs of ones (carries).
    std::uint64_t significand() {
        switch (below(4)) {
            case 0: return bits() & (bits() | bits() << 40);
            case 1: {
                const int width = 1 + below(64);
                return width == 64 ? bits() : (bits() & ((std::uint64_t{1} << width) - 1)) << (64 - width);
            }
            case 2: return ~std::uint64_t{0} << below(64);
            default: return bits();
        }
    }

    Extended any() {
        switch (below(8)) {
            case 0: return withExponent(below(Extended::kMaxBiased), significand());  // the whole range
            case 1: return withExponent(below(80), significand());                      // subnormal and near
            case 2: return withExponent(Extended::kMaxBiased - 1 - below(80), significand());  // near overflow
            case 3: return Extended(doubleValue());
            case 4: return Extended::fromInteger(static_cast<std::int64_t>(bits() >> below(64)) - 1000);
            default: return withExponent(Extended::kBias - 70 + below(140), significand());  // ordinary sizes
        }
    }

    // A second operand near the first in size: cancellation, alignment, ties.
    Extended near(Extended a) {
        if (below(16) == 0) return Extended();
        const int biased = a.biasedExponent() + below(140) - 70;
        return withExponent(biased, significand());
    }

    double doubleValue() {
        std::uint64_t pattern = bits();
        if (below(4) == 0) pattern &= 0x800FFFFFFFFFFFFFULL | (static_cast<std::uint64_t>(below(3)) << 52);  // subnormal and near
        double value;
        std::memcpy(&value, &pattern, sizeof value);
        return value;
    }

private:
    std::mt19937_64 random_;
};

// ---- the checks ---------------------------------------------------------

struct Tally {
    std::string name;
    long checked = 0;
    long differing = 0;
    i128 largestUlps = 0;
    long judged = 0;          // results held against the correctly rounded value (MPFR)
    long x87Misrounded = 0;   // ... where the x87 one is not it
    long softMisrounded = 0;  // ... where the software one is not it
    long doubleDiffering = 0;  // differing results that still differ once rounded to doubles
    bool mustAgree = true;
    std::string firstDifference;

    void note(bool same, const std::function<std::string()>& describe) {
        ++checked;
        if (same) return;
        if (differing++ == 0) firstDifference = describe();
    }

    void report() const {
        std::printf("%-22s %10ld operands  %8ld differ (%.6f %%)", name.c_str(), checked, differing,
                    checked ? 100.0 * static_cast<double>(differing) / static_cast<double>(checked) : 0.0);
        if (!mustAgree) std::printf("  largest %lld ulp", static_cast<long long>(largestUlps));
        if (judged > 0)
            std::printf("; not correctly rounded: software %ld, x87 %ld of %ld", softMisrounded, x87Misrounded, judged);
        std::printf("\n");
        if (doubleDiffering > 0) std::printf("    of them %ld differ as doubles\n", doubleDiffering);
        if (differing > 0) std::printf("    first: %s\n", firstDifference.c_str());
    }
    bool failed() const { return mustAgree && differing > 0; }
};

using Binary = Extended (*)(Extended, Extended);
using BinaryX87 = long double (*)(long double, long double);

void checkBinary(Tally& tally, Operands& operands, long count, Binary soft, BinaryX87 hard) {
    for (long i = 0; i < count; ++i) {
        const Extended a = operands.any();
        const Extended b = operands.below(2) ? operands.near(a) : operands.any();
        const Extended mine = soft(a, b);
        const Extended x87 = fromX87(hard(toX87(a), toX87(b)));
        tally.note(sameBits(mine, x87), [&] { return show(a) + " , " + show(b) + " -> " + show(mine) + " x87 " + show(x87); });
    }
}

void checkFloor(Tally& tally, Operands& operands, long count) {
    for (long i = 0; i < count; ++i) {
        Extended a = operands.any();
        if (operands.below(2)) a = operands.withExponent(Extended::kBias - 2 + operands.below(70), operands.significand());
        const Extended mine = floor(a);
        const Extended x87 = fromX87(std::floor(toX87(a)));
        tally.note(sameBits(mine, x87), [&] { return show(a) + " -> " + show(mine) + " x87 " + show(x87); });
    }
}

void checkComparisons(Tally& tally, Operands& operands, long count) {
    for (long i = 0; i < count; ++i) {
        const Extended a = operands.any();
        const Extended b = operands.below(4) == 0 ? a : operands.below(2) ? operands.near(a) : operands.any();
        const long double x = toX87(a), y = toX87(b);
        const bool same = (a < b) == (x < y) && (a <= b) == (x <= y) && (a == b) == (x == y) &&
                          (a > b) == (x > y) && (a >= b) == (x >= y);
        tally.note(same, [&] { return show(a) + " , " + show(b); });
    }
}

void checkFromDouble(Tally& tally, Operands& operands, long count) {
    for (long i = 0; i < count; ++i) {
        const double d = operands.doubleValue();
        const Extended mine(d);
        const Extended x87 = fromX87(static_cast<long double>(d));
        tally.note(sameBits(mine, x87), [&] { return show(x87) + " from double -> " + show(mine); });
    }
}

// Values near the double range's edges and on the halfway points of doubles.
Extended nearDoubleGrid(Operands& operands) {
    const int exponents[] = {-1075 - operands.below(12), -1022 - operands.below(60) + 20, 1023 - operands.below(3),
                             1024, operands.below(2000) - 1000};
    const int e = exponents[operands.below(5)];
    std::uint64_t significand = operands.significand();
    if (operands.below(2)) significand = (significand & ~std::uint64_t{0x7FF}) | (static_cast<std::uint64_t>(operands.below(3)) << 10);
    return operands.withExponent(e + Extended::kBias, significand);
}

void checkToDouble(Tally& tally, Operands& operands, long count) {
    for (long i = 0; i < count; ++i) {
        const Extended a = operands.below(2) ? nearDoubleGrid(operands) : operands.any();
        const double mine = a.toDouble();
        const double x87 = static_cast<double>(toX87(a));
        tally.note(sameBits(mine, x87), [&] {
            char text[80];
            std::snprintf(text, sizeof text, " -> %a x87 %a", mine, x87);
            return show(a) + text;
        });
    }
}

void checkFromUnsigned(Tally& tally, Operands& operands, long count) {
    for (long i = 0; i < count; ++i) {
        const std::uint64_t u = operands.bits() >> operands.below(64);
        const Extended mine = Extended::fromUnsigned(u);
        const Extended x87 = fromX87(static_cast<long double>(u));
        tally.note(sameBits(mine, x87), [&] { return std::to_string(u) + " -> " + show(mine); });
    }
}

// M as the reader forms it: 18 digits, often a short decimal with zeros appended.
void checkDecimal(Tally& tally, Operands& operands, long count) {
    for (long i = 0; i < count; ++i) {
        const int digits = 1 + operands.below(18);
        std::uint64_t m = 1 + operands.bits() % 9;
        for (int d = 1; d < digits; ++d) m = m * 10 + operands.bits() % 10;
        for (int d = digits; d < 18; ++d) m *= 10;
        const int k = operands.below(2) ? operands.below(661) - 346 : operands.below(60) - 40;
        const DecimalMagnitude mine = decimalMagnitude<Extended>(m, k);
        const DecimalMagnitude x87 = decimalMagnitude<long double>(m, k);
        tally.note(mine.overflow == x87.overflow && sameBits(mine.value, x87.value),
                   [&] { return std::to_string(m) + "e" + std::to_string(k); });
    }
}

// The exact value from MPFR at 256 bits, rounded once to the working format
// (64-bit significand, the x87 exponent range with its subnormals).
class Reference {
public:
    Reference() {
        mpfr_inits2(256, a_, b_, r_, nullptr);
        mpfr_init2(t_, 64);
    }
    ~Reference() { mpfr_clears(a_, b_, r_, t_, nullptr); }
    Extended yLog2x(long double y, long double x) {
        mpfr_set_ld(a_, x, MPFR_RNDN);
        mpfr_set_ld(b_, y, MPFR_RNDN);
        mpfr_log2(r_, a_, MPFR_RNDN);
        mpfr_mul(r_, r_, b_, MPFR_RNDN);
        return rounded();
    }
    Extended twoToMinusOne(long double f) {
        if (f == 0) return fromX87(f);  // 2^(+-0) - 1 is that zero
        mpfr_set_ld(a_, f, MPFR_RNDN);
        mpfr_const_log2(b_, MPFR_RNDN);
        mpfr_mul(a_, a_, b_, MPFR_RNDN);  // t = f ln 2
        if (std::fabs(f) < 0x1p-100L) {
            // e^t - 1 = t + t^2/2 + ... to far beyond 256 bits (mpfr_expm1 does not take such a t)
            mpfr_sqr(r_, a_, MPFR_RNDN);
            mpfr_div_2ui(r_, r_, 1, MPFR_RNDN);
            mpfr_add(r_, r_, a_, MPFR_RNDN);
        } else {
            mpfr_expm1(r_, a_, MPFR_RNDN);
        }
        return rounded();
    }

private:
    // Nearest working value of r_ (finite): 64 significant bits, fewer below
    // 2^-16382 (the subnormals, on the grid of 2^-16445).
    Extended rounded() {
        const std::uint16_t sign = mpfr_signbit(r_) ? 0x8000 : 0;
        if (mpfr_zero_p(r_)) return Extended::fromBits(sign, 0);
        const long leadingBitExponent = mpfr_get_exp(r_) - 1;  // r_ = m 2^e, m in [1/2, 1)
        const long bits = leadingBitExponent >= -16382 ? 64 : 64 - (-16382 - leadingBitExponent);
        if (bits <= 0) {  // below the smallest subnormal: to it or to zero, ties to the even zero
            mpfr_set_prec(t_, 64);
            mpfr_abs(t_, r_, MPFR_RNDN);
            const bool aboveHalf = mpfr_cmp_ui_2exp(t_, 1, -16446) > 0;
            return Extended::fromBits(sign, aboveHalf ? 1 : 0);
        }
        mpfr_set_prec(t_, bits);
        mpfr_abs(t_, r_, MPFR_RNDN);  // rounds once, to nearest even
        const long lead = mpfr_get_exp(t_) - 1;  // a carry may have raised it
        if (lead >= -16382) {
            mpfr_mul_2si(t_, t_, 63 - lead, MPFR_RNDN);
            return Extended::fromBits(static_cast<std::uint16_t>(sign | (lead + Extended::kBias)), mpfr_get_ui(t_, MPFR_RNDN));
        }
        mpfr_mul_2si(t_, t_, 16445, MPFR_RNDN);
        return Extended::fromBits(sign, mpfr_get_ui(t_, MPFR_RNDN));
    }
    mpfr_t a_, b_, r_, t_;
};

void notePrimitive(Tally& tally, Extended mine, Extended x87, const std::function<Extended()>& reference,
                   const std::function<std::string()>& describe) {
    const bool same = sameBits(mine, x87);
    tally.note(same, describe);
    if (!same && mine.isFinite() && x87.isFinite() && mine.isNegative() == x87.isNegative()) {
        const i128 ulps = ulpsApart(mine, x87);
        if (ulps > tally.largestUlps) tally.largestUlps = ulps;
    }
    if (!x87.isFinite()) return;
    const Extended exact = reference();
    ++tally.judged;
    tally.softMisrounded += !sameBits(exact, mine);
    tally.x87Misrounded += !sameBits(exact, x87);

}

Reference reference;

// x > 0: the whole range, near 1 and the sizes of pipe figures; y: the
// exponents of the program (2 and 1/2), small whole numbers and anything.
void checkLog2(Tally& tally, Operands& operands, long count) {
    for (long i = 0; i < count; ++i) {
        Extended x;
        switch (operands.below(4)) {
            case 0: x = fabs(operands.any()); break;
            case 1: x = Extended(1.0) + operands.withExponent(Extended::kBias - 1 - operands.below(64), operands.bits()); break;
            default: x = fabs(operands.withExponent(Extended::kBias - 12 + operands.below(30), operands.bits()));
        }
        if (x.isZero()) continue;
        const Extended ys[] = {Extended(2.0), Extended(0.5), Extended(1.0), Extended::fromInteger(operands.below(9) - 4),
                               operands.withExponent(Extended::kBias - 20 + operands.below(40), operands.bits())};
        const Extended y = ys[operands.below(5)];
        const Extended mine = yLog2x(y, x);
        const Extended x87 = fromX87(yLog2x(toX87(y), toX87(x)));
        notePrimitive(tally, mine, x87, [&] { return reference.yLog2x(toX87(y), toX87(x)); },
                      [&] { return show(y) + " * log2 " + show(x) + " -> " + show(mine) + " x87 " + show(x87); });
    }
}

void checkExp2(Tally& tally, Operands& operands, long count) {
    for (long i = 0; i < count; ++i) {
        Extended f = operands.withExponent(Extended::kBias - 1 - operands.below(70), operands.bits());
        if (operands.below(8) == 0) f = operands.withExponent(operands.below(3), operands.bits());  // subnormal
        const Extended mine = twoToMinusOne(f);
        const Extended x87 = fromX87(twoToMinusOne(toX87(f)));
        notePrimitive(tally, mine, x87, [&] { return reference.twoToMinusOne(toX87(f)); },
                      [&] { return "2^" + show(f) + " - 1 -> " + show(mine) + " x87 " + show(x87); });
    }
}

bool samePower(Extended x, Extended y) {
    const auto mine = power_method::power(x, y);
    const auto x87 = power_method::power(toX87(x), toX87(y));
    return mine.fault == x87.fault && sameBits(mine.value, fromX87(x87.value));
}

// The bases the program raises: products and quotients of pipe figures and
// thousandth factors, formed in the working format, to the powers 2 and 1/2.
Extended realisticBase(Operands& operands) {
    std::uniform_real_distribution<double> diameter(2, 60), wall(0.05, 2), length(0.01, 200), factor(0, 40);
    std::mt19937_64 random(operands.bits());
    switch (operands.below(4)) {
        case 0: return Extended(diameter(random)) * Extended(wall(random));
        case 1: return Extended(length(random)) / Extended(std::sqrt(diameter(random) * wall(random)));
        case 2: {
            const Extended a = floor(Extended(factor(random)) * Extended(K_THOUSAND)) * Extended(K_MILLI);
            return a;
        }
        default: return Extended(factor(random)) * Extended(factor(random)) + Extended(1.0);
    }
}

void checkPower(Tally& tally, Operands& operands, long count) {
    for (long i = 0; i < count; ++i) {
        const Extended x = realisticBase(operands);
        const Extended y = operands.below(2) ? Extended(2.0) : Extended(0.5);
        tally.note(samePower(x, y), [&] { return show(x) + " ^ " + show(y); });
        if (!samePower(x, y)) {
            const auto mine = power_method::power(x, y);
            const auto x87 = power_method::power(toX87(x), toX87(y));
            tally.doubleDiffering += mine.value.toDouble() != static_cast<double>(x87.value);
            const i128 ulps = ulpsApart(mine.value, fromX87(x87.value));
            if (ulps > tally.largestUlps) tally.largestUlps = ulps;
        }
    }
}

// The cases the power is known by: special values, failures, the limits of z.
void checkPowerCases(Tally& tally) {
    const double cases[][2] = {
        {0, 0.5}, {-0.0, 0.5}, {0, 2}, {-3, 2}, {1, 0.5}, {-4, 0.5}, {4, 0.5}, {2, 2}, {0, 0}, {-5, 0},
        {7, -0.0}, {-2, 3}, {-2, -2}, {0.25, 0.5}, {2, -1}, {-4, 2.5}, {-4, 0x1p64}, {0, -1}, {-0.0, -0.5},
        {2, 40000}, {2, 20000}, {-2, 20001}, {10, 1e300}, {0.5, 1e300}, {2, -40000}, {2, -16400},
        {2, -16445}, {2, 32767.25}, {2, -32767.25}, {2, 32767.5}, {2, -32767.5}, {2, 0.5}, {3, 0.5},
        {0.75 * 0.75 + 1, 0.5}, {24 * 0.375, 0.5}, {0.893, 2}, {1.786, 2}, {4, 2},
    };
    for (const auto& c : cases) {
        const Extended x(c[0]), y(c[1]);
        tally.note(samePower(x, y), [&] { return show(x) + " ^ " + show(y); });
    }
    for (int k = -12; k <= 12; ++k) {
        const Extended y = Extended::fromInteger(k) + Extended(0.5);
        tally.note(samePower(Extended(2.0), y), [&] { return "2 ^ " + show(y); });
    }
}

}  // namespace
}  // namespace pipeval

int main(int argc, char** argv) {
    using namespace pipeval;
    long operands = 100000;
    std::uint64_t seed = 1;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--operands") == 0) operands = std::atol(argv[i + 1]);
        else if (std::strcmp(argv[i], "--seed") == 0) seed = std::strtoull(argv[i + 1], nullptr, 10);
        else {
            std::fprintf(stderr, "usage: %s [--operands N] [--seed S]\n", argv[0]);
            return 2;
        }
    }
    Operands source(seed);
    std::vector<Tally> tallies;
    auto run = [&](const char* name, bool mustAgree, const std::function<void(Tally&)>& check) {
        Tally tally;
        tally.name = name;
        tally.mustAgree = mustAgree;
        check(tally);
        tally.report();
        std::fflush(stdout);
        tallies.push_back(tally);
    };
    const long n = operands;
    run("add", true, [&](Tally& t) { checkBinary(t, source, n, [](Extended a, Extended b) { return a + b; }, [](long double a, long double b) { return a + b; }); });
    run("subtract", true, [&](Tally& t) { checkBinary(t, source, n, [](Extended a, Extended b) { return a - b; }, [](long double a, long double b) { return a - b; }); });
    run("multiply", true, [&](Tally& t) { checkBinary(t, source, n, [](Extended a, Extended b) { return a * b; }, [](long double a, long double b) { return a * b; }); });
    run("divide", true, [&](Tally& t) { checkBinary(t, source, n, [](Extended a, Extended b) { return a / b; }, [](long double a, long double b) { return a / b; }); });
    run("floor", true, [&](Tally& t) { checkFloor(t, source, n); });
    run("compare", true, [&](Tally& t) { checkComparisons(t, source, n); });
    run("from double", true, [&](Tally& t) { checkFromDouble(t, source, n); });
    run("to double", true, [&](Tally& t) { checkToDouble(t, source, n); });
    run("from integer", true, [&](Tally& t) { checkFromUnsigned(t, source, n); });
    run("decimal conversion", true, [&](Tally& t) { checkDecimal(t, source, n); });
    run("y*log2(x)", false, [&](Tally& t) { checkLog2(t, source, n); });
    run("2^f-1", false, [&](Tally& t) { checkExp2(t, source, n); });
    run("power cases", true, [&](Tally& t) { checkPowerCases(t); });
    // The power's last bit follows the logarithm and exponential, where the x87
    // unit is not always correctly rounded: reported, not required.
    run("power realistic", false, [&](Tally& t) { checkPower(t, source, n / 10 > 0 ? n / 10 : 1); });
    bool failed = false;
    for (const Tally& t : tallies) failed = failed || t.failed();
    std::printf(failed ? "DIFFERENCES where the formats must agree\n"
                       : "every exact operation and every known power case agrees with the x87 unit\n");
    return failed ? 1 : 0;
}
