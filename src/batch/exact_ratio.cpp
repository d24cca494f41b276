// Exact products and quotients of decimals and binary fractions, rounded once.
#include "batch/exact_ratio.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <optional>
#include <vector>

namespace pipeval::batch {

namespace {

// A non-negative whole number of any size: 32-bit limbs, least significant first.
class Whole {
public:
    explicit Whole(std::uint64_t v) {
        while (v != 0) {
            limbs_.push_back(static_cast<std::uint32_t>(v));
            v >>= 32;
        }
    }

    void multiply(std::uint32_t m) {
        std::uint64_t carry = 0;
        for (auto& limb : limbs_) {
            const std::uint64_t p = static_cast<std::uint64_t>(limb) * m + carry;
            limb = static_cast<std::uint32_t>(p);
            carry = p >> 32;
        }
        if (carry != 0) limbs_.push_back(static_cast<std::uint32_t>(carry));
    }
    void multiply(std::uint64_t m) {
        if (m >> 32 == 0) multiply(static_cast<std::uint32_t>(m));
        else multiplyWide(m);
    }
    void multiplyByPowerOfTen(int n) {
        for (; n >= 9; n -= 9) multiply(std::uint32_t{1000000000});
        for (; n > 0; --n) multiply(std::uint32_t{10});
    }

    void shiftLeft(int bits) {
        if (bits <= 0 || limbs_.empty()) return;
        limbs_.insert(limbs_.begin(), static_cast<std::size_t>(bits / 32), 0u);
        const int rest = bits % 32;
        if (rest == 0) return;
        std::uint32_t carry = 0;
        for (auto& limb : limbs_) {
            const std::uint32_t next = limb >> (32 - rest);
            limb = (limb << rest) | carry;
            carry = next;
        }
        if (carry != 0) limbs_.push_back(carry);
    }
    void shiftRightOne() {
        for (std::size_t i = 0; i < limbs_.size(); ++i) {
            limbs_[i] >>= 1;
            if (i + 1 < limbs_.size()) limbs_[i] |= limbs_[i + 1] << 31;
        }
        trim();
    }

    int bitLength() const {
        if (limbs_.empty()) return 0;
        int n = static_cast<int>(limbs_.size() - 1) * 32;
        for (std::uint32_t top = limbs_.back(); top != 0; top >>= 1) ++n;
        return n;
    }
    bool isZero() const { return limbs_.empty(); }

    friend bool operator>=(const Whole& a, const Whole& b) {
        if (a.limbs_.size() != b.limbs_.size()) return a.limbs_.size() > b.limbs_.size();
        for (std::size_t i = a.limbs_.size(); i-- > 0;)
            if (a.limbs_[i] != b.limbs_[i]) return a.limbs_[i] > b.limbs_[i];
        return true;
    }
    void subtract(const Whole& b) {  // *this >= b
        std::int64_t borrow = 0;
        for (std::size_t i = 0; i < limbs_.size(); ++i) {
            std::int64_t d = static_cast<std::int64_t>(limbs_[i]) - borrow -
                             (i < b.limbs_.size() ? static_cast<std::int64_t>(b.limbs_[i]) : 0);
            borrow = d < 0;
            if (d < 0) d += std::int64_t{1} << 32;
            limbs_[i] = static_cast<std::uint32_t>(d);
        }
        trim();
    }

private:
    void multiplyWide(std::uint64_t m) {  // m = hi * 2^32 + lo
        Whole low = *this;
        low.multiply(static_cast<std::uint32_t>(m));
        multiply(static_cast<std::uint32_t>(m >> 32));
        shiftLeft(32);
        add(low);
    }
    void add(const Whole& b) {
        std::uint64_t carry = 0;
        limbs_.resize(std::max(limbs_.size(), b.limbs_.size()), 0u);
        for (std::size_t i = 0; i < limbs_.size(); ++i) {
            const std::uint64_t s = static_cast<std::uint64_t>(limbs_[i]) + carry + (i < b.limbs_.size() ? b.limbs_[i] : 0u);
            limbs_[i] = static_cast<std::uint32_t>(s);
            carry = s >> 32;
        }
        if (carry != 0) limbs_.push_back(static_cast<std::uint32_t>(carry));
    }
    void trim() {
        while (!limbs_.empty() && limbs_.back() == 0) limbs_.pop_back();
    }
    std::vector<std::uint32_t> limbs_;
};

using u128 = unsigned __int128;

int bitLength(u128 x) {
    const auto high = static_cast<std::uint64_t>(x >> 64);
    return high != 0 ? 128 - std::countl_zero(high) : 64 - std::countl_zero(static_cast<std::uint64_t>(x));
}

// n / m as a quotient of 65 or 66 bits: q x 2^exponent, `inexact` when a
// remainder is left.
struct Quotient {
    u128 q = 0;
    bool inexact = false;
    int exponent = 0;
};

// The quotient in 128-bit arithmetic, when the numbers fit: every list value
// of up to 17 digits in mm or percent, and most in kPa, MPa and bar.
bool multiplyByPowerOfTen(u128& x, int n) {
    for (; n > 0; --n) {
        if (x > ~u128{0} / 10) return false;
        x *= 10;
    }
    return true;
}

std::optional<Quotient> quotientIn128Bits(const Decimal& value, int binaryExponent, std::uint64_t num,
                                          std::uint64_t den) {
    u128 n = static_cast<u128>(value.digits) * num;
    u128 m = den;
    if (!multiplyByPowerOfTen(value.exponent >= 0 ? n : m, value.exponent >= 0 ? value.exponent : -value.exponent))
        return std::nullopt;
    // Scale so that the quotient has 65 or 66 bits: 53 kept, a rounding bit, and more.
    const int shift = 65 - (bitLength(n) - bitLength(m));
    if (shift > 0) {
        if (bitLength(m) > 63) return std::nullopt;  // n << shift would not fit
        n <<= shift;
    } else {
        m <<= -shift;
    }
    return Quotient{n / m, n % m != 0, binaryExponent - shift};
}

// The same in numbers of any size, by long division one bit at a time.
Quotient quotientInWholes(const Decimal& value, int binaryExponent, std::uint64_t num, std::uint64_t den) {
    Whole n(value.digits);
    n.multiply(num);
    Whole m(den);
    if (value.exponent >= 0) n.multiplyByPowerOfTen(value.exponent);
    else m.multiplyByPowerOfTen(-value.exponent);
    const int shift = 65 - (n.bitLength() - m.bitLength());
    if (shift > 0) n.shiftLeft(shift);
    else m.shiftLeft(-shift);
    m.shiftLeft(65);
    u128 q = 0;
    for (int bit = 65; bit >= 0; --bit) {
        q <<= 1;
        if (n >= m) {
            n.subtract(m);
            q |= 1;
        }
        m.shiftRightOne();
    }
    return Quotient{q, !n.isZero(), binaryExponent - shift};
}

// kept x 2^exponent for kept of 53 bits (or 2^53): the double's own bits in
// the normal range, where that is exact; ldexp, which rounds again, elsewhere.
double scaled(std::uint64_t kept, int exponent) {
    if (kept >> 53 != 0) {
        kept >>= 1;
        ++exponent;
    }
    const int biased = exponent + 52 + 1023;
    if (biased < 1 || biased > 2046) return std::ldexp(static_cast<double>(kept), exponent);
    return std::bit_cast<double>((static_cast<std::uint64_t>(biased) << 52) | (kept & ((std::uint64_t{1} << 52) - 1)));
}

// q x 2^exponent rounded to 53 bits, ties to even (a remainder below q breaks
// a tie upwards), then scaled.
double rounded(const Quotient& quotient) {
    const int excess = bitLength(quotient.q) - 53;
    const u128 one = 1;
    const u128 dropped = quotient.q & ((one << excess) - 1);
    const u128 half = one << (excess - 1);
    auto kept = static_cast<std::uint64_t>(quotient.q >> excess);
    if (dropped > half || (dropped == half && (quotient.inexact || (kept & 1) != 0))) ++kept;
    return scaled(kept, quotient.exponent + excess);
}

}  // namespace

double exactlyRounded(const Decimal& value, int binaryExponent, std::uint64_t num, std::uint64_t den) {
    if (value.digits == 0 || num == 0) return value.negative ? -0.0 : 0.0;
    const std::optional<Quotient> fast = quotientIn128Bits(value, binaryExponent, num, den);
    const double magnitude = rounded(fast ? *fast : quotientInWholes(value, binaryExponent, num, den));
    return value.negative ? -magnitude : magnitude;
}

}  // namespace pipeval::batch
