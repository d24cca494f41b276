#include "numeric/powers_of_ten.h"

#include <array>
#include <cstdint>

namespace pipeval {
namespace {

// The table is worked out by the compiler with exact integer arithmetic: a
// power of ten, or 2^N / 10^n for its reciprocal, as a big integer, cut to 64
// significant bits with round-to-nearest-even, then scaled by a power of two
// (which is exact). Nothing here depends on how decimal literals are parsed.

// Unsigned big integer, 32-bit limbs, least significant first. 2048 bits hold
// 10^448 (1489 bits) and the dividends 2^N used for the reciprocals.
struct BigUnsigned {
    static constexpr int kLimbs = 64;
    std::array<std::uint32_t, kLimbs> limb{};

    constexpr void multiplyBy(std::uint32_t factor) {
        std::uint64_t carry = 0;
        for (auto& l : limb) {
            std::uint64_t product = std::uint64_t{l} * factor + carry;
            l = static_cast<std::uint32_t>(product);
            carry = product >> 32;
        }
    }

    // Floor division; returns whether the remainder was non-zero.
    constexpr bool divideBy(std::uint32_t divisor) {
        std::uint64_t remainder = 0;
        for (int i = kLimbs - 1; i >= 0; --i) {
            std::uint64_t part = (remainder << 32) | limb[i];
            limb[i] = static_cast<std::uint32_t>(part / divisor);
            remainder = part % divisor;
        }
        return remainder != 0;
    }

    constexpr int bitLength() const {
        for (int i = kLimbs - 1; i >= 0; --i) {
            if (limb[i] == 0) continue;
            int bits = 32;
            while ((limb[i] >> (bits - 1)) == 0) --bits;
            return i * 32 + bits;
        }
        return 0;
    }

    constexpr bool bit(int index) const { return ((limb[index / 32] >> (index % 32)) & 1u) != 0; }

    constexpr bool anyBitBelow(int index) const {
        for (int i = 0; i < index; ++i)
            if (bit(i)) return true;
        return false;
    }
};

constexpr BigUnsigned powerOfTwo(int exponent) {
    BigUnsigned value;
    value.limb[exponent / 32] = std::uint32_t{1} << (exponent % 32);
    return value;
}

constexpr BigUnsigned powerOfTen(int exponent) {
    BigUnsigned value = powerOfTwo(0);
    for (int i = 0; i < exponent; ++i) value.multiplyBy(10);
    return value;
}

// value * 2^exponent, with a 64-bit significand.
struct Binary64Significand {
    std::uint64_t significand = 0;
    int exponent = 0;
};

// Rounds value (+ a fraction in (0, 1) when fractionBelow) to 64 significant
// bits, to nearest, ties to even.
constexpr Binary64Significand roundTo64Bits(const BigUnsigned& value, bool fractionBelow) {
    const int length = value.bitLength();
    const int dropped = length > 64 ? length - 64 : 0;
    std::uint64_t significand = 0;
    for (int i = length - 1; i >= dropped; --i) significand = (significand << 1) | (value.bit(i) ? 1u : 0u);
    int exponent = dropped;
    if (dropped > 0) {
        const bool guard = value.bit(dropped - 1);
        const bool sticky = fractionBelow || value.anyBitBelow(dropped - 1);
        if (guard && (sticky || (significand & 1u) != 0)) {
            ++significand;
            if (significand == 0) {  // carried out of 64 bits
                significand = std::uint64_t{1} << 63;
                ++exponent;
            }
        }
    } else if (fractionBelow) {
        // Not reached for the powers used here: the quotient always has more than 64 bits.
        throw "fraction below a short integer";
    }
    while ((significand >> 63) == 0) {  // normalise short exact values (small powers)
        significand <<= 1;
        --exponent;
    }
    return {significand, exponent};
}

constexpr Binary64Significand nearestToPowerOfTen(int n) { return roundTo64Bits(powerOfTen(n), false); }

// 10^-n: the quotient 2^N / 10^n, with N chosen so it has at least 66 bits.
// 10^n never divides 2^N, so a fraction is always left below the quotient.
constexpr Binary64Significand nearestToReciprocalPowerOfTen(int n) {
    const int shift = powerOfTen(n).bitLength() + 66;
    BigUnsigned quotient = powerOfTwo(shift);
    for (int i = 0; i < n; ++i) quotient.divideBy(10);
    Binary64Significand rounded = roundTo64Bits(quotient, true);
    rounded.exponent -= shift;
    return rounded;
}

constexpr int octalPlace(int group) { return group == 0 ? 1 : group == 1 ? 8 : 64; }

using PartsTable = std::array<std::array<Binary64Significand, kOctalDigitMax + 1>, kOctalGroups>;

constexpr PartsTable makeParts(bool negative) {
    PartsTable table{};
    for (int group = 0; group < kOctalGroups; ++group) {
        table[group][0] = {1, 0};
        for (int digit = 1; digit <= kOctalDigitMax; ++digit) {
            const int n = digit * octalPlace(group);
            table[group][digit] = negative ? nearestToReciprocalPowerOfTen(n) : nearestToPowerOfTen(n);
        }
    }
    return table;
}

constexpr PartsTable kPositiveParts = makeParts(false);
constexpr PartsTable kNegativeParts = makeParts(true);

// Spot checks against values known by hand: exact small powers, and the
// reciprocal of ten, whose significand is 0xCCCCCCCCCCCCCCCD.
static_assert(kPositiveParts[0][1].significand == 0xA000000000000000u && kPositiveParts[0][1].exponent == -60);
static_assert(kPositiveParts[1][2].significand == 10000000000000000u << 10);
static_assert(kNegativeParts[0][1].significand == 0xCCCCCCCCCCCCCCCDu && kNegativeParts[0][1].exponent == -67);

template <typename Format>
using PowerTable = std::array<std::array<Format, kOctalDigitMax + 1>, kOctalGroups>;

template <typename Format>
constexpr PowerTable<Format> inFormat(const PartsTable& parts) {
    PowerTable<Format> table{};
    for (int group = 0; group < kOctalGroups; ++group)
        for (int digit = 0; digit <= kOctalDigitMax; ++digit)
            table[group][digit] = formatFromParts<Format>(parts[group][digit].significand, parts[group][digit].exponent);
    return table;
}

template <typename Format>
constexpr PowerTable<Format> kPositivePowers = inFormat<Format>(kPositiveParts);
template <typename Format>
constexpr PowerTable<Format> kNegativePowers = inFormat<Format>(kNegativeParts);

}  // namespace

template <typename Format>
Format powerOfTenForOctalDigit(int group, int digit, bool negative) {
    const PowerTable<Format>& table = negative ? kNegativePowers<Format> : kPositivePowers<Format>;
    return table[group][digit];
}

template Extended powerOfTenForOctalDigit<Extended>(int, int, bool);
#if defined(PIPEVAL_HAS_X87)
template long double powerOfTenForOctalDigit<long double>(int, int, bool);
#endif

}  // namespace pipeval
