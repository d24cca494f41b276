#pragma once
// Working values written in the tests as long double literals and read back
// as long doubles. On x86 long double is the working format itself; on other
// processors it is wider (IEEE quad), which holds every working value exactly,
// so the literals and comparisons mean the same on every build. Arithmetic on
// long doubles in a test is only exact where both formats agree.
#include <cmath>
#include <cstdint>
#include <cstring>

#include "engine/working.h"
#include "numeric/working_format.h"

namespace pipeval {

// The range of the working format (the x87 one, whatever long double is here).
inline constexpr long double kWorkingMax = 0x1.fffffffffffffffep16383L;
inline constexpr long double kWorkingMin = 0x1p-16382L;      // smallest normal
inline constexpr long double kWorkingTrueMin = 0x1p-16445L;  // smallest subnormal

// The Extended with the value of x, which must fit the working format exactly.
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
    const long double fraction = std::frexp(std::fabs(x), &exponent);  // [0.5, 1)
    auto significand = static_cast<std::uint64_t>(std::ldexp(fraction, 64));
    const int leadingBitExponent = exponent - 1;
    if (leadingBitExponent >= -16382)
        return Extended::fromBits(static_cast<std::uint16_t>(sign | (leadingBitExponent + Extended::kBias)), significand);
    significand >>= (-16382 - leadingBitExponent);  // subnormal: the bits shifted out are zero
    return Extended::fromBits(sign, significand);
#endif
}

// The long double with the value of x (exact on every build).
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

inline WorkingFormat workingFromLongDouble(long double x) {
#if defined(PIPEVAL_SOFT_FLOAT)
    return extendedFromLongDouble(x);
#else
    return x;
#endif
}

inline long double asLongDouble(Extended x) { return longDoubleFromExtended(x); }
#if defined(PIPEVAL_HAS_X87)
inline long double asLongDouble(long double x) { return x; }
#endif

// A working value given as an exact long double literal.
inline Working exactWorking(long double x) { return Working::exact(workingFromLongDouble(x)); }

}  // namespace pipeval
