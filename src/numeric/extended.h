#pragma once
#include <bit>
#include <compare>
#include <cstdint>

namespace pipeval {

// The 80-bit extended format done in integer arithmetic: sign, 15-bit biased
// exponent, 64-bit significand with an explicit leading bit, the exponent
// range of the x87 unit with its subnormals, every operation rounded once to
// nearest, ties to even. The bits are those of an x87 register, so a value can
// be compared bit for bit with the hardware's.
//
// An overflowing result is an infinity and an invalid one (0/0, inf - inf) a
// NaN, as the x87 unit gives them with its exceptions masked; nothing traps.
class Extended {
public:
    constexpr Extended() = default;  // +0
    constexpr explicit Extended(double value) { *this = fromDouble(std::bit_cast<std::uint64_t>(value)); }

    // The bits of an x87 register: sign and exponent, and the significand.
    static constexpr Extended fromBits(std::uint16_t signAndExponent, std::uint64_t significand) {
        Extended x;
        x.signAndExponent_ = signAndExponent;
        x.significand_ = significand;
        return x;
    }
    // significand * 2^exponent, exact: the significand has at most 64 bits and
    // the value lies in the normal range.
    static constexpr Extended fromParts(std::uint64_t significand, int exponent) {
        if (significand == 0) return Extended();
        const int shift = std::countl_zero(significand);
        const int leadingBitExponent = exponent + 63 - shift;
        return fromBits(static_cast<std::uint16_t>(leadingBitExponent + kBias), significand << shift);
    }
    static Extended fromUnsigned(std::uint64_t value);
    static Extended fromInteger(std::int64_t value);

    static constexpr int kBias = 16383;
    static constexpr int kMaxBiased = 0x7FFF;

    constexpr std::uint16_t signAndExponent() const { return signAndExponent_; }
    constexpr std::uint64_t significand() const { return significand_; }
    constexpr bool isNegative() const { return (signAndExponent_ & 0x8000) != 0; }
    constexpr int biasedExponent() const { return signAndExponent_ & 0x7FFF; }
    constexpr bool isZero() const { return biasedExponent() == 0 && significand_ == 0; }
    constexpr bool isFinite() const { return biasedExponent() != kMaxBiased; }
    constexpr bool isInfinite() const { return !isFinite() && (significand_ << 1) == 0; }
    constexpr bool isNan() const { return !isFinite() && (significand_ << 1) != 0; }

    // The double nearest to the value, ties to even, subnormals as IEEE 754
    // gives them; an infinity when the value lies beyond the double range.
    double toDouble() const;

    constexpr Extended operator-() const { return fromBits(signAndExponent_ ^ 0x8000, significand_); }
    constexpr Extended magnitude() const { return fromBits(signAndExponent_ & 0x7FFF, significand_); }

    friend Extended operator+(Extended a, Extended b);
    friend Extended operator-(Extended a, Extended b);
    friend Extended operator*(Extended a, Extended b);
    friend Extended operator/(Extended a, Extended b);
    Extended& operator+=(Extended b) { return *this = *this + b; }
    Extended& operator-=(Extended b) { return *this = *this - b; }
    Extended& operator*=(Extended b) { return *this = *this * b; }
    Extended& operator/=(Extended b) { return *this = *this / b; }

    // Exact comparisons; a NaN is unordered with everything, and +0 equals -0.
    friend std::partial_ordering operator<=>(Extended a, Extended b);
    friend bool operator==(Extended a, Extended b) { return (a <=> b) == 0; }

private:
    // Exact: every double is a working value (a subnormal one a normal value).
    static constexpr Extended fromDouble(std::uint64_t bits) {
        const bool negative = (bits >> 63) != 0;
        const int biased = static_cast<int>((bits >> 52) & 0x7FF);
        const std::uint64_t fraction = bits & ((std::uint64_t{1} << 52) - 1);
        const auto sign = static_cast<std::uint16_t>(negative ? 0x8000 : 0);
        constexpr std::uint64_t kLeadingBit = std::uint64_t{1} << 63;
        if (biased == 0x7FF)  // infinity or NaN
            return fromBits(sign | 0x7FFF, fraction == 0 ? kLeadingBit : kLeadingBit | (fraction << 11));
        if (biased == 0) return fraction == 0 ? fromBits(sign, 0) : fromSubnormalDouble(negative, fraction);
        return fromBits(static_cast<std::uint16_t>(sign | (biased - 1023 + kBias)), kLeadingBit | (fraction << 11));
    }
    static Extended fromSubnormalDouble(bool negative, std::uint64_t fraction);

    std::uint16_t signAndExponent_ = 0;
    std::uint64_t significand_ = 0;
};

inline Extended fabs(Extended x) { return x.magnitude(); }
// The greatest whole number not above x (the sign of a zero kept).
Extended floor(Extended x);

// y * log2(x) for x > 0 with one rounding, as the x87 instruction fyl2x.
Extended yLog2x(Extended y, Extended x);
// 2^f - 1 for |f| <= 1, as the x87 instruction f2xm1.
Extended twoToMinusOne(Extended f);
// p * 2^n for a whole n, as the x87 instruction fscale: exact while the result
// stays normal, rounded once when it becomes subnormal or overflows.
Extended scaledByTwoTo(Extended p, Extended n);

}  // namespace pipeval
