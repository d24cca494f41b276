#pragma once
// The working format of the formulas and of the number reader: the x87 unit's
// long double where it exists, the software Extended with PIPEVAL_SOFT_FLOAT
// (the only choice on other processors). Both hold the same 80-bit format and
// round alike, so every figure comes out the same with either.
//
// The operations common to both are overloads (toDouble, fabs, floor,
// yLog2x, ...) and the conversions into a format are templates on it, so code
// written once runs on either format (the comparison tests use both at once).
#include <cmath>
#include <cstdint>
#include <cstring>

#include "numeric/extended.h"
#include "numeric/x87.h"

#if !defined(PIPEVAL_SOFT_FLOAT) && !defined(PIPEVAL_HAS_X87)
#error "without an x87 unit the working format is the software one: build with PIPEVAL_SOFT_FLOAT"
#endif

// A build holds the engine in both formats when it makes the software-format
// twins of its programs (cmake/SoftTwins.cmake), and a file that holds the
// inline code of this header belongs to one of them. Each such file refers to
// its format's mark, and each engine library defines its own mark alone
// (numeric/working_format.cpp): a program that mixed files of both formats
// fails to link, with an undefined reference to the other mark.
#if defined(PIPEVAL_SOFT_FLOAT)
extern "C" const char pipeval_working_format_software;
[[gnu::used]] static const char* const pipeval_working_format_mark = &pipeval_working_format_software;
#else
extern "C" const char pipeval_working_format_x87;
[[gnu::used]] static const char* const pipeval_working_format_mark = &pipeval_working_format_x87;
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

// An Extended and a long double of the same value, both ways: exact for every
// working value, since long double is the same format on x86 and wider (IEEE
// quad) elsewhere, and for a long double of at most 64 significant bits.
inline Extended extendedFromLongDouble(long double x) {
#if defined(PIPEVAL_HAS_X87)
    std::uint64_t significand;
    std::uint16_t signAndExponent;
    std::memcpy(&significand, &x, 8);
    std::memcpy(&signAndExponent, reinterpret_cast<const char*>(&x) + 8, 2);
    return Extended::fromBits(signAndExponent, significand);
#else
    const std::uint16_t sign = std::signbit(x) ? 0x8000 : 0;
    if (std::isnan(x)) return Extended::fromBits(sign | 0x7FFF, 0xC000000000000000ULL);
    if (std::isinf(x)) return Extended::fromBits(sign | 0x7FFF, 0x8000000000000000ULL);
    if (x == 0) return Extended::fromBits(sign, 0);
    int exponent = 0;
    const long double fraction = std::frexp(std::fabs(x), &exponent);  // [1/2, 1)
    auto significand = static_cast<std::uint64_t>(std::ldexp(fraction, 64));
    const int leadingBitExponent = exponent - 1;
    if (leadingBitExponent >= -16382)
        return Extended::fromBits(static_cast<std::uint16_t>(sign | (leadingBitExponent + Extended::kBias)), significand);
    return Extended::fromBits(sign, significand >> (-16382 - leadingBitExponent));  // subnormal
#endif
}

inline long double longDoubleFromExtended(Extended x) {
#if defined(PIPEVAL_HAS_X87)
    long double value = 0;
    const std::uint64_t significand = x.significand();
    const std::uint16_t signAndExponent = x.signAndExponent();
    std::memcpy(&value, &significand, 8);
    std::memcpy(reinterpret_cast<char*>(&value) + 8, &signAndExponent, 2);
    return value;
#else
    const long double sign = x.isNegative() ? -1.0L : 1.0L;
    if (x.isNan()) return NAN;
    if (x.isInfinite()) return sign * INFINITY;
    const int exponent = x.biasedExponent() == 0 ? -16382 : x.biasedExponent() - Extended::kBias;
    return sign * std::ldexp(static_cast<long double>(x.significand()), exponent - 63);
#endif
}

#if defined(PIPEVAL_SOFT_FLOAT)
inline WorkingFormat workingFromLongDouble(long double x) { return extendedFromLongDouble(x); }
inline long double longDoubleFromWorking(WorkingFormat x) { return longDoubleFromExtended(x); }
#else
inline WorkingFormat workingFromLongDouble(long double x) { return x; }
inline long double longDoubleFromWorking(WorkingFormat x) { return x; }
#endif

inline WorkingFormat workingFromDouble(double x) { return formatFromDouble<WorkingFormat>(x); }
inline WorkingFormat workingFromUnsigned(std::uint64_t x) { return formatFromUnsigned<WorkingFormat>(x); }
constexpr WorkingFormat workingFromParts(std::uint64_t significand, int exponent) {
    return formatFromParts<WorkingFormat>(significand, exponent);
}

}  // namespace pipeval
