#pragma once
// x^y in either working format (numeric/working_format.h), through a base-2
// logarithm and exponential: those of the x87 unit (fyl2x, f2xm1, fscale) for
// long double, their software forms for Extended. z = y*log2(x) in one step,
// z split into a whole n and a fraction f with |f| <= 1/2, 2^|f| formed as
// 1 + (2^|f| - 1), its reciprocal for a negative f, and the result scaled
// exactly by 2^n. Squares and square roots go through here too, so their last
// bits follow these primitives and not a correctly rounded product or root.
#include "engine/working.h"

namespace pipeval::power_method {

template <typename Format>
struct Outcome {
    Format value{};
    int fault = 0;  // the run-time error number, 0 for none
};

template <typename Format>
Format from(double x) {
    return formatFromDouble<Format>(x);
}

// The whole number nearest to z, ties to the even one. Adding and taking away
// 1.5*2^63 leaves no fraction bits in between, so the working format's own
// rounding to nearest even does the work (|z| < 32767.5 is far inside that).
template <typename Format>
Format nearestWhole(Format z) {
    const Format shifter = from<Format>(0x1.8p63);
    const Format shifted = z + shifter;
    return shifted - shifter;
}

// Also any value too small to be a normal working value (below 2^-16382).
template <typename Format>
bool isZeroForPower(Format x) {
    return fabs(x) < formatFromParts<Format>(1, -16382);
}

// A negative base takes whole exponents of magnitude 1 up to below 2^64.
template <typename Format>
bool isWholeForNegativeBase(Format y) {
    const Format magnitude = fabs(y);
    return magnitude >= from<Format>(1) && magnitude < from<Format>(0x1p64) && floor(y) == y;
}

// Halving a whole number of magnitude 1 or more is exact, and so is its floor.
template <typename Format>
bool isOdd(Format whole) {
    const Format half = fabs(whole) / from<Format>(2);
    return floor(half) != half;
}

// x^y for a normal x > 0 and y != 0. At or beyond |z| = 32767.5 the power is
// 0 (z negative) or too large (z positive).
template <typename Format>
Outcome<Format> powerOfPositive(Format x, Format y) {
    const Format z = yLog2x(y, x);
    if (!(fabs(z) < from<Format>(32767.5))) {
        if (z < Format{}) return {Format{}, 0};
        return {Format{}, kOverflow};
    }
    const Format n = nearestWhole(z);
    const Format f = z - n;
    const Format one = from<Format>(1);
    Format twoToF = one + twoToMinusOne(fabs(f));
    if (f < Format{}) twoToF = one / twoToF;
    const Format result = scaledByTwoTo(twoToF, n);
    if (!isFiniteValue(result)) return {Format{}, kOverflow};
    return {result, 0};
}

template <typename Format>
Outcome<Format> power(Format base, Format exponent) {
    if (isZeroValue(exponent)) return {from<Format>(1), 0};
    if (isZeroForPower(base)) {
        if (exponent > Format{}) return {Format{}, 0};
        return {Format{}, kIllegalFunctionCall};
    }
    if (base < Format{}) {
        if (!isWholeForNegativeBase(exponent)) return {Format{}, kIllegalFunctionCall};
        Outcome<Format> magnitude = powerOfPositive(-base, exponent);
        if (magnitude.fault != 0 || !isOdd(exponent)) return magnitude;
        return {-magnitude.value, 0};
    }
    return powerOfPositive(base, exponent);
}

}  // namespace pipeval::power_method
