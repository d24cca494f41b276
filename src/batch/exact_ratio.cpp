// Exact products and quotients of decimals and binary fractions, rounded once.
#include "batch/exact_ratio.h"

#include <algorithm>
#include <cmath>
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

}  // namespace

double exactlyRounded(const Decimal& value, int binaryExponent, std::uint64_t num, std::uint64_t den) {
    if (value.digits == 0 || num == 0) return value.negative ? -0.0 : 0.0;
    Whole n(value.digits);
    n.multiply(num);
    Whole m(den);
    if (value.exponent >= 0) n.multiplyByPowerOfTen(value.exponent);
    else m.multiplyByPowerOfTen(-value.exponent);
    // Scale so that the quotient has 65 bits: 53 kept, a rounding bit, and more.
    const int shift = 65 - (n.bitLength() - m.bitLength());
    if (shift > 0) n.shiftLeft(shift);
    else m.shiftLeft(-shift);
    int exponent = binaryExponent - shift;
    // The quotient n / m by long division, one bit at a time.
    m.shiftLeft(65);
    unsigned __int128 q = 0;
    for (int bit = 65; bit >= 0; --bit) {
        q <<= 1;
        if (n >= m) {
            n.subtract(m);
            q |= 1;
        }
        m.shiftRightOne();
    }
    const bool inexact = !n.isZero();
    int length = 0;
    for (unsigned __int128 x = q; x != 0; x >>= 1) ++length;
    const int excess = length - 53;
    const unsigned __int128 one = 1;
    const unsigned __int128 dropped = q & ((one << excess) - 1);
    const unsigned __int128 half = one << (excess - 1);
    auto kept = static_cast<std::uint64_t>(q >> excess);
    exponent += excess;
    if (dropped > half || (dropped == half && (inexact || (kept & 1) != 0))) ++kept;
    const double magnitude = std::ldexp(static_cast<double>(kept), exponent);
    return value.negative ? -magnitude : magnitude;
}

}  // namespace pipeval::batch
