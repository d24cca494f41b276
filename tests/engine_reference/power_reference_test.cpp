// The power against a correctly rounded reference: MPFR at the 64-bit precision
// of the working format, over the squares and square roots the assessment forms.
// The power's last bits follow the x87 logarithm and exponential, so it may
// differ from the reference; this measures how often and by how much.
#include <gtest/gtest.h>
#include <mpfr.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <random>
#include <vector>

#include "engine/constants.h"
#include "engine/working.h"
#include "support/working_values.h"

namespace pipeval {
namespace {

// x^y correctly rounded to 64 bits.
long double correctlyRoundedPower(long double x, long double y) {
    mpfr_t rx, ry, r;
    mpfr_inits2(64, rx, ry, r, static_cast<mpfr_ptr>(nullptr));
    mpfr_set_ld(rx, x, MPFR_RNDN);  // exact: 64-bit significands
    mpfr_set_ld(ry, y, MPFR_RNDN);
    mpfr_pow(r, rx, ry, MPFR_RNDN);
    long double result = mpfr_get_ld(r, MPFR_RNDN);
    mpfr_clears(rx, ry, r, static_cast<mpfr_ptr>(nullptr));
    return result;
}

// 64-bit rounding of a value computed at 256 bits.
constexpr mpfr_prec_t kWide = 256;

// The power's own algorithm with correctly rounded primitives: z = y*log2|x|
// and 2^|f| - 1 each rounded once to 64 bits from a 256-bit value, the rest
// as the power does it (the exponents here are even or 0.5). The difference
// to it is what the x87 primitives add.
long double algorithmWithRoundedPrimitives(long double x, long double y) {
    x = std::fabs(x);
    mpfr_t w, wy, narrow;
    mpfr_init2(w, kWide);
    mpfr_init2(wy, kWide);
    mpfr_init2(narrow, 64);
    mpfr_set_ld(w, x, MPFR_RNDN);
    mpfr_set_ld(wy, y, MPFR_RNDN);
    mpfr_log2(w, w, MPFR_RNDN);
    mpfr_mul(w, w, wy, MPFR_RNDN);
    mpfr_set(narrow, w, MPFR_RNDN);
    long double z = mpfr_get_ld(narrow, MPFR_RNDN);
    long double n = std::nearbyint(z);  // ties to even in the default rounding mode
    long double f = z - n;
    mpfr_set_ld(w, std::fabs(f), MPFR_RNDN);
    mpfr_exp2(w, w, MPFR_RNDN);
    mpfr_sub_ui(w, w, 1, MPFR_RNDN);
    mpfr_set(narrow, w, MPFR_RNDN);
    long double twoToF = 1 + mpfr_get_ld(narrow, MPFR_RNDN);
    mpfr_clears(w, wy, narrow, static_cast<mpfr_ptr>(nullptr));
    if (f < 0) twoToF = 1 / twoToF;
    return std::ldexp(twoToF, static_cast<int>(n));
}

// How many working-format steps lie between a and b (capped at 64).
int stepsApart(long double a, long double b) {
    int steps = 0;
    while (a != b && steps < 64) {
        a = std::nextafter(a, b);
        ++steps;
    }
    return steps;
}

// What the algorithm itself allows: an error of one unit in the last place of
// z = y*log2|x| (2^e <= |z| < 2^(e+1)) moves the result by up to 2 ln 2 * 2^e
// ulp; 2^|f| - 1, the sum and the reciprocal add up to two more.
int algorithmBound(long double x, long double y) {
    long double z = y * std::log2(std::fabs(x));
    int e = z == 0 ? -64 : std::ilogb(z);
    return static_cast<int>(std::ceil(2 * std::log(2.0L) * std::ldexp(1.0L, e))) + 2;
}

struct Tally {
    const char* name;
    long total = 0;
    long differing = 0;       // from the correctly rounded power
    long doubleDiffering = 0;  // the same, once both are rounded to doubles
    int largest = 0;
    long primitiveDiffering = 0;  // from the algorithm with correctly rounded primitives
    int primitiveLargest = 0;
    long beyondBound = 0;  // differences (from either) beyond the bound of the algorithm
    int algorithmLargest = 0;  // exact primitives against the correctly rounded power

    void add(long double x, long double y) {
        Working ours = power(exactWorking(x), exactWorking(y));
        ASSERT_FALSE(ours.failed()) << x << "^" << y;
        long double rounded = correctlyRoundedPower(x, y);
        long double exactPrimitives = algorithmWithRoundedPrimitives(x, y);
        int steps = stepsApart(asLongDouble(ours.value()), rounded);
        int primitiveSteps = stepsApart(asLongDouble(ours.value()), exactPrimitives);
        algorithmLargest = std::max(algorithmLargest, stepsApart(exactPrimitives, rounded));
        ++total;
        differing += steps > 0;
        doubleDiffering += ours.toDouble() != static_cast<double>(rounded);
        largest = std::max(largest, steps);
        int bound = algorithmBound(x, y);
        beyondBound += steps > bound || primitiveSteps > bound;
        primitiveDiffering += primitiveSteps > 0;
        primitiveLargest = std::max(primitiveLargest, primitiveSteps);
    }
    void merge(const Tally& t) {
        total += t.total;
        differing += t.differing;
        doubleDiffering += t.doubleDiffering;
        largest = std::max(largest, t.largest);
        primitiveDiffering += t.primitiveDiffering;
        primitiveLargest = std::max(primitiveLargest, t.primitiveLargest);
        algorithmLargest = std::max(algorithmLargest, t.algorithmLargest);
    }
    void report() const {
        std::printf("%-22s %7ld values | correctly rounded: %6.2f %% differ, largest %d ulp, as doubles %5.3f %%"
                    " | same algorithm, exact primitives: %6.2f %% differ, largest %d ulp"
                    " (itself up to %d ulp from correctly rounded)\n",
                    name, total, 100.0 * differing / total, largest, 100.0 * doubleDiffering / total,
                    100.0 * primitiveDiffering / total, primitiveLargest, algorithmLargest);
    }
};

// Every factor the calculations square: A and aAllow are n*K_MILLI.
std::vector<long double> thousandthFactors() {
    std::vector<long double> factors;
    for (int n = -5000; n <= 5000; ++n)
        if (n != 0) factors.push_back(n * K_MILLI);
    return factors;
}

// D*t over a grid of diameters and wall thicknesses as typed in decimal.
std::vector<long double> diameterTimesWall() {
    std::vector<long double> products;
    for (int eighths = 16; eighths <= 480; eighths += 3) {
        double D = eighths / 8.0;
        for (int thousandths = 100; thousandths <= 1000; thousandths += 4) {
            double t = std::strtod(std::to_string(thousandths / 1000.0).c_str(), nullptr);
            products.push_back(asLongDouble((Working(D) * t).value()));
        }
    }
    return products;
}

// Working values q = depthTerm/R with 1 <= |q| <= 20, from fixed random bits.
std::vector<long double> quotients() {
    std::mt19937_64 bits(20240611);
    std::vector<long double> qs;
    for (int i = 0; i < 100000; ++i) {
        long double unit = std::ldexp(static_cast<long double>(bits()), -64);
        long double q = 1 + 19 * unit;
        qs.push_back(i % 2 == 0 ? q : -q);
    }
    return qs;
}

TEST(PowerReference, SquaresAndRootsAgainstMPFR) {
    Tally squaresOfFactors{"A^2, A = n*K_MILLI"};
    Tally rootsOfFactorSquares{"(A^2 + 1)^0.5"};
    Tally rootsOfDt{"(D*t)^0.5"};
    Tally squaresOfQ{"q^2"};
    Tally rootsOfQ{"(q^2 - 1)^0.5"};

    for (long double A : thousandthFactors()) {
        squaresOfFactors.add(A, 2);
        rootsOfFactorSquares.add(asLongDouble((power(exactWorking(A), 2) + 1).value()), 0.5);
    }
    for (long double Dt : diameterTimesWall()) rootsOfDt.add(Dt, 0.5);
    for (long double q : quotients()) {
        squaresOfQ.add(q, 2);
        Working q2minus1 = power(exactWorking(q), 2) - 1;
        if ((q2minus1 > 0).isTrue) rootsOfQ.add(asLongDouble(q2minus1.value()), 0.5);
    }

    Tally all{"all"};
    for (const Tally* t : {&squaresOfFactors, &rootsOfFactorSquares, &rootsOfDt, &squaresOfQ, &rootsOfQ}) {
        t->report();
        all.merge(*t);
        EXPECT_EQ(t->beyondBound, 0) << t->name;
    }
    all.report();
}

}  // namespace
}  // namespace pipeval
