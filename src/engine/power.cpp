// x^y in the working format, through the x87's base-2 logarithm and
// exponential: z = y*log2(x) in one step, z split into a whole n and a
// fraction f with |f| <= 1/2, 2^|f| formed as 1 + (2^|f| - 1), its reciprocal
// for a negative f, and the result scaled exactly by 2^n. Squares and square
// roots go through here too, so their last bits follow these primitives and
// not a correctly rounded product or root.
#include <cmath>

#include "engine/working.h"

namespace pipeval {

namespace {

// At or beyond this |z| the power is 0 (z negative) or too large (z positive).
constexpr long double kExponentLimit = 32767.5L;
// A negative base takes whole exponents of magnitude 1 up to below 2^64.
constexpr long double kWholeExponentLimit = 0x1p64L;

// y*log2(x) for x > 0, as one x87 instruction (fyl2x) with one rounding.
// fyl2x takes x in st(0) and y in st(1), pops, and leaves the product in st(0).
long double yLog2x(long double y, long double x) {
    long double z;
    asm("fyl2x" : "=t"(z) : "0"(x), "u"(y) : "st(1)");
    return z;
}

// 2^f - 1 for |f| <= 1 (f2xm1), accurate near zero where 2^f itself is not.
long double twoToMinusOne(long double f) {
    asm("f2xm1" : "+t"(f));
    return f;
}

// p*2^n for a whole n (fscale): exact while the result stays normal.
long double scaledByTwoTo(long double p, long double n) {
    long double scaled;
    asm("fscale" : "=t"(scaled) : "0"(p), "u"(n));
    return scaled;
}

// The whole number nearest to z, ties to the even one. Adding and taking away
// 1.5*2^63 leaves no fraction bits in between, so the working format's own
// rounding to nearest even does the work (|z| < 32767.5 is far inside that).
long double nearestWhole(long double z) {
    constexpr long double kShifter = 0x1.8p63L;
    volatile long double shifted = z + kShifter;  // keeps the two steps apart
    return shifted - kShifter;
}

bool isZeroForPower(long double x) { return std::fabs(x) < LDBL_MIN; }

bool isWholeForNegativeBase(long double y) {
    long double magnitude = std::fabs(y);
    return magnitude >= 1 && magnitude < kWholeExponentLimit && std::floor(y) == y;
}

bool isOdd(long double whole) { return std::fmod(std::fabs(whole), 2.0L) == 1; }

// x^y for a normal x > 0 and y != 0.
Working powerOfPositive(long double x, long double y) {
    long double z = yLog2x(y, x);
    if (!(std::fabs(z) < kExponentLimit)) {
        if (z < 0) return Working::exact(0);
        return Working::failure(kOverflow);
    }
    long double n = nearestWhole(z);
    long double f = z - n;
    long double twoToF = 1 + twoToMinusOne(std::fabs(f));
    if (f < 0) twoToF = 1 / twoToF;
    return Working::result(scaledByTwoTo(twoToF, n));
}

}  // namespace

Working power(Working x, Working y) {
    if (const Working* f = firstFailure(x, y)) return *f;
    long double base = x.value();
    long double exponent = y.value();
    if (exponent == 0) return Working::exact(1);
    if (isZeroForPower(base)) {
        if (exponent > 0) return Working::exact(0);
        return Working::failure(kIllegalFunctionCall);
    }
    if (base < 0) {
        if (!isWholeForNegativeBase(exponent)) return Working::failure(kIllegalFunctionCall);
        Working magnitude = powerOfPositive(-base, exponent);
        if (magnitude.failed() || !isOdd(exponent)) return magnitude;
        return Working::exact(-magnitude.value());
    }
    return powerOfPositive(base, exponent);
}

}  // namespace pipeval
