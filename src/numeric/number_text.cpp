#include "numeric/number_text.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cassert>
#include <cstring>

namespace pipeval {

namespace {

using u128 = unsigned __int128;

constexpr int kSignificantDigits = 16;
constexpr std::uint64_t kTen16 = 10'000'000'000'000'000ULL;
constexpr std::uint64_t kTen17 = 100'000'000'000'000'000ULL;
constexpr std::uint64_t kTen15 = 1'000'000'000'000'000ULL;

// The largest power of 5 that fits in 64 bits with room to spare for a
// one-limb product or divisor.
constexpr int kFiveChunk = 27;

constexpr std::array<std::uint64_t, kFiveChunk + 1> powersOfFive() {
    std::array<std::uint64_t, kFiveChunk + 1> p{};
    p[0] = 1;
    for (int i = 1; i <= kFiveChunk; ++i) p[i] = p[i - 1] * 5;
    return p;
}
constexpr auto kPowersOfFive = powersOfFive();

// floor(log10(2^e)); exact for -1080 <= e <= 1029, which covers every double.
int floorLog10Pow2(int e) { return (e * 78913) >> 18; }

// A fixed-size unsigned integer for the values 128 bits cannot hold: m x 5^t
// for tiny doubles (up to about 850 bits) and m x 2^q for huge ones (up to 1024).
class BigInt {
public:
    explicit BigInt(std::uint64_t value) { limbs_[0] = value; }

    void multiply(std::uint64_t factor) {
        std::uint64_t carry = 0;
        for (int i = 0; i < used_; ++i) {
            u128 p = static_cast<u128>(limbs_[i]) * factor + carry;
            limbs_[i] = static_cast<std::uint64_t>(p);
            carry = static_cast<std::uint64_t>(p >> 64);
        }
        if (carry != 0) limbs_[used_++] = carry;
    }

    // Truncating division; the remainder is not needed.
    void divide(std::uint64_t divisor) {
        std::uint64_t rem = 0;
        for (int i = used_ - 1; i >= 0; --i) {
            u128 cur = (static_cast<u128>(rem) << 64) | limbs_[i];
            limbs_[i] = static_cast<std::uint64_t>(cur / divisor);
            rem = static_cast<std::uint64_t>(cur % divisor);
        }
        while (used_ > 1 && limbs_[used_ - 1] == 0) --used_;
    }

    void shiftLeft(int bits) {
        int limbShift = bits / 64, bitShift = bits % 64;
        for (int i = used_ - 1 + limbShift + 1; i >= 0; --i) {
            std::uint64_t hi = at(i - limbShift);
            std::uint64_t lo = bitShift ? at(i - limbShift - 1) >> (64 - bitShift) : 0;
            if (i < kLimbs) limbs_[i] = (hi << bitShift) | lo;
        }
        used_ = std::min(kLimbs, used_ + limbShift + 1);
        while (used_ > 1 && limbs_[used_ - 1] == 0) --used_;
    }

    // The 64 bits starting at bit position `from`: floor(value / 2^from) when
    // that quotient fits in 64 bits.
    std::uint64_t bitsFrom(int from) const {
        int limb = from / 64, bit = from % 64;
        std::uint64_t lo = at(limb) >> bit;
        std::uint64_t hi = bit ? at(limb + 1) << (64 - bit) : 0;
        return lo | hi;
    }

private:
    static constexpr int kLimbs = 18;
    std::uint64_t at(int i) const { return i >= 0 && i < used_ ? limbs_[i] : 0; }
    std::array<std::uint64_t, kLimbs> limbs_{};
    int used_ = 1;
};

int bitLength(std::uint64_t m) { return 64 - std::countl_zero(m); }

// floor(m x 2^q x 10^t) for t >= 0, known to lie below 10^19.
std::uint64_t scaleUp(std::uint64_t m, int q, int t) {
    int shift = q + t;  // m x 5^t x 2^shift
    if (t <= kFiveChunk) {
        u128 p = static_cast<u128>(m) * kPowersOfFive[t];
        if (shift >= 0) return static_cast<std::uint64_t>(p << shift);
        return -shift >= 128 ? 0 : static_cast<std::uint64_t>(p >> -shift);
    }
    // A value this small always has a negative binary shift left.
    assert(shift < 0);
    BigInt p(m);
    for (; t > kFiveChunk; t -= kFiveChunk) p.multiply(kPowersOfFive[kFiveChunk]);
    p.multiply(kPowersOfFive[t]);
    return p.bitsFrom(-shift);
}

// floor(m x 2^q / 10^u) for u > 0, known to lie below 10^19.
std::uint64_t scaleDown(std::uint64_t m, int q, int u) {
    int shift = q - u;  // m x 2^shift / 5^u; a value this large has shift >= 0
    assert(shift >= 0);
    if (u <= kFiveChunk && bitLength(m) + shift <= 127) {
        u128 p = static_cast<u128>(m) << shift;
        return static_cast<std::uint64_t>(p / kPowersOfFive[u]);
    }
    BigInt p(m);
    p.shiftLeft(shift);
    for (; u > kFiveChunk; u -= kFiveChunk) p.divide(kPowersOfFive[kFiveChunk]);
    p.divide(kPowersOfFive[u]);
    return p.bitsFrom(0);
}

// The first 17 significant digits of m x 2^q, truncated, and the decimal
// exponent k of the first digit: floor(m x 2^q x 10^(16 - k)) in [10^16, 10^17).
// Only truncation happens here, and floor(floor(x) / 10) = floor(x / 10), so
// the digits are those of the exact binary value.
std::uint64_t truncatedDigits17(std::uint64_t m, int q, int& k) {
    int e2 = q + bitLength(m) - 1;  // 2^e2 <= value < 2^(e2 + 1)
    k = floorLog10Pow2(e2);          // the true exponent is k or k + 1
    int t = 16 - k;
    std::uint64_t n = t >= 0 ? scaleUp(m, q, t) : scaleDown(m, q, -t);
    while (n >= kTen17) {
        n /= 10;
        ++k;
    }
    assert(n >= kTen16);
    return n;
}

// Removes the trailing zeros of d (not 0), a chunk at a time; returns how many.
int dropTrailingZeros(std::uint64_t& d) {
    int dropped = 0;
    for (auto [chunk, digits] : {std::pair<std::uint64_t, int>{100'000'000, 8}, {10'000, 4}, {100, 2}, {10, 1}}) {
        while (d % chunk == 0) {
            d /= chunk;
            dropped += digits;
        }
    }
    return dropped;
}

void writeDigits(std::uint64_t d, DecimalDigits& r) {
    static constexpr char kPairs[] =
        "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
        "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
        "8081828384858687888990919293949596979899";
    char buffer[kSignificantDigits + 1];
    int end = kSignificantDigits + 1, at = end;
    while (d >= 100) {
        std::uint64_t pair = d % 100;
        d /= 100;
        buffer[--at] = kPairs[2 * pair + 1];
        buffer[--at] = kPairs[2 * pair];
    }
    if (d >= 10) {
        buffer[--at] = kPairs[2 * d + 1];
        buffer[--at] = kPairs[2 * d];
    } else {
        buffer[--at] = static_cast<char>('0' + d);
    }
    r.count = end - at;
    std::memcpy(r.digits, buffer + at, static_cast<std::size_t>(r.count));
    r.digits[r.count] = '\0';
}

}  // namespace

DecimalDigits decimalDigits(double value) {
    DecimalDigits r;
    std::uint64_t bits = std::bit_cast<std::uint64_t>(value);
    int biased = static_cast<int>((bits >> 52) & 0x7FF);
    std::uint64_t fraction = bits & ((1ULL << 52) - 1);
    if ((biased == 0 && fraction == 0) || biased == 0x7FF) return r;  // zero; not finite: no digits
    r.negative = (bits >> 63) != 0;
    std::uint64_t m = biased == 0 ? fraction : fraction | (1ULL << 52);
    int q = biased == 0 ? -1074 : biased - 1075;

    // Whole numbers of at most 16 digits are their own digits: no rounding.
    if (q <= 0 && q > -64 && (m & ((1ULL << -q) - 1)) == 0 && (m >> -q) < kTen16) {
        std::uint64_t whole = m >> -q;
        r.exponent = dropTrailingZeros(whole);
        writeDigits(whole, r);
        return r;
    }

    int k = 0;
    std::uint64_t n17 = truncatedDigits17(m, q, k);
    // Half up: the 17th digit alone tells whether the rest is half a unit or more.
    std::uint64_t d = n17 / 10 + (n17 % 10 >= 5 ? 1 : 0);
    if (d == kTen16) {  // carried through sixteen nines
        d = kTen15;
        ++k;
    }
    r.exponent = k - (kSignificantDigits - 1) + dropTrailingZeros(d);
    writeDigits(d, r);
    return r;
}

namespace {

void appendExponent(NumberString& s, int x) {
    s.push('D');
    s.push(x < 0 ? '-' : '+');
    int magnitude = x < 0 ? -x : x;
    if (magnitude >= 100) s.push(static_cast<char>('0' + magnitude / 100));
    s.push(static_cast<char>('0' + magnitude / 10 % 10));
    s.push(static_cast<char>('0' + magnitude % 10));
}

constexpr int kFixedLimit = 16;  // |e| and n + e up to this print in fixed form

void appendFixed(NumberString& s, const DecimalDigits& d) {
    std::string_view digits(d.digits, d.count);
    int lead = d.count + d.exponent;  // digits before the point
    if (lead <= 0) {
        s.push('.');
        for (int i = 0; i < -lead; ++i) s.push('0');
        s.append(digits);
    } else if (lead < d.count) {
        s.append(digits.substr(0, lead));
        s.push('.');
        s.append(digits.substr(lead));
    } else {
        s.append(digits);
        for (int i = 0; i < d.exponent; ++i) s.push('0');
    }
}

void appendScientific(NumberString& s, const DecimalDigits& d) {
    s.push(d.digits[0]);
    if (d.count > 1) {
        s.push('.');
        s.append(std::string_view(d.digits + 1, d.count - 1));
    }
    appendExponent(s, d.count + d.exponent - 1);
}

}  // namespace

NumberString freeFormatText(double value) {
    DecimalDigits d = decimalDigits(value);
    NumberString s;
    s.push(d.negative ? '-' : ' ');
    bool fixed = d.exponent <= kFixedLimit && d.exponent >= -kFixedLimit &&
                 d.count + d.exponent <= kFixedLimit;
    if (fixed)
        appendFixed(s, d);
    else
        appendScientific(s, d);
    return s;
}

}  // namespace pipeval
