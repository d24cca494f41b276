// The shortest decimal the number reader reads back to a double, from the
// double's exact digits: for each count of digits the nearest decimal with
// that many, as C's printf rounds it (ties to even), and whether the reader
// takes it back to the double; the fewest digits that do.
//
// Whether the reader takes a decimal back is mostly plain from where the
// decimal lies: the reader scales 18 digits by at most three rounded powers
// of ten in the working format (64-bit significand), six roundings of at most
// 2^-64 each, then rounds once to a double. So a decimal further than
// 6.1 x 2^-64 of the value from the edge of the double's rounding interval
// reads back as its exact value would; only one that close to the edge is
// typed at the reader itself.
//
// A normal double needs no search below 16 digits. Decimals of at most 15
// significant digits lie at least 10^-15 of their size apart, while those the
// reader takes back to one double lie within 2^-52 of its size of each other
// (the double's interval and the reader's error): no two of them do. If the
// rounding to some p <= 15 digits reads back, the rounding to 15 digits is no
// further from the double, so it is the same decimal; and the roundings to
// fewer digits than it has are other decimals, which do not. So the rounding
// to 15 digits, trailing zeros dropped, is the answer when it reads back, and
// otherwise the answer has 16 or 17 digits.
#include "batch/shortest_text.h"

#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>

#include "numeric/number_reader.h"
#include "numeric/number_text.h"

namespace pipeval::batch {

namespace {

constexpr int kDigits = 18;  // of truncatedDigits18
constexpr int kMostDigits = 17;
constexpr int kAlone = 15;  // of so few digits at most one decimal reads back to a normal double

constexpr std::array<std::uint64_t, kDigits + 1> kPowersOfTen = [] {
    std::array<std::uint64_t, kDigits + 1> p{};
    p[0] = 1;
    for (int i = 1; i <= kDigits; ++i) p[i] = p[i - 1] * 10;
    return p;
}();

// The reader's error on a decimal, in units of the 18th digit: below 10^18 x
// 6.1 x 2^-64 = 0.33. A decimal closer than this to the edge of the interval
// is left to the reader. (The half gaps are good to 2^-52 of their size, and
// the value's digits to 2^-62 of a unit.)
constexpr double kUnsure = 0.5;

// Half the distance from |v| to each neighbouring double: |v| = m x 2^q =
// (T + f) x 10^e, so 2^(q-1) is (T + f) / 2m units of the 18th digit. Held
// multiplied by 2m, which spares a division.
struct HalfGaps {
    double twiceM;
    double below;  // x 2m
    double above;  // x 2m
    bool normal;
};

HalfGaps halfGapsOf(double v, const TruncatedDigits& t) {
    const std::uint64_t bits = std::bit_cast<std::uint64_t>(v);
    const auto biased = static_cast<int>((bits >> 52) & 0x7FF);
    const std::uint64_t fraction = bits & ((std::uint64_t{1} << 52) - 1);
    const std::uint64_t m = biased == 0 ? fraction : fraction | (std::uint64_t{1} << 52);
    const double above = static_cast<double>(t.digits) + static_cast<double>(t.fraction) * 0x1p-64;
    // At a power of two the double below is half as far as the one above.
    const bool powerOfTwo = fraction == 0 && biased > 1;
    return {2.0 * static_cast<double>(m), powerOfTwo ? above / 2 : above, above, biased != 0};
}

// A decimal of `count` significant digits nearest |v|, and where it lies
// against v's truncated digits T: candidate - T in units of the 18th digit.
// |v| itself is T + f.
struct Candidate {
    std::uint64_t digits;
    int exponent;
    std::int64_t offset;
};

Candidate nearestWithDigits(const TruncatedDigits& t, int count, std::uint64_t unit, std::uint64_t prefix) {
    const std::uint64_t rest = t.digits - prefix * unit;
    const std::uint64_t half = unit / 2;
    const bool up = rest > half || (rest == half && (!t.exact || (prefix & 1) != 0));
    const std::uint64_t digits = prefix + (up ? 1 : 0);
    const auto offset = static_cast<std::int64_t>(digits * unit) - static_cast<std::int64_t>(t.digits);
    return {digits, t.exponent + kDigits - count, offset};
}

Candidate nearestWithDigits(const TruncatedDigits& t, int count) {
    const std::uint64_t unit = kPowersOfTen[static_cast<std::size_t>(kDigits - count)];
    return nearestWithDigits(t, count, unit, t.digits / unit);
}

// The same for a count known here, whose power of ten the compiler divides by
// multiplying.
template <int Count>
Candidate nearestWithDigits(const TruncatedDigits& t) {
    constexpr std::uint64_t unit = kPowersOfTen[kDigits - Count];
    return nearestWithDigits(t, Count, unit, t.digits / unit);
}

enum class Verdict { readsBack, missed, unsure };

// Everything here x 2m.
Verdict judge(const Candidate& c, const TruncatedDigits& t, const HalfGaps& gaps) {
    const double reach = c.offset > 0 ? gaps.above : gaps.below;
    const double f = static_cast<double>(t.fraction) * 0x1p-64;
    const double distance = std::fabs(static_cast<double>(c.offset) - f) * gaps.twiceM;
    const double unsure = kUnsure * gaps.twiceM + reach * 0x1p-48;
    if (distance + unsure < reach) return Verdict::readsBack;
    if (distance - unsure > reach) return Verdict::missed;
    return Verdict::unsure;
}

// Trailing zeros dropped, a chunk at a time (each chunk a constant, which
// the compiler divides by multiplying).
template <std::uint64_t Chunk, int Zeros>
void dropZeros(Decimal& d) {
    while (d.digits % Chunk == 0) {
        d.digits /= Chunk;
        d.exponent += Zeros;
    }
}

Decimal decimalOf(const Candidate& c, bool negative) {
    Decimal d{negative, c.digits, c.exponent};
    dropZeros<100'000'000, 8>(d);
    dropZeros<10'000, 4>(d);
    dropZeros<100, 2>(d);
    dropZeros<10, 1>(d);
    return d;
}

using TextBuffer = ShortestText::Buffer;

// The text of a decimal: at most a sign, 17 digits, a point and 4 zeros, or
// a sign, 17 digits, a point and an exponent of 5 characters. The digits are
// copied in blocks of fixed size, so the buffer has room beyond the text.
std::size_t writeText(const Decimal& d, TextBuffer& out) {
    char places[48] = {};
    const int n = wholeNumberPlaces(d.digits, places);
    const char* digits = places + 20 - n;
    const int point = n + d.exponent;  // digits before the decimal point
    char* o = out.data();
    if (d.negative) *o++ = '-';
    auto put = [&o](const char* s, int count) {
        std::memcpy(o, s, 24);
        o += count;
    };
    if (point >= -4 && point <= 16) {  // fixed unless that needs more than a few zeros beyond the digits
        if (d.exponent >= 0) {
            put(digits, n);
            std::memset(o, '0', 16);
            o += d.exponent;
        } else if (point > 0) {
            put(digits, point);
            *o++ = '.';
            put(digits + point, n - point);
        } else {
            *o++ = '.';
            std::memset(o, '0', 4);
            o += -point;
            put(digits, n);
        }
    } else {
        *o++ = digits[0];
        if (n > 1) {
            *o++ = '.';
            put(digits + 1, n - 1);
        }
        *o++ = 'E';
        o = std::to_chars(o, out.data() + out.size(), point - 1).ptr;
    }
    return static_cast<std::size_t>(o - out.data());
}

bool readsBackTo(std::string_view text, double v) {
    const NumberReading r = readNumber(text);
    return r.outcome == NumberReading::Outcome::accepted && std::memcmp(&r.value, &v, sizeof v) == 0;
}

bool readsBackTo(const Decimal& d, double v) {
    TextBuffer text;
    return readsBackTo(std::string_view(text.data(), writeText(d, text)), v);
}

// The candidate typed at the reader: seldom needed, so kept out of line.
[[gnu::noinline]] bool readerTakesBack(const Candidate& c, double v) {
    return readsBackTo(decimalOf(c, std::signbit(v)), v);
}

inline bool readsBack(const Candidate& c, const TruncatedDigits& t, const HalfGaps& gaps, double v) {
    const Verdict verdict = judge(c, t, gaps);
    return verdict == Verdict::readsBack || (verdict == Verdict::unsure && readerTakesBack(c, v));
}

}  // namespace

Decimal shortestDecimal(double v) {
    if (v == 0) return Decimal{std::signbit(v), 0, 0};
    const bool negative = std::signbit(v);
    const TruncatedDigits t = truncatedDigits18(v);
    const HalfGaps gaps = halfGapsOf(v, t);
    if (gaps.normal) {
        if (const Candidate c = nearestWithDigits<kAlone>(t); readsBack(c, t, gaps, v)) return decimalOf(c, negative);
        if (const Candidate c = nearestWithDigits<kAlone + 1>(t); readsBack(c, t, gaps, v)) return decimalOf(c, negative);
        return decimalOf(nearestWithDigits<kMostDigits>(t), negative);
    }
    // A subnormal's interval is wider: every count is tried.
    for (int count = 1; count < kMostDigits; ++count) {
        const Candidate c = nearestWithDigits(t, count);
        if (readsBack(c, t, gaps, v)) return decimalOf(c, negative);
    }
    return decimalOf(nearestWithDigits(t, kMostDigits), negative);
}

ShortestText::ShortestText(double v) {
    if (v != 0) {
        size_ = writeText(shortestDecimal(v), text_);
        return;
    }
    const bool minus = std::signbit(v) && readsBackTo("-0", v);
    std::memcpy(text_.data(), minus ? "-0" : "0", 2);
    size_ = minus ? 2 : 1;
}

std::string shortestText(double v) { return std::string(ShortestText(v).view()); }

}  // namespace pipeval::batch
