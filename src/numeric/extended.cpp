#include "numeric/extended.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <utility>

namespace pipeval {
namespace {

__extension__ typedef unsigned __int128 u128;

constexpr std::uint64_t kLeadingBit = std::uint64_t{1} << 63;
constexpr int kMinNormalExponent = 1 - Extended::kBias;            // -16382
constexpr int kMaxNormalExponent = Extended::kMaxBiased - 1 - Extended::kBias;  // 16383

int leadingZeros(u128 x) {
    const auto high = static_cast<std::uint64_t>(x >> 64);
    if (high != 0) return std::countl_zero(high);
    return 64 + std::countl_zero(static_cast<std::uint64_t>(x));
}

// A finite value as sign, the exponent of its leading bit and a significand
// whose leading bit is bit 63 (subnormals normalised); zero has significand 0.
struct Unpacked {
    bool negative = false;
    int exponent = 0;
    std::uint64_t significand = 0;
};

Unpacked unpack(Extended x) {
    Unpacked u{x.isNegative(), x.biasedExponent() - Extended::kBias, x.significand()};
    if (x.biasedExponent() == 0 && u.significand != 0) {
        const int shift = std::countl_zero(u.significand);
        u.significand <<= shift;
        u.exponent = kMinNormalExponent - shift;
    }
    return u;
}

Extended signedZero(bool negative) { return Extended::fromBits(negative ? 0x8000 : 0, 0); }
Extended infinity(bool negative) { return Extended::fromBits((negative ? 0x8000 : 0) | 0x7FFF, kLeadingBit); }
// The x87 unit's default NaN ("indefinite").
Extended defaultNan() { return Extended::fromBits(0xFFFF, 0xC000000000000000ULL); }

// A significand rounded to `precision` bits: `kept` holds it (below
// 2^(precision-1) for a subnormal result), `exponent` that of its leading bit.
struct Rounded {
    u128 kept = 0;
    int exponent = 0;
};

// Rounds sig * 2^(exponent - 127) (leading bit of sig at bit 127, `sticky`
// for any non-zero bits below it) to nearest, ties to even, on the grid of a
// format with `precision` significand bits whose smallest normal exponent is
// `minExponent`. Below it the grid stays that of the smallest normal: the
// gradual underflow.
Rounded roundSignificand(u128 sig, int exponent, bool sticky, int precision, int minExponent) {
    const int belowNormal = exponent < minExponent ? minExponent - exponent : 0;
    const long shift = 128L - precision + belowNormal;
    u128 kept = 0;
    bool guard = false;
    if (shift > 128) {
        sticky = sticky || sig != 0;
    } else if (shift == 128) {
        guard = (sig >> 127) != 0;
        sticky = sticky || (sig << 1) != 0;
    } else {
        kept = sig >> shift;
        guard = ((sig >> (shift - 1)) & 1) != 0;
        sticky = sticky || (sig & ((u128{1} << (shift - 1)) - 1)) != 0;
    }
    if (guard && (sticky || (kept & 1) != 0)) ++kept;
    if (belowNormal > 0) return {kept, minExponent};
    if ((kept >> precision) != 0) {  // carried into a new leading bit
        kept >>= 1;
        ++exponent;
    }
    return {kept, exponent};
}

Extended roundToExtended(bool negative, int exponent, u128 sig, bool sticky) {
    if (sig == 0) return signedZero(negative);
    const int shift = leadingZeros(sig);
    sig <<= shift;
    exponent -= shift;
    const std::uint16_t signBit = negative ? 0x8000 : 0;
    if (exponent >= kMinNormalExponent && exponent < kMaxNormalExponent) {  // the usual case, in short
        auto kept = static_cast<std::uint64_t>(sig >> 64);
        const auto rest = static_cast<std::uint64_t>(sig);
        constexpr std::uint64_t kHalf = std::uint64_t{1} << 63;
        if (rest > kHalf || (rest == kHalf && (sticky || (kept & 1) != 0))) {
            if (++kept == 0) {
                kept = kLeadingBit;
                ++exponent;
            }
        }
        return Extended::fromBits(static_cast<std::uint16_t>(signBit | (exponent + Extended::kBias)), kept);
    }
    const Rounded r = roundSignificand(sig, exponent, sticky, 64, kMinNormalExponent);
    if (r.exponent > kMaxNormalExponent) return infinity(negative);
    const auto significand = static_cast<std::uint64_t>(r.kept);
    const int biased = (significand & kLeadingBit) != 0 ? r.exponent + Extended::kBias : 0;
    return Extended::fromBits(static_cast<std::uint16_t>(signBit | biased), significand);
}

// u * 2^k for the unpacked, non-zero u (its leading bit at bit 127).
Extended repack(const Unpacked& u, int extraExponent = 0) {
    return roundToExtended(u.negative, u.exponent + extraExponent, u128{u.significand} << 64, false);
}

// |a| against |b| for finite values: -1, 0 or 1.
int compareMagnitudes(const Unpacked& a, const Unpacked& b) {
    if (a.significand == 0 || b.significand == 0) return (a.significand != 0) - (b.significand != 0);
    if (a.exponent != b.exponent) return a.exponent < b.exponent ? -1 : 1;
    if (a.significand != b.significand) return a.significand < b.significand ? -1 : 1;
    return 0;
}

Extended addFinite(Unpacked a, Unpacked b) {
    if (a.significand == 0 && b.significand == 0) return signedZero(a.negative && b.negative);
    if (b.significand == 0) return repack(a);
    if (a.significand == 0) return repack(b);
    if (compareMagnitudes(a, b) < 0) std::swap(a, b);
    // The larger one at bit 126 leaves a bit for the carry; the smaller one is
    // shifted in, its lost bits jammed into the lowest bit (far below the
    // rounding position, so the rounding sees them as "something below").
    const u128 large = u128{a.significand} << 63;
    u128 small = u128{b.significand} << 63;
    const int distance = a.exponent - b.exponent;
    if (distance >= 127) {
        small = 1;
    } else if (distance > 0) {
        const bool lost = (small & ((u128{1} << distance) - 1)) != 0;
        small = (small >> distance) | (lost ? 1 : 0);
    }
    const u128 sum = a.negative == b.negative ? large + small : large - small;
    if (sum == 0) return signedZero(false);
    return roundToExtended(a.negative, a.exponent + 1, sum, false);
}

std::partial_ordering compareFinite(const Unpacked& a, const Unpacked& b) {
    if (a.significand == 0 && b.significand == 0) return std::partial_ordering::equivalent;
    if (a.negative != b.negative && !(a.significand == 0 || b.significand == 0))
        return a.negative ? std::partial_ordering::less : std::partial_ordering::greater;
    const bool negative = a.significand != 0 ? a.negative : b.negative;
    const int order = compareMagnitudes(a, b);
    const int signedOrder = negative ? -order : order;
    if (signedOrder < 0) return std::partial_ordering::less;
    if (signedOrder > 0) return std::partial_ordering::greater;
    return std::partial_ordering::equivalent;
}

// ---- A wider format for the logarithm and the exponential ----------------
//
// A 128-bit significand (leading bit at bit 127) and the exponent of its
// leading bit; every operation truncates. Some thirty operations lose a few
// units of 2^-127 in all, so the final rounding to 64 bits is that of the exact
// value except within about 2^-120 of a halfway point.
struct Wide {
    bool negative = false;
    int exponent = 0;
    u128 significand = 0;  // 0 for zero, which keeps its sign
};

Wide normalised(bool negative, int exponent, u128 sig) {
    if (sig == 0) return {negative, 0, 0};
    const int shift = leadingZeros(sig);
    return {negative, exponent - shift, sig << shift};
}

Wide wideFrom(Extended x) {
    const Unpacked u = unpack(x);
    return normalised(u.negative, u.exponent, u128{u.significand} << 64);
}

Wide wideFromInteger(long value) {
    const bool negative = value < 0;
    const auto magnitude = static_cast<std::uint64_t>(negative ? -value : value);
    return normalised(negative, 127, magnitude);
}

Extended extendedFrom(const Wide& w) { return roundToExtended(w.negative, w.exponent, w.significand, false); }

Wide multiply(const Wide& a, const Wide& b) {
    if (a.significand == 0 || b.significand == 0) return {a.negative != b.negative, 0, 0};  // a signed zero
    const u128 mask = ~std::uint64_t{0};
    const u128 ah = a.significand >> 64, al = a.significand & mask;
    const u128 bh = b.significand >> 64, bl = b.significand & mask;
    // The low halves' product is left out: it moves the result by at most a unit.
    const u128 middle1 = ah * bl, middle2 = al * bh;
    const u128 carries = (middle1 & mask) + (middle2 & mask);
    const u128 high = ah * bh + (middle1 >> 64) + (middle2 >> 64) + (carries >> 64);
    // The product of two significands lies in [2^254, 2^256): high in [2^126, 2^128).
    return normalised(a.negative != b.negative, a.exponent + b.exponent + 1, high);
}

Wide add(Wide a, Wide b) {
    if (a.significand == 0) return b;
    if (b.significand == 0) return a;
    if (a.exponent < b.exponent || (a.exponent == b.exponent && a.significand < b.significand)) std::swap(a, b);
    const int distance = a.exponent - b.exponent;
    const u128 large = a.significand >> 1;
    const u128 small = distance >= 127 ? 0 : (b.significand >> 1) >> distance;
    const u128 sum = a.negative == b.negative ? large + small : large - small;
    return normalised(a.negative, a.exponent + 1, sum);
}

int bitLength(u128 x) { return 128 - leadingZeros(x); }

// n / d for 0 < n, d < 2^67, to 127 bits: the shorter one is shifted to the
// length of the longer, then long division in steps of 60 bits.
Wide divide(u128 n, u128 d) {
    const int exponent = bitLength(n) - bitLength(d);
    if (exponent < 0) n <<= -exponent;
    else d <<= exponent;
    u128 quotient = n / d;  // 0 or 1: n/d lies in (1/2, 2)
    u128 remainder = n % d;
    for (const int bits : {60, 60, 7}) {
        remainder <<= bits;
        quotient = (quotient << bits) | (remainder / d);
        remainder %= d;
    }
    return normalised(false, exponent, quotient);
}

// 2^-127-accurate constants: ln 2 and log2(e), rounded to 128 bits.
constexpr u128 wideBits(std::uint64_t high, std::uint64_t low) { return (u128{high} << 64) | low; }
const Wide kLn2{false, -1, wideBits(0xB17217F7D1CF79ABULL, 0xC9E3B39803F2F6AFULL)};
const Wide kLog2E{false, 0, wideBits(0xB8AA3B295C17F0BBULL, 0xBE87FED0691D3E89ULL)};

constexpr int kSeriesTerms = 40;

int exponentialTermsFor(int exponent);

struct Reciprocals {
    Wide of[2 * kSeriesTerms + 2];        // of[k] = 1/k
    Wide ofFactorial[kSeriesTerms + 1];   // ofFactorial[k] = 1/k!
    int exponentialTerms[kSeriesTerms * 4];  // exponentialTermsFor(-e), e below this
};

const Reciprocals& reciprocals() {
    static const Reciprocals table = [] {
        Reciprocals r;
        for (int k = 1; k < 2 * kSeriesTerms + 2; ++k) r.of[k] = divide(1, static_cast<u128>(k));
        r.ofFactorial[0] = r.ofFactorial[1] = wideFromInteger(1);
        for (int k = 2; k <= kSeriesTerms; ++k) r.ofFactorial[k] = multiply(r.ofFactorial[k - 1], r.of[k]);
        for (int e = 0; e < kSeriesTerms * 4; ++e) r.exponentialTerms[e] = exponentialTermsFor(-e);
        return r;
    }();
    return table;
}

// How many terms of the logarithm's series in powers of q = s^2 (below
// 2^(exponent + 1)) reach below 2^-132 of its first term.
int logarithmTermsFor(int exponent) {
    const int bitsPerTerm = -exponent - 1;  // q <= 1/8 here
    const int terms = 132 / bitsPerTerm + 1;
    return terms < kSeriesTerms ? terms : kSeriesTerms;
}

// How many terms t^k/k! of the exponential's series, |t| below
// 2^(exponent + 1), until they fall below 2^-132.
int exponentialTermsFor(int exponent) {
    const double bound = std::ldexp(1.0, exponent + 1);
    double term = bound;
    int k = 1;
    while (term > 0x1p-132 && k < kSeriesTerms) {
        ++k;
        term *= bound / k;
    }
    return k;
}

// ln(m) = ln(c) + 2 atanh(s) with s = (m - c)/(m + c):
// 2s(1 + s^2/3 + s^4/5 + ...). m = sig/scale and c = center/scale; the
// numerator is exact, so a value near c keeps its precision.
Wide logarithmAround(u128 sig, u128 center) {
    const bool below = sig < center;
    const u128 numerator = below ? center - sig : sig - center;
    if (numerator == 0) return {};
    Wide s = divide(numerator, sig + center);
    s.negative = below;
    const Wide s2 = multiply(s, s);
    const Reciprocals& inverse = reciprocals();
    const int terms = logarithmTermsFor(s2.exponent);
    Wide sum = inverse.of[2 * terms + 1];
    for (int k = terms - 1; k >= 0; --k) sum = add(inverse.of[2 * k + 1], multiply(s2, sum));
    Wide result = multiply(s, sum);
    ++result.exponent;  // times 2
    return result;
}

// e^t - 1 = t(1 + t(1/2! + t(1/3! + ...))) for |t| <= 1.
Wide expMinusOne(const Wide& t) {
    if (t.significand == 0) return {};
    const Reciprocals& inverse = reciprocals();
    const int terms = -t.exponent < kSeriesTerms * 4 ? inverse.exponentialTerms[-t.exponent] : 1;
    Wide sum = inverse.ofFactorial[terms];
    for (int k = terms - 1; k >= 1; --k) sum = add(inverse.ofFactorial[k], multiply(t, sum));
    return multiply(t, sum);
}

// The series converge fast near their centres: the logarithm takes m to the
// nearest j/64 and the exponential f to the nearest j/64, with these tables
// of ln(j/64) and 2^(j/64) - 1 worked out once by the same series.
constexpr int kGrid = 64;
constexpr int kLogFirst = 45, kLogLast = 91;  // j/64 around [1/sqrt 2, sqrt 2]

struct Tables {
    Wide logarithm[kLogLast + 1];     // ln(j/64)
    Wide exponential[2 * kGrid + 1];  // 2^((j - 64)/64) - 1
};

const Tables& tables() {
    static const Tables table = [] {
        Tables t;
        for (int j = kLogFirst; j <= kLogLast; ++j) t.logarithm[j] = logarithmAround(static_cast<u128>(j), kGrid);
        for (int j = -kGrid; j <= kGrid; ++j) {
            Wide fraction = divide(static_cast<u128>(j < 0 ? -j : j), kGrid);
            fraction.negative = j < 0;
            t.exponential[j + kGrid] = j == 0 ? Wide{} : expMinusOne(multiply(fraction, kLn2));
        }
        return t;
    }();
    return table;
}

// log2(x) for a finite x > 0: the exponent plus log2 of the significand m,
// taken in [1/sqrt 2, sqrt 2] so that x near 1 has m near 1 (and its
// logarithm keeps its relative precision).
Wide log2Of(Extended x) {
    const Unpacked u = unpack(x);
    constexpr std::uint64_t kRootTwoSignificand = 0xB504F333F9DE6484ULL;
    const bool halve = u.significand > kRootTwoSignificand;
    const int scaleBits = halve ? 64 : 63;  // m = sig / 2^scaleBits
    const long wholePart = u.exponent + (halve ? 1 : 0);
    const int gridShift = scaleBits - 6;    // j/64 = (j << gridShift) / 2^scaleBits
    const auto j = static_cast<int>((u128{u.significand} + (u128{1} << (gridShift - 1))) >> gridShift);
    const Wide lnM = add(tables().logarithm[j], logarithmAround(u.significand, u128(j) << gridShift));
    return add(wideFromInteger(wholePart), multiply(lnM, kLog2E));
}

// 2^f - 1 for |f| <= 1: with c = j/64 the nearest grid point, r = f - c is
// exact, and 2^f - 1 = (2^c - 1) + 2^c (2^r - 1).
Wide twoToMinusOneWide(Extended f) {
    const Extended nearestGrid = floor(f * Extended(static_cast<double>(kGrid)) + Extended(0.5));
    int j = static_cast<int>(nearestGrid.toDouble());
    if (j > kGrid) j = kGrid;  // outside |f| <= 1 the series carries the rest
    if (j < -kGrid) j = -kGrid;
    const Extended r = f - Extended(static_cast<double>(j) / kGrid);  // exact (the two lie within a factor 2)
    const Wide rest = expMinusOne(multiply(wideFrom(r), kLn2));
    const Wide& cMinusOne = tables().exponential[j + kGrid];
    return add(cMinusOne, add(rest, multiply(cMinusOne, rest)));
}

}  // namespace

Extended Extended::fromSubnormalDouble(bool negative, std::uint64_t fraction) {
    return repack({negative, -1022 - 52 + 63, fraction});
}

Extended Extended::fromUnsigned(std::uint64_t value) {
    return roundToExtended(false, 127, value, false);
}

Extended Extended::fromInteger(std::int64_t value) {
    const bool negative = value < 0;
    const std::uint64_t magnitude = negative ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
    return roundToExtended(negative, 127, magnitude, false);
}

double Extended::toDouble() const {
    std::uint64_t bits = isNegative() ? std::uint64_t{1} << 63 : 0;
    if (isNan()) {
        bits |= (std::uint64_t{0x7FF} << 52) | ((significand_ >> 11) & ((std::uint64_t{1} << 52) - 1)) |
                (std::uint64_t{1} << 51);
    } else if (isInfinite()) {
        bits |= std::uint64_t{0x7FF} << 52;
    } else if (!isZero()) {
        const Unpacked u = unpack(*this);
        const Rounded r = roundSignificand(u128{u.significand} << 64, u.exponent, false, 53, -1022);
        const auto kept = static_cast<std::uint64_t>(r.kept);
        if (r.exponent > 1023) {
            bits |= std::uint64_t{0x7FF} << 52;
        } else {
            const bool normal = (kept >> 52) != 0;
            const std::uint64_t biased = normal ? static_cast<std::uint64_t>(r.exponent + 1023) : 0;
            bits |= (biased << 52) | (kept & ((std::uint64_t{1} << 52) - 1));
        }
    }
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

Extended operator+(Extended a, Extended b) {
    if (a.isNan()) return a;
    if (b.isNan()) return b;
    if (a.isInfinite() || b.isInfinite()) {
        if (a.isInfinite() && b.isInfinite() && a.isNegative() != b.isNegative()) return defaultNan();
        return a.isInfinite() ? a : b;
    }
    return addFinite(unpack(a), unpack(b));
}

Extended operator-(Extended a, Extended b) { return a + (-b); }

Extended operator*(Extended a, Extended b) {
    if (a.isNan()) return a;
    if (b.isNan()) return b;
    const bool negative = a.isNegative() != b.isNegative();
    if (a.isInfinite() || b.isInfinite()) {
        if (a.isZero() || b.isZero()) return defaultNan();
        return infinity(negative);
    }
    if (a.isZero() || b.isZero()) return signedZero(negative);
    const Unpacked x = unpack(a), y = unpack(b);
    const u128 product = u128{x.significand} * y.significand;  // in [2^126, 2^128)
    return roundToExtended(negative, x.exponent + y.exponent + 1, product, false);
}

Extended operator/(Extended a, Extended b) {
    if (a.isNan()) return a;
    if (b.isNan()) return b;
    const bool negative = a.isNegative() != b.isNegative();
    if (a.isInfinite()) return b.isInfinite() ? defaultNan() : infinity(negative);
    if (b.isInfinite()) return signedZero(negative);
    if (b.isZero()) return a.isZero() ? defaultNan() : infinity(negative);
    if (a.isZero()) return signedZero(negative);
    const Unpacked x = unpack(a), y = unpack(b);
    // Two steps of long division give 128 and more quotient bits.
    const u128 dividend = u128{x.significand} << 64;
    const u128 high = dividend / y.significand;  // in (2^63, 2^65)
    const u128 remainder = dividend % y.significand;
    const u128 low = (remainder << 64) / y.significand;
    const bool sticky = (low & 3) != 0 || (remainder << 64) % y.significand != 0;
    const u128 quotient = (high << 62) | (low >> 2);  // x/y * 2^126
    return roundToExtended(negative, x.exponent - y.exponent + 1, quotient, sticky);
}

std::partial_ordering operator<=>(Extended a, Extended b) {
    if (a.isNan() || b.isNan()) return std::partial_ordering::unordered;
    const bool aInfinite = a.isInfinite(), bInfinite = b.isInfinite();
    if (aInfinite || bInfinite) {
        const int left = aInfinite ? (a.isNegative() ? -2 : 2) : 0;
        const int right = bInfinite ? (b.isNegative() ? -2 : 2) : 0;
        if (left != 0 && right != 0) return left <=> right;
        if (left != 0) return left < 0 ? std::partial_ordering::less : std::partial_ordering::greater;
        return right < 0 ? std::partial_ordering::greater : std::partial_ordering::less;
    }
    return compareFinite(unpack(a), unpack(b));
}

Extended floor(Extended x) {
    if (!x.isFinite() || x.isZero()) return x;
    Unpacked u = unpack(x);
    if (u.exponent >= 63) return x;
    if (u.exponent < 0) return u.negative ? Extended(-1.0) : signedZero(false);
    const int fractionBits = 63 - u.exponent;
    const std::uint64_t fractionMask = (std::uint64_t{1} << fractionBits) - 1;
    const bool hasFraction = (u.significand & fractionMask) != 0;
    u.significand &= ~fractionMask;
    if (!u.negative || !hasFraction) return repack(u);
    // A negative value with a fraction goes one further from zero.
    const u128 away = (u128{u.significand} + (u128{1} << fractionBits)) << 63;
    return roundToExtended(true, u.exponent + 1, away, false);
}

Extended yLog2x(Extended y, Extended x) {
    if (x.isNan()) return x;
    if (y.isNan()) return y;
    if (x.isNegative() || !x.isFinite() || x.isZero() || !y.isFinite()) return defaultNan();
    return extendedFrom(multiply(wideFrom(y), log2Of(x)));
}

Extended twoToMinusOne(Extended f) {
    if (!f.isFinite() || f.isZero()) return f;
    return extendedFrom(twoToMinusOneWide(f));
}

Extended scaledByTwoTo(Extended p, Extended n) {
    if (!p.isFinite() || p.isZero() || !n.isFinite()) return p;
    constexpr int kLimit = 1 << 17;  // beyond any exponent: the result is 0 or infinite
    const Unpacked whole = unpack(n);
    long shift = 0;
    if (whole.significand != 0 && whole.exponent >= 0) {
        shift = whole.exponent >= 18 ? kLimit : static_cast<long>(whole.significand >> (63 - whole.exponent));
        if (shift > kLimit) shift = kLimit;
        if (whole.negative) shift = -shift;
    }
    return repack(unpack(p), static_cast<int>(shift));
}

}  // namespace pipeval
