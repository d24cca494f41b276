// The shortest texts and the exact conversions of the batch against their
// definitions, value by value:
//  - shortestDecimal and shortestText against the search by trial (for 1 to
//    16 digits the nearest decimal, as printf rounds it, typed at the number
//    reader; 17 digits when none reads back), on random doubles of every
//    magnitude, the values of typical fields and their conversions, sweeps of
//    n/1000 and n/10000, subnormals, powers of two and ten and the doubles
//    around them, and decimals the number reader rounds otherwise than to the
//    nearest double (and their neighbours);
//  - exactlyRounded against MPFR (test-only) on the same values: the exact
//    product rounded once to 53 bits, then scaled as ldexp scales it; and
//    truncatedDigits18 (the exact digits the search starts from);
//  - how often std::to_chars's shortest text differs from the reader's (not a
//    failure: reported).
//
//   pipeval_shortest_check [--values N] [--seed S] [--threads T]
//
// N values per kind (the sweeps: n below N). Exit status 0 when every value
// agrees.
#include <atomic>
#include <bit>
#include <cfloat>
#include <charconv>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <mpfr.h>

#include "batch/exact_ratio.h"
#include "batch/shortest_text.h"
#include "batch/units.h"
#include "numeric/number_reader.h"
#include "numeric/number_text.h"

namespace pipeval::batch {
namespace {

// ---- The search by trial ------------------------------------------------

namespace trial {

// Compares the batch's shortest decimals and unit conversions with slow references: a search that
// tries one digit more at a time through the number reader, and MPFR for the conversions. Each
// kind of value has a producer that makes numbers and passes them to the check functions, which
// count into a Tally. runKind shares a kind out among threads, each with a tally of its own, and
// merges them at the end. main prints every kind and turns the mismatches into the exit status;
// the comparison with std::to_chars is only reported.
bool readsBackTo(const std::string& text, double v) {
    const NumberReading r = readNumber(text);
    // The bits are compared, not the values, since 0 == -0 would let a lost minus sign pass.
    return r.outcome == NumberReading::Outcome::accepted && std::memcmp(&r.value, &v, sizeof v) == 0;
}

// Lets printf round to p digits and takes its text apart. For .375 and p = 3 that is 3.75e-01: the
// digits 375, of which two stand after the point, so the exponent is -1 - 2 = -3.
Decimal decimalWithDigits(double v, int p) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.*e", p - 1, std::fabs(v));
    Decimal d;
    d.negative = std::signbit(v);
    const char* c = buffer;
    int count = 0;
    for (; *c != 'e'; ++c) {
        if (*c == '.') continue;
        d.digits = d.digits * 10 + static_cast<std::uint64_t>(*c - '0');
        ++count;
    }
    d.exponent = std::atoi(c + 1) - (count - 1);
    // Without trailing zeros each value has one form, which same() relies on: 1000 at p = 3 gives
    // 100 x 10^1 and ends as 1 x 10^3. The test for 0 keeps the loop from running forever.
    while (d.digits != 0 && d.digits % 10 == 0) {
        d.digits /= 10;
        ++d.exponent;
    }
    return d;
}

std::string textOf(const Decimal& d) {
    const std::string digits = std::to_string(d.digits);
    const int n = static_cast<int>(digits.size());
    // The place of the decimal point, counted from the left of the digits: 1234 x 10^-2 has point
    // 2 and reads 12.34, while 375 x 10^-3 has point 0 and reads .375.
    const int point = n + d.exponent;
    std::string fixed;
    if (d.exponent >= 0) fixed = digits + std::string(static_cast<std::size_t>(d.exponent), '0');
    else if (point > 0) fixed = digits.substr(0, static_cast<std::size_t>(point)) + "." +
                                digits.substr(static_cast<std::size_t>(point));
    else fixed = std::string(".").append(static_cast<std::size_t>(-point), '0').append(digits);
    std::string scientific = digits.substr(0, 1);
    if (n > 1) scientific.append(".").append(digits, 1);
    scientific.append("E").append(std::to_string(point - 1));
    // 1 x 10^-5 has point -4 and is written .00001, but 10^-6 becomes 1E-6. At the upper end 10^15
    // has point 16 and is written out, and 10^16 becomes 1E16.
    const bool useFixed = point >= -4 && point <= 16;
    const std::string& text = useFixed ? fixed : scientific;
    return d.negative ? "-" + text : text;
}

Decimal shortestDecimal(double v) {
    if (v == 0) return Decimal{std::signbit(v), 0, 0};
    // Counting upwards makes the first decimal that reads back the shortest. The 17 digits after
    // the loop are returned without a trial, because the reader may not take even those back.
    for (int p = 1; p < 17; ++p) {
        const Decimal d = decimalWithDigits(v, p);
        if (readsBackTo(textOf(d), v)) return d;
    }
    return decimalWithDigits(v, 17);
}

std::string shortestText(double v) {
    // A minus sign on zero is written only if the reader gives minus zero back for it.
    if (v == 0) return std::signbit(v) && readsBackTo("-0", v) ? "-0" : "0";
    return textOf(shortestDecimal(v));
}

}  // namespace trial

// ---- References ---------------------------------------------------------

// digits x 10^exponent x 2^binaryExponent x num / den: the exact quotient
// rounded to 53 bits, then to a double (which rounds again below the normal
// range, as ldexp does).
double referenceRounded(const Decimal& value, int binaryExponent, std::uint64_t num, std::uint64_t den) {
    // Zero is settled here, with its sign, as the sign is otherwise put on at the end and the
    // quotient carries none.
    if (value.digits == 0 || num == 0) return value.negative ? -0.0 : 0.0;
    mpfr_t n, m, q;
    // With 4096 bits numerator and denominator are held exactly, so nothing is rounded before the
    // division.
    mpfr_inits2(4096, n, m, nullptr);
    mpfr_init2(q, 53);
    mpfr_set_ui(n, 1, MPFR_RNDN);
    mpfr_set_ui(m, 1, MPFR_RNDN);
    mpfr_mul_ui(n, n, static_cast<unsigned long>(value.digits), MPFR_RNDN);
    mpfr_mul_ui(n, n, static_cast<unsigned long>(num), MPFR_RNDN);
    mpfr_mul_ui(m, m, static_cast<unsigned long>(den), MPFR_RNDN);
    mpfr_t ten;
    mpfr_init2(ten, 4096);
    mpfr_ui_pow_ui(ten, 10, static_cast<unsigned long>(std::abs(value.exponent)), MPFR_RNDN);  // exact: 10^350 < 2^1200
    // A negative exponent goes into the denominator as a positive power, because 10^-n has no
    // exact binary form.
    mpfr_mul(value.exponent >= 0 ? n : m, value.exponent >= 0 ? n : m, ten, MPFR_RNDN);
    // The rounding to 53 bits, the precision of q, happens here and only here; the scaling by a
    // power of two that follows is exact.
    mpfr_div(q, n, m, MPFR_RNDN);
    mpfr_mul_2si(q, q, binaryExponent, MPFR_RNDN);
    // In the normal range 53 bits fit a double unchanged. Below it this rounds a second time, and
    // above it the result is infinite.
    const double magnitude = mpfr_get_d(q, MPFR_RNDN);
    mpfr_clears(n, m, q, ten, nullptr);
    return value.negative ? -magnitude : magnitude;
}

// truncatedDigits18 against MPFR: |v| x 10^-exponent = digits + f exactly,
// digits of 18 places, `exact` when f is 0, f within 2^-62 of the fraction.
bool digitsAgree(double v, const TruncatedDigits& t) {
    // Exactly 18 digits, the first not zero: from 10^17 up to but not including 10^18.
    if (t.digits < 100000000000000000ULL || t.digits >= 1000000000000000000ULL) return false;
    mpfr_t x, ten;
    mpfr_inits2(4096, x, ten, nullptr);
    mpfr_set_d(x, std::fabs(v), MPFR_RNDN);
    mpfr_ui_pow_ui(ten, 10, static_cast<unsigned long>(std::abs(t.exponent)), MPFR_RNDN);
    if (t.exponent >= 0) mpfr_div(x, x, ten, MPFR_RNDN);  // exact enough: 4096 bits, and compared below
    else mpfr_mul(x, x, ten, MPFR_RNDN);
    mpfr_sub_ui(x, x, static_cast<unsigned long>(t.digits), MPFR_RNDN);  // f
    // The remainder must lie in [0, 1), which shows the digits were cut and not rounded up, and it
    // must be zero just when `exact` says so.
    bool ok = mpfr_cmp_ui(x, 0) >= 0 && mpfr_cmp_ui(x, 1) < 0 && (mpfr_zero_p(x) != 0) == t.exact;
    // MPFR's _ui functions take an unsigned long. With 32 bits the 18 digits and the 64-bit
    // fraction would be cut silently.
    static_assert(sizeof(unsigned long) == 8);
    mpfr_set_ui(ten, static_cast<unsigned long>(t.fraction), MPFR_RNDN);
    // The fraction is in units of 2^-64, so 2^63 stands for one half.
    mpfr_div_2ui(ten, ten, 64, MPFR_RNDN);
    mpfr_sub(x, x, ten, MPFR_RNDN);
    mpfr_abs(x, x, MPFR_RNDN);
    ok = ok && mpfr_cmp_d(x, 0x1p-62) < 0;
    mpfr_clears(x, ten, nullptr);
    return ok;
}

// std::to_chars's shortest decimal of v.
Decimal toCharsDecimal(double v) {
    char buffer[64];
    // to_chars writes no terminator; the end pointer is kept to add the one atoi needs.
    char* end = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(v), std::chars_format::scientific).ptr;
    *end = '\0';
    Decimal d;
    d.negative = std::signbit(v);
    int count = 0;
    const char* c = buffer;
    for (; *c != 'e'; ++c) {
        if (*c == '.') continue;
        d.digits = d.digits * 10 + static_cast<std::uint64_t>(*c - '0');
        ++count;
    }
    d.exponent = std::atoi(c + 1) - (count - 1);
    return d;
}

// Gives 0 for zero; the callers pass the digits of values other than zero.
int digitCount(std::uint64_t x) {
    int n = 0;
    for (; x != 0; x /= 10) ++n;
    return n;
}

// Tells 0 from -0, which == does not.
bool sameBits(double a, double b) { return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b); }
// Compares the parts and not the value: 10 x 10^0 and 1 x 10^1 count as different, so trailing
// zeros must be gone from both.
bool same(const Decimal& a, const Decimal& b) {
    return a.negative == b.negative && a.digits == b.digits && a.exponent == b.exponent;
}

// ---- Tallies --------------------------------------------------------------

struct Tally {
    // Raised only in checkShortest, for finite values. A conversion that agrees is counted there
    // through its result; one that differs adds a mismatch but no value.
    long values = 0;
    long mismatches = 0;            // against the trial or MPFR: failures
    long notReadBack = 0;           // 17 digits the reader does not take back (trial gives them too)
    long readerDiffers = 0;         // decimals read otherwise than to the nearest double (reader kind)
    long toCharsOther = 0;          // to_chars gives another decimal
    long toCharsShorter = 0;        //   with fewer digits
    long toCharsLonger = 0;         //   with more digits
    long toCharsNotReadBack = 0;    //   that the reader does not take back to v
    long toCharsReadBackShorter = 0;  //   fewer digits, and the reader takes it back
    std::vector<std::string> examples;          // of the failures
    std::vector<std::string> toCharsExamples;

    // Takes in another tally; the example lists stop at twelve, so which ones remain depends on
    // the order of merging.
    void add(const Tally& o) {
        values += o.values;
        mismatches += o.mismatches;
        notReadBack += o.notReadBack;
        readerDiffers += o.readerDiffers;
        toCharsOther += o.toCharsOther;
        toCharsShorter += o.toCharsShorter;
        toCharsLonger += o.toCharsLonger;
        toCharsNotReadBack += o.toCharsNotReadBack;
        toCharsReadBackShorter += o.toCharsReadBackShorter;
        for (const auto& e : o.examples)
            if (examples.size() < 12) examples.push_back(e);
        for (const auto& e : o.toCharsExamples)
            if (toCharsExamples.size() < 12) toCharsExamples.push_back(e);
    }
    // Serves both example lists. The bits are printed beside the 17 digits so that a case can be
    // rebuilt exactly, even when the reader would not take the decimal back.
    static void note(std::vector<std::string>& to, const char* what, double v, const std::string& detail) {
        if (to.size() >= 12) return;
        char buffer[160];
        std::snprintf(buffer, sizeof buffer, "%s %.17g (%016" PRIx64 "): ", what, v, std::bit_cast<std::uint64_t>(v));
        to.push_back(buffer + detail);
    }
    void example(const char* what, double v, const std::string& detail) { note(examples, what, v, detail); }
};

void checkShortest(Tally& t, double v) {
    if (!std::isfinite(v)) return;
    ++t.values;
    const Decimal expected = trial::shortestDecimal(v);
    const Decimal got = shortestDecimal(v);
    const std::string expectedText = trial::shortestText(v);
    const std::string gotText = shortestText(v);
    // Decimal and text are compared separately, since the right digits can still be laid out
    // wrongly. After a difference the remaining checks are left out for this value.
    if (!same(expected, got) || expectedText != gotText) {
        ++t.mismatches;
        t.example("shortest", v, "trial " + expectedText + ", found " + gotText);
        return;
    }
    // Zero has no leading digit: it cannot have 18 digits, and stripping zeros from it below would
    // never end.
    if (v == 0) return;
    if (!digitsAgree(v, truncatedDigits18(v))) {
        ++t.mismatches;
        t.example("truncatedDigits18", v, "not the exact digits");
    }
    // Counted but no failure: the trial has just given the same text, so it is the reader that
    // does not return to v.
    if (!trial::readsBackTo(gotText, v)) ++t.notReadBack;
    Decimal c = toCharsDecimal(v);
    // Brings the to_chars decimal to the same form as the other one before they are compared.
    while (c.digits % 10 == 0) {
        c.digits /= 10;
        ++c.exponent;
    }
    if (same(c, got)) return;
    ++t.toCharsOther;
    const int cn = digitCount(c.digits), gn = digitCount(got.digits);
    // The to_chars digits are laid out by the trial's textOf, so the reader judges the digits
    // alone and not another notation.
    const bool back = trial::readsBackTo(trial::textOf(c), v);
    if (cn < gn) ++t.toCharsShorter;
    if (cn > gn) ++t.toCharsLonger;
    if (!back) ++t.toCharsNotReadBack;
    if (cn < gn && back) ++t.toCharsReadBackShorter;
    Tally::note(t.toCharsExamples, "to_chars", v, "reader's " + gotText + ", to_chars " + trial::textOf(c) + (back ? "" : " (not read back)"));
}

void checkConversion(Tally& t, double v, Unit unit) {
    if (!std::isfinite(v) || v == 0) return;
    const double got = toMethodUnit(v, unit);
    static constexpr std::uint64_t kPsi = 6894757293168361ULL;
    std::uint64_t num = 1, den = 1;
    // The factors as whole numbers: 1/25.4 is 5/127, and one psi is 6.894757293168361 kPa, hence
    // 10^15 over kPsi. A bar is 100 kPa and an MPa 1000 kPa, which gives 10^17 and 10^18. Other
    // units keep the ratio 1.
    switch (unit) {
        case Unit::mm: num = 5, den = 127; break;
        case Unit::kPa: num = 1000000000000000ULL, den = kPsi; break;
        case Unit::MPa: num = 1000000000000000000ULL, den = kPsi; break;
        case Unit::bar: num = 100000000000000000ULL, den = kPsi; break;
        default: break;
    }
    // The reference starts from the shortest decimal as well: the double nearest 50.8 counts as
    // 508 x 10^-1. Starting from its binary value would give another result.
    const double expected = referenceRounded(trial::shortestDecimal(v), 0, num, den);
    if (!sameBits(got, expected)) {
        ++t.mismatches;
        char buffer[96];
        std::snprintf(buffer, sizeof buffer, "%s: MPFR %.17g, found %.17g", unitName(unit), expected, got);
        t.example("conversion", v, buffer);
        return;
    }
    // The converted value is one more number that can be written out, so its shortest text is
    // checked too.
    checkShortest(t, got);
}

void checkPercent(Tally& t, double pct, double wall) {
    if (!std::isfinite(pct) || !std::isfinite(wall) || wall == 0) return;
    const auto got = depthOfPercent(pct, wall);
    int e = 0;
    // Splits the wall into a whole number times a power of two, so that MPFR gets it exactly: .375
    // is .75 x 2^-1, that is (3 x 2^51) x 2^-54.
    const double fraction = std::frexp(std::fabs(wall), &e);
    Decimal p = trial::shortestDecimal(pct);
    // The wall enters as its magnitude, so its sign moves to the percentage; two minus signs
    // cancel.
    p.negative = p.negative != std::signbit(wall);
    const double expected = referenceRounded(p, e - 53, static_cast<std::uint64_t>(std::ldexp(fraction, 53)), 100);
    // An infinite reference must go with an empty result and a finite one with a value of the same
    // bits.
    if (std::isfinite(expected) != got.has_value() || (got && !sameBits(*got, expected))) {
        ++t.mismatches;
        char buffer[96];
        std::snprintf(buffer, sizeof buffer, "%% of %.17g: MPFR %.17g, found %.17g", wall, expected, got ? *got : NAN);
        t.example("percent", pct, buffer);
        return;
    }
    if (got) checkShortest(t, *got);
}

// Ignores the outcome, so it is meant for texts the reader accepts, such as those built here.
double reading(const std::string& text) { return readNumber(text).value; }

// ---- The kinds of values --------------------------------------------------

using Rng = std::mt19937_64;
using Producer = std::function<void(long i, Rng& rng, Tally& t)>;

// A field's text: up to `digits` digits with `places` decimals.
std::string fieldText(Rng& rng) {
    const int digits = 1 + static_cast<int>(rng() % 8);
    const int places = static_cast<int>(rng() % 7);
    std::uint64_t n = rng() % static_cast<std::uint64_t>(std::pow(10.0, digits));
    if (places == 0) return std::to_string(n);
    const auto scale = static_cast<std::uint64_t>(std::pow(10.0, places));
    char text[48];
    // The decimals are padded with zeros: n = 5 with three places is 0.005 and not 0.5.
    std::snprintf(text, sizeof text, "%" PRIu64 ".%0*" PRIu64, n / scale, places, n % scale);
    return text;
}

// Steps through adjacent doubles, upwards for positive steps. Past the largest double it reaches
// infinity, which checkShortest leaves out.
double neighbour(double v, int steps) {
    for (; steps > 0; --steps) v = std::nextafter(v, INFINITY);
    for (; steps < 0; ++steps) v = std::nextafter(v, -INFINITY);
    return v;
}

// Checks both signs, so a reach of 4 makes 2 x 9 = 18 values.
void aroundValue(Tally& t, double v, int reach) {
    for (int s = -reach; s <= reach; ++s) {
        checkShortest(t, neighbour(v, s));
        checkShortest(t, -neighbour(v, s));
    }
}

struct Kind {
    const char* name;
    long count;  // 0: the values given
    // Called from several threads at once, so it may change only the generator and the tally it is
    // given.
    Producer produce;
};

std::vector<Kind> kinds(long n) {
    std::vector<Kind> k;
    // Infinities and NaNs turn up among the patterns and are dropped, so fewer than N values may
    // be counted.
    k.push_back({"random doubles (all bit patterns)", n, [](long, Rng& rng, Tally& t) {
                     checkShortest(t, std::bit_cast<double>(rng()));
                 }});
    k.push_back({"random doubles in [1e-6, 1e7)", n, [](long, Rng& rng, Tally& t) {
                     // Drawn evenly in the logarithm, so each power of ten gets about the same
                     // share; an even draw of the value would fall almost wholly in the top
                     // decades.
                     const double x = std::exp(std::uniform_real_distribution<double>(std::log(1e-6), std::log(1e7))(rng));
                     checkShortest(t, x);
                 }});
    k.push_back({"typical fields, and in mm, kPa, MPa, bar", n, [](long, Rng& rng, Tally& t) {
                     const double v = reading(fieldText(rng));
                     checkShortest(t, v);
                     static constexpr Unit kUnits[] = {Unit::mm, Unit::kPa, Unit::MPa, Unit::bar};
                     checkConversion(t, v, kUnits[rng() % 4]);
                 }});
    k.push_back({"depths in percent of typical walls", n, [](long, Rng& rng, Tally& t) {
                     const double pct = reading(fieldText(rng));
                     const double wall = toMethodUnit(reading(fieldText(rng)), rng() % 2 ? Unit::mm : Unit::in);
                     checkPercent(t, pct, wall);
                 }});
    k.push_back({"n/1000, and in mm", n, [](long i, Rng&, Tally& t) {
                     char text[40];
                     // The number is written as text and read by the reader, not divided, so it is
                     // the double a field with that text gives: i = 1234 is read from 1.234.
                     std::snprintf(text, sizeof text, "%ld.%03ld", i / 1000, i % 1000);
                     const double v = reading(text);
                     checkShortest(t, v);
                     checkConversion(t, v, Unit::mm);
                 }});
    k.push_back({"n/10000, and in mm and as percent of .375", n, [](long i, Rng&, Tally& t) {
                     char text[40];
                     std::snprintf(text, sizeof text, "%ld.%04ld", i / 10000, i % 10000);
                     const double v = reading(text);
                     checkShortest(t, v);
                     checkConversion(t, v, Unit::mm);
                     checkPercent(t, v, .375);
                 }});
    k.push_back({"subnormals and the smallest normals", n, [](long i, Rng& rng, Tally& t) {
                     // The pattern 2^52 is the smallest normal double and the patterns below it
                     // are the subnormals. The first 2000 rise from zero, the next go down from
                     // 2^52 and the next up from it; the rest are random subnormals. With N below
                     // 6000 some of these ranges are not reached.
                     if (i < 2000) checkShortest(t, std::bit_cast<double>(static_cast<std::uint64_t>(i)));  // from the bottom
                     else if (i < 4000) checkShortest(t, std::bit_cast<double>((std::uint64_t{1} << 52) - static_cast<std::uint64_t>(i - 2000)));
                     else if (i < 6000) checkShortest(t, std::bit_cast<double>((std::uint64_t{1} << 52) + static_cast<std::uint64_t>(i - 4000)));
                     else checkShortest(t, std::bit_cast<double>(rng() % (std::uint64_t{1} << 52)));
                 }});
    k.push_back({"powers of two and ten, the doubles around them, the ends of the range", 0,
                 [](long, Rng&, Tally& t) {
                     // Below a power of two the doubles lie closer together than above it
                     // (subnormals apart), so the range of decimals that read back is lopsided
                     // there.
                     for (int e = -1074; e <= 1023; ++e) aroundValue(t, std::ldexp(1.0, e), 4);
                     for (int e = -323; e <= 308; ++e) aroundValue(t, reading("1E" + std::to_string(e)), 4);
                     for (double v : {DBL_MAX, DBL_MIN, DBL_TRUE_MIN, DBL_EPSILON, 1.0, 0.1, 9007199254740992.0,
                                      18446744073709551616.0})
                         aroundValue(t, v, 40);
                     for (std::uint64_t w = 1; w < 100000; ++w) checkShortest(t, static_cast<double>(w));
                     checkShortest(t, 0.0);
                     checkShortest(t, -0.0);
                 }});
    k.push_back({"decimals the reader rounds otherwise, and their neighbours", n, [](long, Rng& rng, Tally& t) {
                     // 1 to 17 random digits at a random exponent of the whole range.
                     const int digits = 1 + static_cast<int>(rng() % 17);
                     std::string text = std::to_string(1 + rng() % 9);
                     for (int d = 1; d < digits; ++d) text.push_back(static_cast<char>('0' + rng() % 10));
                     // From -340 to 309, a little beyond what a double holds at both ends; texts
                     // the reader refuses are passed over below.
                     const int exponent = -340 + static_cast<int>(rng() % 650);
                     text.append("E").append(std::to_string(exponent));
                     const NumberReading r = readNumber(text);
                     if (r.outcome != NumberReading::Outcome::accepted) return;
                     // strtod serves as the nearest double, against which the reader's own
                     // rounding shows.
                     const double nearest = std::strtod(text.c_str(), nullptr);
                     if (!sameBits(nearest, r.value)) {
                         ++t.readerDiffers;
                         // Where the two disagree both doubles matter: the nearest may have no
                         // short text that reads back, and the reader's value gains one.
                         aroundValue(t, nearest, 2);
                         aroundValue(t, r.value, 2);
                     } else {
                         aroundValue(t, r.value, 1);
                     }
                 }});
    return k;
}

Tally runKind(const Kind& kind, std::uint64_t seed, int threads) {
    Tally total;
    // Such a kind makes all its values in a single call, on this thread. With --values 0 every
    // kind comes this way and is called once with i = 0.
    if (kind.count == 0) {
        Rng rng(seed);
        kind.produce(0, rng, total);
        return total;
    }
    std::mutex lock;
    std::atomic<long> next{0};
    constexpr long kChunk = 4096;
    std::vector<std::thread> pool;
    for (int w = 0; w < threads; ++w)
        pool.emplace_back([&] {
            Tally mine;
            // Each fetch_add hands out a block no other thread gets. A count of 10000 makes blocks
            // at 0, 4096 and 8192, the last cut to 1808 values.
            for (long start; (start = next.fetch_add(kChunk)) < kind.count;) {
                // The generator is seeded from the start of the block and not from the thread, so
                // the same seed gives the same values for any number of threads.
                Rng rng(seed * 0x9E3779B97F4A7C15ULL + static_cast<std::uint64_t>(start));
                for (long i = start; i < std::min(kind.count, start + kChunk); ++i) kind.produce(i, rng, mine);
            }
            // Each thread merges once, when it finds no more blocks, so the lock is not taken for
            // every value.
            std::lock_guard<std::mutex> g(lock);
            total.add(mine);
        });
    // The total is complete only after every thread has been joined.
    for (auto& th : pool) th.join();
    return total;
}

}  // namespace
}  // namespace pipeval::batch

int main(int argc, char** argv) {
    using namespace pipeval::batch;
    long values = 100000;
    std::uint64_t seed = 1;
    int threads = 1;
    // Arguments are taken in pairs of name and value; an unknown name prints the usage and ends
    // with status 2, apart from the 1 for values that differ.
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--values") == 0) values = std::atol(argv[i + 1]);
        else if (std::strcmp(argv[i], "--seed") == 0) seed = std::strtoull(argv[i + 1], nullptr, 10);
        else if (std::strcmp(argv[i], "--threads") == 0) threads = std::max(1, std::atoi(argv[i + 1]));
        else {
            std::fprintf(stderr, "usage: %s [--values N] [--seed S] [--threads T]\n", argv[0]);
            return 2;
        }
    }
    long failures = 0;
    Tally all;
    for (const Kind& kind : kinds(values)) {
        const Tally t = runKind(kind, seed, threads);
        std::printf("%-72s %10ld values  %ld differ", kind.name, t.values, t.mismatches);
        if (t.readerDiffers != 0) std::printf("  (%ld decimals the reader rounds otherwise)", t.readerDiffers);
        if (t.toCharsOther != 0) std::printf("  to_chars: %ld other", t.toCharsOther);
        std::printf("\n");
        for (const auto& e : t.examples) std::printf("    %s\n", e.c_str());
        // Only mismatches count towards the exit status; decimals the reader does not take back
        // and other choices of to_chars are printed for information.
        failures += t.mismatches;
        all.add(t);
    }
    std::printf("\n%ld values, %ld differ from the trial or from MPFR\n", all.values, all.mismatches);
    std::printf("17 digits the reader does not take back (the trial gives them too): %ld\n", all.notReadBack);
    std::printf("std::to_chars's shortest is another decimal for %ld: %ld with fewer digits (%ld of them the reader takes back),"
                " %ld with more, %ld the reader does not take back\n",
                all.toCharsOther, all.toCharsShorter, all.toCharsReadBackShorter, all.toCharsLonger, all.toCharsNotReadBack);
    for (const auto& e : all.toCharsExamples) std::printf("    %s\n", e.c_str());
    return failures == 0 ? 0 : 1;
}
