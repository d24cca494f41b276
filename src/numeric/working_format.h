#pragma once
// The working format of the formulas and of the number reader: the x87 unit's
// long double where it exists, the software Extended with PIPEVAL_SOFT_FLOAT
// (the only choice on other processors). Both hold the same 80-bit format and
// round alike, so every figure comes out the same with either.
//
// The operations common to both are overloads (toDouble, fabs, floor,
// yLog2x, ...) and the conversions into a format are templates on it, so code
// written once runs on either format (the comparison tests use both at once).
#include <cstdint>

#include "numeric/extended.h"
#include "numeric/x87.h"

#if !defined(PIPEVAL_SOFT_FLOAT) && !defined(PIPEVAL_HAS_X87)
#error "without an x87 unit the working format is the software one: build with PIPEVAL_SOFT_FLOAT"
#endif

namespace pipeval {

inline double toDouble(Extended x) { return x.toDouble(); }
inline bool isFiniteValue(Extended x) { return x.isFinite(); }
inline bool isZeroValue(Extended x) { return x.isZero(); }

template <typename Format> Format formatFromDouble(double x);
template <typename Format> Format formatFromUnsigned(std::uint64_t x);
// significand * 2^exponent, exact in the normal range; usable in constants.
template <typename Format> constexpr Format formatFromParts(std::uint64_t significand, int exponent);

template <> inline Extended formatFromDouble<Extended>(double x) { return Extended(x); }
template <> inline Extended formatFromUnsigned<Extended>(std::uint64_t x) { return Extended::fromUnsigned(x); }
template <> constexpr Extended formatFromParts<Extended>(std::uint64_t significand, int exponent) {
    return Extended::fromParts(significand, exponent);
}

#if defined(PIPEVAL_HAS_X87)
template <> inline long double formatFromDouble<long double>(double x) { return x; }
template <> inline long double formatFromUnsigned<long double>(std::uint64_t x) { return static_cast<long double>(x); }
template <> constexpr long double formatFromParts<long double>(std::uint64_t significand, int exponent) {
    long double value = static_cast<long double>(significand);
    for (; exponent > 0; --exponent) value *= 2.0L;
    for (; exponent < 0; ++exponent) value *= 0.5L;
    return value;
}
#endif

#if defined(PIPEVAL_SOFT_FLOAT)
using WorkingFormat = Extended;
#else
using WorkingFormat = long double;
#endif

inline WorkingFormat workingFromDouble(double x) { return formatFromDouble<WorkingFormat>(x); }
inline WorkingFormat workingFromUnsigned(std::uint64_t x) { return formatFromUnsigned<WorkingFormat>(x); }
constexpr WorkingFormat workingFromParts(std::uint64_t significand, int exponent) {
    return formatFromParts<WorkingFormat>(significand, exponent);
}

}  // namespace pipeval
