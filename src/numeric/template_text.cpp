#include "numeric/template_text.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <optional>

#include "numeric/number_text.h"

namespace pipeval {

namespace {

// ---- the value as decimal digits, rounded for a field ----------------------

// magnitude = digits x 10^exponent; `zero` when the value is shown as zero.
struct Decimal {
    bool negative = false;
    bool zero = true;
    int count = 0;
    char digits[17] = {};
    int exponent = 0;

    int lead() const { return zero ? 0 : count + exponent; }  // position of the point
    char digit(int i) const { return i >= 0 && i < count ? digits[i] : '0'; }
};

Decimal decimalOf(double value) {
    DecimalDigits d = decimalDigits(value);
    Decimal r;
    r.negative = d.negative;
    r.zero = d.count == 1 && d.digits[0] == '0';
    if (r.zero) return r;
    r.count = d.count;
    std::copy_n(d.digits, d.count, r.digits);
    r.exponent = d.exponent;
    return r;
}

void dropTrailingZeros(Decimal& v) {
    while (v.count > 1 && v.digits[v.count - 1] == '0') {
        --v.count;
        ++v.exponent;
    }
}

void becomeOne(Decimal& v, int exponent) {
    v.zero = false;
    v.count = 1;
    v.digits[0] = '1';
    v.exponent = exponent;
}

// Keeps k significant digits (1 <= k), rounding half up on the first dropped
// digit; a carry through nines gives 1 one decade higher.
void roundToSignificant(Decimal& v, int k) {
    if (v.zero || k >= v.count) return;
    bool up = v.digits[k] >= '5';
    v.exponent += v.count - k;
    v.count = k;
    if (up) {
        int i = k - 1;
        while (i >= 0 && v.digits[i] == '9') v.digits[i--] = '0';
        if (i < 0) {
            becomeOne(v, v.exponent + k);
            return;
        }
        ++v.digits[i];
    }
    dropTrailingZeros(v);
}

// Rounds to the last decimal position of the field: k is the number of digits
// the field can show.
void roundForDecimals(Decimal& v, int decimals) {
    if (v.zero) return;
    int k = v.lead() + decimals;
    if (k >= v.count) return;
    if (k > 0) {
        roundToSignificant(v, k);
    } else if (k == 0 && v.digits[0] >= '5') {
        becomeOne(v, -decimals);
    } else {
        v.zero = true;  // shown as zero; the sign stays
    }
}

// The value rounded to `decimals` places (at most 4) without its 16 digits,
// when that is sure to give the same: below 10^9 the 16-digit rounding moves
// |value| x 10^decimals by less than 10^-3, so when that product's fraction
// is below 0.4 or above 0.6 both roundings give the same whole number n, and
// the result is n x 10^-decimals. m x 5^decimals stays below 2^63, so the
// product and its fraction are exact. nullopt: the full way decides.
std::optional<Decimal> quicklyRounded(double value, int decimals) {
    constexpr std::uint64_t kFivePowers[] = {1, 5, 25, 125, 625};
    if (decimals < 0 || decimals > 4 || !(std::fabs(value) < 1e9)) return std::nullopt;
    const auto bits = std::bit_cast<std::uint64_t>(value);
    const int biased = static_cast<int>((bits >> 52) & 0x7FF);
    const std::uint64_t fraction = bits & ((1ULL << 52) - 1);
    const std::uint64_t m = biased == 0 ? fraction : fraction | (1ULL << 52);
    const int q = (biased == 0 ? -1074 : biased - 1075) + decimals;  // value x 10^decimals = M x 2^q
    const std::uint64_t M = m * kFivePowers[decimals];
    std::uint64_t n = 0;
    if (q >= 0) {
        n = M << q;  // whole; below 10^13
    } else if (-q <= 120) {
        const unsigned __int128 unit = static_cast<unsigned __int128>(1) << -q;
        const unsigned __int128 whole = M >> std::min(-q, 63) >> (-q > 63 ? -q - 63 : 0);
        const unsigned __int128 rest = M - whole * unit;
        if (rest * 10 < unit * 4) n = static_cast<std::uint64_t>(whole);
        else if (rest * 10 > unit * 6) n = static_cast<std::uint64_t>(whole) + 1;
        else return std::nullopt;
    }
    Decimal r;
    r.negative = (bits >> 63) != 0 && value != 0;
    if (n == 0) return r;  // shown as zero
    r.zero = false;
    r.exponent = -decimals;
    while (n % 10 == 0) {
        n /= 10;
        ++r.exponent;
    }
    char reversed[20];
    int count = 0;
    for (; n > 0; n /= 10) reversed[count++] = static_cast<char>('0' + n % 10);
    r.count = count;
    for (int i = 0; i < count; ++i) r.digits[i] = reversed[count - 1 - i];
    return r;
}

// ---- laying out the text ----------------------------------------------------

bool leadingSign(const NumericField& f) {
    return f.sign == SignPlacement::leadingMinus || f.sign == SignPlacement::leadingPlus;
}

// The characters in front of the digits: the sign and the "$".
int prefixWidth(const NumericField& f, bool negative) {
    bool sign = f.sign == SignPlacement::leadingPlus || (f.sign == SignPlacement::leadingMinus && negative);
    return (sign ? 1 : 0) + (f.dollar ? 1 : 0);
}

void appendFill(NumberString& s, const NumericField& f, int count) {
    for (int i = 0; i < count; ++i) s.push(f.asteriskFill ? '*' : ' ');
}

void appendPrefix(NumberString& s, const NumericField& f, bool negative) {
    if (f.sign == SignPlacement::leadingPlus)
        s.push(negative ? '-' : '+');
    else if (f.sign == SignPlacement::leadingMinus && negative)
        s.push('-');
    if (f.dollar) s.push('$');
}

void appendSuffix(NumberString& s, const NumericField& f, bool negative) {
    if (f.sign == SignPlacement::trailingMinus) s.push(negative ? '-' : ' ');
    if (f.sign == SignPlacement::trailingPlus) s.push(negative ? '-' : '+');
}

int separatorCount(const NumericField& f, int integerDigits) {
    return f.thousands && integerDigits > 3 ? (integerDigits - 1) / 3 : 0;
}

void appendIntegerDigits(NumberString& s, const NumericField& f, const Decimal& v, int integerDigits) {
    for (int i = 0; i < integerDigits; ++i) {
        if (i > 0 && f.thousands && (integerDigits - i) % 3 == 0) s.push(',');
        s.push(v.digit(i));
    }
}

// The decimals of a value in fixed form: the digits after the point, then zeros.
void appendDecimals(NumberString& s, const NumericField& f, const Decimal& v) {
    if (!f.point) return;
    s.push('.');
    int first = v.lead();  // index in the digits of the first decimal
    for (int i = 0; i < f.decimalPositions; ++i) s.push(v.zero ? '0' : v.digit(first + i));
}

void appendExponentDigits(NumberString& s, int digits, int x) {
    s.push('D');
    s.push(x < 0 ? '-' : '+');
    int magnitude = x < 0 ? -x : x;
    if (digits == 3) {
        s.push(static_cast<char>('0' + magnitude / 100 % 10));
    } else if (magnitude >= 100) {
        s.push('%');  // no room for the hundreds
        s.push(static_cast<char>('0' + magnitude % 10));
        return;
    }
    s.push(static_cast<char>('0' + magnitude / 10 % 10));
    s.push(static_cast<char>('0' + magnitude % 10));
}

// The exponent form: b mantissa digits before the point, one position of the
// field kept for a leading sign.
void appendExponentForm(NumberString& s, const NumericField& f, Decimal v) {
    int reserved = (leadingSign(f) ? 1 : 0) + (f.dollar ? 1 : 0);
    int b = std::max(f.integerPositions - reserved, 0);
    int k = b + f.decimalPositions;
    if (k == 0) k = b = 1;
    roundToSignificant(v, k);
    int x = v.zero ? 0 : v.lead() - b;

    int spare = b + prefixWidth(f, v.negative) - f.integerPositions;
    bool zeroBeforePoint = spare < 0 && b == 0;
    if (zeroBeforePoint) ++spare;
    if (spare > 0) s.push('%');
    appendFill(s, f, std::max(-spare, 0));
    appendPrefix(s, f, v.negative);
    if (zeroBeforePoint) s.push('0');
    for (int i = 0; i < b; ++i) s.push(v.zero ? '0' : v.digit(i));
    if (f.point) {
        s.push('.');
        for (int i = 0; i < f.decimalPositions; ++i) s.push(v.zero ? '0' : v.digit(b + i));
    }
    appendExponentDigits(s, f.exponentDigits == 3 ? 3 : 2, x);
    appendSuffix(s, f, v.negative);
}

constexpr int kMaxExcessForFixed = 4;  // wider than this takes the exponent form

// The fixed form of v, rounded for the field already; false, with nothing
// appended, when it is too wide for that form.
bool appendFixedForm(NumberString& s, const NumericField& field, const Decimal& v) {
    int integerDigits = std::max(v.lead(), 0);
    int excess = integerDigits + separatorCount(field, integerDigits) + prefixWidth(field, v.negative) -
                 field.integerPositions;
    if (excess > kMaxExcessForFixed) return false;
    bool spareZero = excess < 0 && integerDigits == 0;
    if (spareZero) ++excess;
    if (excess > 0) s.push('%');
    appendFill(s, field, std::max(-excess, 0));
    appendPrefix(s, field, v.negative);
    if (spareZero) s.push('0');
    appendIntegerDigits(s, field, v, integerDigits);
    appendDecimals(s, field, v);
    appendSuffix(s, field, v.negative);
    return true;
}

}  // namespace

NumberString templateText(const NumericField& field, double value) {
    if (field.exponentDigits == 0) {
        NumberString s;
        const std::optional<Decimal> quick = quicklyRounded(value, field.decimalPositions);
        if (quick && appendFixedForm(s, field, *quick)) return s;
    }
    return templateTextByDigits(field, value);
}

NumberString templateTextByDigits(const NumericField& field, double value) {
    NumberString s;
    Decimal original = decimalOf(value);
    if (field.exponentDigits > 0) {
        appendExponentForm(s, field, original);
        return s;
    }
    Decimal v = original;
    roundForDecimals(v, field.decimalPositions);
    if (!appendFixedForm(s, field, v)) {
        s.push('%');
        appendExponentForm(s, field, original);
    }
    return s;
}

// ---- reading a numeric field ------------------------------------------------

namespace {

bool startsWith(std::string_view text, std::size_t at, std::string_view prefix) {
    if (at > text.size() || text.size() - at < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (text[at + i] != prefix[i]) return false;
    return true;
}

std::size_t countRun(std::string_view t, std::size_t i, char c) {
    std::size_t n = 0;
    while (i + n < t.size() && t[i + n] == c) ++n;
    return n;
}

}  // namespace

// Reads the numeric field that starts at `i`; leaves `i` after it.
NumericField readNumericField(std::string_view t, std::size_t& i) {
    NumericField f;
    if (startsWith(t, i, "+")) {
        f.sign = SignPlacement::leadingPlus;
        f.integerPositions = 1;
        ++i;
    }
    if (startsWith(t, i, "**$")) {
        f.asteriskFill = f.dollar = true;
        f.integerPositions += 3;
        i += 3;
    } else if (startsWith(t, i, "**")) {
        f.asteriskFill = true;
        f.integerPositions += 2;
        i += 2;
    } else if (startsWith(t, i, "$$")) {
        f.dollar = true;
        f.integerPositions += 2;
        i += 2;
    }
    bool digitSeen = f.asteriskFill || f.dollar;
    while (i < t.size() && (t[i] == '#' || (t[i] == ',' && digitSeen))) {
        if (t[i] == ',') f.thousands = true;
        digitSeen = true;
        ++f.integerPositions;
        ++i;
    }
    if (startsWith(t, i, ".")) {
        f.point = true;
        ++i;
        std::size_t decimals = countRun(t, i, '#');
        f.decimalPositions = static_cast<int>(decimals);
        i += decimals;
    }
    std::size_t carets = countRun(t, i, '^');
    if (carets >= 4) {
        f.exponentDigits = carets >= 5 ? 3 : 2;
        i += carets >= 5 ? 5 : 4;
    }
    if (f.sign != SignPlacement::leadingPlus && (startsWith(t, i, "-") || startsWith(t, i, "+"))) {
        f.sign = t[i] == '-' ? SignPlacement::trailingMinus : SignPlacement::trailingPlus;
        ++i;
    }
    return f;
}

}  // namespace pipeval
