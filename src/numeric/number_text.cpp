#include "numeric/number_text.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cassert>
#include <cstring>

namespace pipeval {

namespace {

using u128 = unsigned __int128;

constexpr int kDecimalDigits = 16;  // significant digits of decimalDigits()
constexpr std::uint64_t kTen16 = 10'000'000'000'000'000ULL;
constexpr std::uint64_t kTen17 = 100'000'000'000'000'000ULL;
constexpr std::uint64_t kTen15 = 1'000'000'000'000'000ULL;
constexpr std::uint64_t kTen18 = 1'000'000'000'000'000'000ULL;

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

    // Truncating division; returns the remainder.
    std::uint64_t divide(std::uint64_t divisor) {
        std::uint64_t rem = 0;
        for (int i = used_ - 1; i >= 0; --i) {
            u128 cur = (static_cast<u128>(rem) << 64) | limbs_[i];
            limbs_[i] = static_cast<std::uint64_t>(cur / divisor);
            rem = static_cast<std::uint64_t>(cur % divisor);
        }
        while (used_ > 1 && limbs_[used_ - 1] == 0) --used_;
        return rem;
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

    // Whether any of the bits below position `to` is set.
    bool anyBitBelow(int to) const {
        for (int i = 0; i < used_ && i * 64 < to; ++i) {
            const int bits = to - i * 64;
            const std::uint64_t mask = bits >= 64 ? ~0ULL : (1ULL << bits) - 1;
            if ((limbs_[i] & mask) != 0) return true;
        }
        return false;
    }

private:
    static constexpr int kLimbs = 18;
    std::uint64_t at(int i) const { return i >= 0 && i < used_ ? limbs_[i] : 0; }
    std::array<std::uint64_t, kLimbs> limbs_{};
    int used_ = 1;
};

int bitLength(std::uint64_t m) { return 64 - std::countl_zero(m); }

// What a floor drops: `exact` when nothing, and the dropped fraction's first
// 64 bits (truncated).
struct Rest {
    bool exact = true;
    std::uint64_t fraction = 0;  // x 2^-64
};

// The low `bits` bits of a value as such a fraction.
Rest restOfLowBits(u128 low, int bits) {
    if (bits <= 64) return {low == 0, static_cast<std::uint64_t>(low << (64 - bits))};
    return {low == 0, static_cast<std::uint64_t>(low >> (bits - 64))};
}

// floor(m x 2^q x 10^t) for t >= 0, known to lie below 10^19.
std::uint64_t scaleUp(std::uint64_t m, int q, int t, Rest& rest) {
    int shift = q + t;  // m x 5^t x 2^shift
    if (t <= kFiveChunk) {
        u128 p = static_cast<u128>(m) * kPowersOfFive[t];
        if (shift >= 0) return static_cast<std::uint64_t>(p << shift);
        if (-shift >= 128) {  // not reached: the value has at least 17 digits
            rest = {p == 0, 0};
            return 0;
        }
        rest = restOfLowBits(p & ((static_cast<u128>(1) << -shift) - 1), -shift);
        return static_cast<std::uint64_t>(p >> -shift);
    }
    // A value this small always has a negative binary shift left.
    assert(shift < 0);
    BigInt p(m);
    for (; t > kFiveChunk; t -= kFiveChunk) p.multiply(kPowersOfFive[kFiveChunk]);
    p.multiply(kPowersOfFive[t]);
    const int bits = -shift;
    rest.exact = !p.anyBitBelow(bits);
    rest.fraction = bits >= 64 ? p.bitsFrom(bits - 64) : p.bitsFrom(0) << (64 - bits);
    return p.bitsFrom(bits);
}

// floor(m x 2^q / 10^u) for u > 0, known to lie below 10^19.
std::uint64_t scaleDown(std::uint64_t m, int q, int u, Rest& rest) {
    int shift = q - u;  // m x 2^shift / 5^u; a value this large has shift >= 0
    assert(shift >= 0);
    if (u <= kFiveChunk && bitLength(m) + shift <= 127) {
        u128 p = static_cast<u128>(m) << shift;
        const std::uint64_t remainder = static_cast<std::uint64_t>(p % kPowersOfFive[u]);
        rest = {remainder == 0, static_cast<std::uint64_t>((static_cast<u128>(remainder) << 64) / kPowersOfFive[u])};
        return static_cast<std::uint64_t>(p / kPowersOfFive[u]);
    }
    // With 64 bits more below the point the quotient holds its own fraction;
    // floor(floor(x / a) / b) = floor(x / ab), exact only when both remainders are 0.
    BigInt p(m);
    p.shiftLeft(shift + 64);
    bool exact = true;
    for (; u > kFiveChunk; u -= kFiveChunk)
        if (p.divide(kPowersOfFive[kFiveChunk]) != 0) exact = false;
    if (p.divide(kPowersOfFive[u]) != 0) exact = false;
    rest = {exact && p.bitsFrom(0) == 0, p.bitsFrom(0)};
    return p.bitsFrom(64);
}

// The first `count` (17 or 18) significant digits of m x 2^q, truncated, and
// the decimal exponent k of the first digit: floor(m x 2^q x 10^(count - 1 - k))
// in [10^(count - 1), 10^count). Only truncation happens here, and
// floor(floor(x) / 10) = floor(x / 10), so the digits are those of the exact
// binary value; `rest` is what they leave out.
std::uint64_t truncatedDigits(std::uint64_t m, int q, int count, int& k, Rest& rest) {
    int e2 = q + bitLength(m) - 1;  // 2^e2 <= value < 2^(e2 + 1)
    k = floorLog10Pow2(e2);          // the true exponent is k or k + 1
    int t = count - 1 - k;
    std::uint64_t n = t >= 0 ? scaleUp(m, q, t, rest) : scaleDown(m, q, -t, rest);
    const std::uint64_t end = count == 17 ? kTen17 : kTen18;
    while (n >= end) {
        // (digit + fraction) / 10 below the point: (digit x 2^64 + f) / 10 with
        // 2^64 = 10 x 1844674407370955161 + 6, in 64 bits.
        const std::uint64_t digit = n % 10;
        const std::uint64_t f = rest.fraction;
        rest = {rest.exact && digit == 0, digit * 1844674407370955161ULL + f / 10 + (6 * digit + f % 10) / 10};
        n /= 10;
        ++k;
    }
    assert(n >= end / 10);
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
    char places[20];
    r.count = wholeNumberPlaces(d, places);
    std::memcpy(r.digits, places + 20 - r.count, static_cast<std::size_t>(r.count));
    r.digits[r.count] = '\0';
}

// |value| = m x 2^q, for a finite value other than zero.
struct BinaryParts {
    std::uint64_t m;
    int q;
};
BinaryParts binaryParts(std::uint64_t bits) {
    int biased = static_cast<int>((bits >> 52) & 0x7FF);
    std::uint64_t fraction = bits & ((1ULL << 52) - 1);
    return {biased == 0 ? fraction : fraction | (1ULL << 52), biased == 0 ? -1074 : biased - 1075};
}

bool hasDigits(std::uint64_t bits) {
    int biased = static_cast<int>((bits >> 52) & 0x7FF);
    return biased != 0x7FF && (bits << 1) != 0;  // finite and not zero
}

}  // namespace

int wholeNumberPlaces(std::uint64_t d, char* places) {
    static constexpr char kPairs[] =
        "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
        "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
        "8081828384858687888990919293949596979899";
    auto pair = [](char* p, std::uint64_t x) { std::memcpy(p, kPairs + 2 * x, 2); };
    auto four = [&pair](char* p, std::uint64_t x) {  // x < 10^4
        pair(p, x / 100);
        pair(p + 2, x % 100);
    };
    // Three parts that do not wait for one another.
    const std::uint64_t top = d / 10'000'000'000'000'000ULL;  // below 1845
    const std::uint64_t middle = d / 100'000'000 % 100'000'000;
    const std::uint64_t low = d % 100'000'000;
    four(places, top);
    four(places + 4, middle / 10'000);
    four(places + 8, middle % 10'000);
    four(places + 12, low / 10'000);
    four(places + 16, low % 10'000);
    static constexpr auto kTens = [] {
        std::array<std::uint64_t, 20> t{};
        t[0] = 1;
        for (std::size_t i = 1; i < t.size(); ++i) t[i] = t[i - 1] * 10;
        return t;
    }();
    const int log = (std::bit_width(d) * 1233) >> 12;  // floor(log10(d)) or one more
    const int count = log + 1 - (d < kTens[static_cast<std::size_t>(log)] ? 1 : 0);
    return count > 0 ? count : 1;
}

TruncatedDigits truncatedDigits18(double value) {
    const auto [m, q] = binaryParts(std::bit_cast<std::uint64_t>(value));
    TruncatedDigits r;
    int k = 0;
    Rest rest;
    r.digits = truncatedDigits(m, q, 18, k, rest);
    r.exponent = k - 17;
    r.exact = rest.exact;
    r.fraction = rest.fraction;
    return r;
}

DecimalDigits decimalDigits(double value) {
    DecimalDigits r;
    std::uint64_t bits = std::bit_cast<std::uint64_t>(value);
    if (!hasDigits(bits)) return r;  // zero; not finite: no digits
    r.negative = (bits >> 63) != 0;
    const auto [m, q] = binaryParts(bits);

    // Whole numbers of at most 16 digits are their own digits: no rounding.
    if (q <= 0 && q > -64 && (m & ((1ULL << -q) - 1)) == 0 && (m >> -q) < kTen16) {
        std::uint64_t whole = m >> -q;
        r.exponent = dropTrailingZeros(whole);
        writeDigits(whole, r);
        return r;
    }

    int k = 0;
    Rest rest;  // not needed: the 17th digit decides
    std::uint64_t n17 = truncatedDigits(m, q, 17, k, rest);
    // Half up: the 17th digit alone tells whether the rest is half a unit or more.
    std::uint64_t d = n17 / 10 + (n17 % 10 >= 5 ? 1 : 0);
    if (d == kTen16) {  // carried through sixteen nines
        d = kTen15;
        ++k;
    }
    r.exponent = k - (kDecimalDigits - 1) + dropTrailingZeros(d);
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
