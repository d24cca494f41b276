#include "numeric/extended.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

// The software working format on the cases where rounding, the range and the
// signs of zero decide; the values are given by their bits, so these run the
// same on every processor (the x87 unit itself is the judge in
// extended_against_x87.cpp, where it exists).
namespace pipeval {
namespace {

Extended parts(std::uint64_t significand, int exponent) { return Extended::fromParts(significand, exponent); }
Extended bits(std::uint16_t signAndExponent, std::uint64_t significand) {
    return Extended::fromBits(signAndExponent, significand);
}
Extended e(double x) { return Extended(x); }

const Extended kMax = bits(0x7FFE, ~std::uint64_t{0});
const Extended kMinNormal = bits(0x0001, std::uint64_t{1} << 63);
const Extended kMinSubnormal = bits(0x0000, 1);

std::string show(Extended x) {
    char text[40];
    std::snprintf(text, sizeof text, "%04x:%016llx", x.signAndExponent(), static_cast<unsigned long long>(x.significand()));
    return text;
}

#define EXPECT_BITS(actual, expected) EXPECT_EQ(show(actual), show(expected))

TEST(Extended, SumsRoundToNearestWithTiesToEven) {
    EXPECT_BITS(e(1) + parts(1, -64), e(1));                      // tie: down to the even 1
    EXPECT_BITS((e(1) + parts(1, -63)) + parts(1, -64), e(1) + parts(1, -62));  // tie: up to even
    EXPECT_BITS(e(1) + parts(3, -65), e(1) + parts(1, -63));      // above the tie
    EXPECT_BITS(e(1) + parts(1, -200), e(1));                     // far below: only a sticky bit
    // Just below a tie, by a bit far below: without that bit the tie would go up to the even 1 + 2^-62.
    EXPECT_BITS((e(1) + parts(1, -62)) - parts((std::uint64_t{1} << 63) + 1, -127), e(1) + parts(1, -63));
    EXPECT_BITS((e(1) + parts(1, -63)) - e(1), parts(1, -63));    // cancellation is exact
    EXPECT_BITS(parts(~std::uint64_t{0}, 0) + e(1), parts(1, 64));  // carry into a new leading bit
}

TEST(Extended, ProductsAndQuotientsRoundOnce) {
    EXPECT_BITS(e(1) / e(3), parts(0xAAAAAAAAAAAAAAABULL, -65));
    EXPECT_BITS(e(0.1) * e(3), parts(0x9999999999999C00ULL, -65));  // 55 bits: exact
    // (2^32 + 1)^2 = 2^64 + 2^33 + 1: the last 1 is a tie, to the even 2^64 + 2^33
    EXPECT_BITS(parts((std::uint64_t{1} << 32) + 1, 0) * parts((std::uint64_t{1} << 32) + 1, 0),
                parts((std::uint64_t{1} << 63) + (std::uint64_t{1} << 32), 1));
    EXPECT_BITS(parts(~std::uint64_t{0}, 0) * parts(~std::uint64_t{0}, 0), parts(~std::uint64_t{0} - 1, 64));
}

TEST(Extended, SignedZeros) {
    EXPECT_BITS(e(2.5) - e(2.5), e(0));
    EXPECT_BITS(e(-0.0) + e(-0.0), e(-0.0));
    EXPECT_BITS(e(-0.0) + e(0), e(0));
    EXPECT_BITS(e(0) * e(-3), e(-0.0));
    EXPECT_TRUE(e(-0.0) == e(0));
    EXPECT_FALSE(e(-0.0) < e(0));
}

TEST(Extended, RangeEdges) {
    EXPECT_TRUE((kMax * e(2)).isInfinite());
    EXPECT_TRUE((kMax + kMax).isInfinite());
    EXPECT_BITS(kMax + parts(1, 16383 - 65), kMax);                 // a quarter unit: back to the largest
    EXPECT_TRUE((kMax + parts(1, 16383 - 64)).isInfinite());        // half a unit: the tie goes to the even 2^16384
    EXPECT_BITS(kMinNormal / e(4), bits(0x0000, std::uint64_t{1} << 61));  // gradual underflow
    EXPECT_BITS(kMinSubnormal / e(2), e(0));                         // tie between 0 and the smallest: to 0
    EXPECT_BITS(kMinSubnormal * e(1.5), bits(0x0000, 2));           // tie between 1 and 2 units: to 2
    EXPECT_BITS(bits(0x0000, ~std::uint64_t{0} >> 1) + kMinSubnormal, kMinNormal);  // into the normal range
    EXPECT_BITS(kMinNormal - kMinSubnormal, bits(0x0000, ~std::uint64_t{0} >> 1));
}

TEST(Extended, InvalidOperationsAndDivisionByZero) {
    EXPECT_TRUE((e(0) / e(0)).isNan());
    EXPECT_TRUE((e(1) / e(0)).isInfinite());
    EXPECT_TRUE((e(-1) / e(0)).isNegative());
    EXPECT_TRUE((e(1) / kMinSubnormal).isInfinite());  // a subnormal divisor is no zero, but too small
    const Extended nan = e(0) / e(0);
    EXPECT_FALSE(nan == nan);
    EXPECT_FALSE(nan < e(1) || nan > e(1) || nan <= e(1) || nan >= e(1));
}

TEST(Extended, FloorTowardMinusInfinity) {
    struct Case {
        Extended x, floor;
    } cases[] = {
        {e(2.7), e(2)},   {e(-2.5), e(-3)},   {e(-0.0001), e(-1)}, {e(0.5), e(0)},
        {e(-0.0), e(-0.0)}, {kMinSubnormal, e(0)}, {-kMinSubnormal, e(-1)},
        {parts(~std::uint64_t{0}, -1), parts(~std::uint64_t{0} >> 1, 0)},       // 2^63 - 1/2: a fraction of one bit
        {-parts(~std::uint64_t{0}, -1), -parts(std::uint64_t{1} << 63, 0)},     // ... away from zero carries
        {parts(~std::uint64_t{0}, 0), parts(~std::uint64_t{0}, 0)},             // already whole
    };
    for (const Case& c : cases) EXPECT_BITS(floor(c.x), c.floor) << show(c.x);
}

TEST(Extended, ToDoubleRoundsToNearestEven) {
    struct Case {
        Extended x;
        double d;
    } cases[] = {
        {e(1) + parts(1, -53), 1.0},                       // tie to even
        {e(1) + parts(3, -53), 1.0 + 0x1p-51},             // tie to even, upwards
        {e(1) + parts(1, -53) + parts(1, -63), 1.0 + 0x1p-52},  // just above the tie
        {parts(1, -1075), 0.0},                            // half the smallest subnormal: to 0
        {parts(3, -1076), 0x1p-1074},                      // three quarters of it
        {parts(3, -1075), 0x1p-1073},                      // 1.5 units: to 2
        {parts(0x3FFFFFFFFFFFFFULL, 970) - parts(1, 960), DBL_MAX},  // a unit below the midpoint to 2^1024
        {-kMinSubnormal, -0.0},
    };
    for (const Case& c : cases) {
        const double d = c.x.toDouble();
        EXPECT_EQ(d, c.d) << show(c.x);
        EXPECT_EQ(std::signbit(d), std::signbit(c.d)) << show(c.x);
    }
    EXPECT_TRUE(std::isinf(parts(0x3FFFFFFFFFFFFFULL, 970).toDouble()));  // the midpoint itself
    EXPECT_TRUE(std::isinf(kMax.toDouble()));
}

TEST(Extended, FromDoubleAndIntegersExactly) {
    EXPECT_BITS(e(0x1p-1074), parts(1, -1074));     // a subnormal double is a normal working value
    EXPECT_BITS(e(-DBL_MAX), -parts((std::uint64_t{1} << 53) - 1, 971));
    EXPECT_TRUE(e(HUGE_VAL).isInfinite());
    EXPECT_BITS(Extended::fromUnsigned(~std::uint64_t{0}), parts(~std::uint64_t{0}, 0));
    EXPECT_BITS(Extended::fromInteger(INT64_MIN), -parts(1, 63));
    EXPECT_BITS(Extended::fromInteger(0), e(0));
}

TEST(Extended, LogarithmAndExponentialWhereTheyAreExact) {
    EXPECT_BITS(yLog2x(e(3), e(8)), e(9));
    EXPECT_BITS(yLog2x(e(1), kMinSubnormal), e(-16445));
    EXPECT_BITS(yLog2x(e(2), e(1)), e(0));
    EXPECT_BITS(yLog2x(e(-2), e(1)), e(-0.0));
    EXPECT_TRUE(yLog2x(e(1), e(-1)).isNan());
    EXPECT_BITS(twoToMinusOne(e(1)), e(1));
    EXPECT_BITS(twoToMinusOne(e(-1)), e(-0.5));
    EXPECT_BITS(twoToMinusOne(e(-0.0)), e(-0.0));
    EXPECT_BITS(scaledByTwoTo(e(1), e(-16445)), kMinSubnormal);
    EXPECT_BITS(scaledByTwoTo(e(1.5), e(-16446)), kMinSubnormal);  // 0.75 of a unit rounds to one
    EXPECT_BITS(scaledByTwoTo(e(3), e(2.9)), e(12));                 // the scale is truncated to a whole
    EXPECT_TRUE(scaledByTwoTo(e(1), e(16384)).isInfinite());
}

TEST(Extended, LogarithmAndExponentialRoundCorrectly) {
    // sqrt 2 - 1 = 0xD413CCCFE7799211.66...p-65; 2 log2 of sqrt 2 in 64 bits is just below 1.
    EXPECT_BITS(twoToMinusOne(e(0.5)), parts(0xD413CCCFE7799211ULL, -65));
    EXPECT_BITS(yLog2x(e(2), parts(0xB504F333F9DE6484ULL, -63)), parts(0xFFFFFFFFFFFFFFFFULL, -64));
    // Near 1 the logarithm keeps its relative precision (values from MPFR).
    EXPECT_BITS(yLog2x(e(1), e(1) + parts(1, -60)), parts(0xB8AA3B295C17F0B6ULL, -123));
    EXPECT_BITS(yLog2x(e(1), e(1) - parts(1, -60)), -parts(0xB8AA3B295C17F0C2ULL, -123));
}

}  // namespace
}  // namespace pipeval
