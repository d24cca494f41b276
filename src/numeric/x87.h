#pragma once
// The x87 unit's own base-2 logarithm, exponential and scaling, and the other
// operations of the working format on long double (the 80-bit extended format
// there). Only where the unit exists.
#if defined(__x86_64__) || defined(__i386__)
#define PIPEVAL_HAS_X87 1
#include <cfloat>
#include <cmath>
#include <cstdint>

static_assert(LDBL_MANT_DIG == 64 && LDBL_MAX_EXP == 16384, "long double is the x87 80-bit extended format");

namespace pipeval {

// y*log2(x) for x > 0, as one instruction (fyl2x) with one rounding.
// fyl2x takes x in st(0) and y in st(1), pops, and leaves the product in st(0).
inline long double yLog2x(long double y, long double x) {
    long double z;
    asm("fyl2x" : "=t"(z) : "0"(x), "u"(y) : "st(1)");
    return z;
}

// 2^f - 1 for |f| <= 1 (f2xm1), accurate near zero where 2^f itself is not.
inline long double twoToMinusOne(long double f) {
    asm("f2xm1" : "+t"(f));
    return f;
}

// p*2^n for a whole n (fscale): exact while the result stays normal.
inline long double scaledByTwoTo(long double p, long double n) {
    long double scaled;
    asm("fscale" : "=t"(scaled) : "0"(p), "u"(n));
    return scaled;
}

inline long double fabs(long double x) { return std::fabs(x); }
// The greatest whole number not above x. Below 2^62 in magnitude the nearest
// whole number comes from the format's own rounding (1.5*2^63 added and taken
// away leaves no fraction bits between), one less when that is above x: the
// same result as the rounding instruction, without changing the control word
// twice for each floor, which costs more than the rest of a formula.
inline long double floor(long double x) {
    constexpr long double kShifter = 0x1.8p63L;
    if (!(std::fabs(x) < 0x1p62L) || x == 0) return std::floor(x);  // also keeps the sign of zero
    const long double nearest = (x + kShifter) - kShifter;
    return nearest > x ? nearest - 1 : nearest;
}
inline double toDouble(long double x) { return static_cast<double>(x); }
inline bool isFiniteValue(long double x) { return std::isfinite(x); }
inline bool isZeroValue(long double x) { return x == 0; }

}  // namespace pipeval
#endif
