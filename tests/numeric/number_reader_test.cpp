/*
 * Feeds text lines to readNumber and checks the outcome and, for accepted lines, the stored double
 * down to its last bit. The table tests send LineCase rows through expectReading, while the
 * conversion tests compare against strtod, moved by one double where stepwise scaling is expected
 * to miss the nearest value. The scale factors are judged by separate big-integer arithmetic, so
 * an error in the reader's own scaling cannot hide itself. The random tests use fixed seeds and
 * keep no state between them, so a failure repeats on the next run and the tests can run in any
 * order.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "numeric/number_reader.h"
#include "numeric/powers_of_ten.h"
#include "support/working_values.h"

namespace pipeval {
namespace {

using Outcome = NumberReading::Outcome;

// Equality on doubles treats +0 and -0 as equal. Comparing the bits keeps them apart, which the
// signed-zero rows depend on.
std::uint64_t bitsOf(double value) { return std::bit_cast<std::uint64_t>(value); }

// The reference value, which relies on the C library's strtod rounding correctly. The round-trip
// test below checks that on each of its samples before using the result.
double correctlyRounded(const std::string& text) { return std::strtod(text.c_str(), nullptr); }

// One input line and its expected result. Rows that expect a refusal, mismatch or overflow leave
// the value out, and expectReading then ignores it.
struct LineCase {
    std::string line;
    Outcome outcome;
    double value = 0.0;  // checked bit for bit when accepted
};

// Lets a failure message show the line, with bytes outside printable ASCII as \xNN, so that a tab,
// a NUL or 0xFF stays visible in the test log.
std::ostream& operator<<(std::ostream& os, const LineCase& c) {
    os << "line \"";
    for (const char ch : c.line) {
        // Where char is signed, the byte 0xFF would be -1 and print as FFFFFFFF. The cast brings
        // it back to 0 to 255, so two hex digits are enough.
        const auto byte = static_cast<unsigned char>(ch);
        if (byte >= 0x20 && byte < 0x7F) {
            os << ch;
        } else {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
            os << escaped;
        }
    }
    return os << '"';
}

// Uses EXPECT rather than ASSERT, so one wrong row does not stop the rest of its table from being
// checked.
void expectReading(const LineCase& c) {
    const NumberReading reading = readNumber(c.line);
    EXPECT_EQ(reading.outcome, c.outcome) << c;
    // When the outcomes already differ, the value says nothing more, so comparing it would only
    // add a second failure for the same row.
    if (c.outcome == Outcome::accepted && reading.outcome == Outcome::accepted) {
        EXPECT_EQ(bitsOf(reading.value), bitsOf(c.value)) << c << " gave " << reading.value;
    }
}

void expectReadings(const std::vector<LineCase>& cases) {
    for (const LineCase& c : cases) expectReading(c);
}

// The lines an operator typically types, and what each stores.
TEST(NumberReader, TypicalLines) {
    // Spaces inside a number vanish, so "1 2" is 12, while a comma refuses the line. Two rows sit
    // on either side of the upper limit: with 18 digits, 1.79769313486231581E308 overflows, while
    // the same number ending in 58 still gives DBL_MAX.
    expectReadings({
        {"24", Outcome::accepted, 24.0},
        {".72", Outcome::accepted, 0.72},
        {"-0.5", Outcome::accepted, -0.5},
        {"1 2", Outcome::accepted, 12.0},
        {"- 5", Outcome::accepted, -5.0},
        {"1.5E3", Outcome::accepted, 1500.0},
        {"1.5e3", Outcome::accepted, 1500.0},
        {"1.5D3", Outcome::accepted, 1500.0},
        {"1.5 E 3", Outcome::accepted, 1500.0},
        {"12E", Outcome::accepted, 12.0},
        {"12E+", Outcome::accepted, 12.0},
        {"12#", Outcome::accepted, 12.0},
        {"12%", Outcome::accepted, 12.0},
        {"40000%", Outcome::typeMismatch},
        {"1.5%", Outcome::typeMismatch},
        {"3000000000&", Outcome::typeMismatch},
        {"", Outcome::accepted, 0.0},
        {"    ", Outcome::accepted, 0.0},
        {"-", Outcome::accepted, 0.0},
        {".", Outcome::accepted, 0.0},
        {"..", Outcome::accepted, 0.0},
        {"1,2", Outcome::refused},
        {"12abc", Outcome::refused},
        {"5-", Outcome::refused},
        {"1..2", Outcome::refused},
        {"1E400", Outcome::overflow},
        {"1.79769313486231581E308", Outcome::overflow},
        {"1.7976931348623158E308", Outcome::accepted, DBL_MAX},
        {"1E-400", Outcome::accepted, 0.0},
        {"0.1234567890123456789", Outcome::accepted, 0.123456789012345678},
        {"&H1F", Outcome::accepted, 31.0},
        {"&h1f", Outcome::accepted, 31.0},
        {"&HFFFF", Outcome::accepted, -1.0},
        {"&H10000", Outcome::accepted, 65536.0},
        {"&O17", Outcome::accepted, 15.0},
        {"&17", Outcome::accepted, 15.0},
        {"&H", Outcome::accepted, 0.0},

    });
}

TEST(NumberReader, DecimalForm) {
    // Spaces may split the exponent too: "1e 0 2" has exponent 02 and gives 100. Missing exponent
    // digits count as zero, so "1E-" is 1. The NUL row passes its length explicitly, because a
    // string built from the bare literal would stop at the NUL and test plain "12" instead.
    expectReadings({
        {"   +7   ", Outcome::accepted, 7.0},
        {"1 . 2 5", Outcome::accepted, 1.25},
        {"12 #", Outcome::accepted, 12.0},      // spaces before the suffix are inside the number
        {"12!  ", Outcome::accepted, 12.0},
        {"0.1!", Outcome::accepted, 0.1},       // no rounding to single precision
        {"5.", Outcome::accepted, 5.0},
        {"-.5", Outcome::accepted, -0.5},
        {"1E-", Outcome::accepted, 1.0},
        {"2d-1", Outcome::accepted, 0.2},
        {"1e 0 2", Outcome::accepted, 100.0},
        {"E5", Outcome::accepted, 0.0},         // empty mantissa, exponent letter allowed
        {"-.E", Outcome::accepted, 0.0},
        {". .", Outcome::accepted, 0.0},
        {"..5", Outcome::refused},              // the second point ends the mantissa
        {"...", Outcome::refused},
        {".5.", Outcome::refused},
        {"0..", Outcome::refused},
        {"+-5", Outcome::refused},
        {"--5", Outcome::refused},
        {"1E5E5", Outcome::refused},
        {"1E+-5", Outcome::refused},
        {"12##", Outcome::refused},
        {"12# 3", Outcome::refused},
        {"1 2,", Outcome::refused},
        {"\t12", Outcome::refused},             // only the space character is skipped
        {std::string("12\0", 3), Outcome::refused},
        {"12\xff", Outcome::refused},
        {"x", Outcome::refused},
        {"12%abc", Outcome::refused},         // the form is checked before the suffix
    });
}

TEST(NumberReader, IntegerSuffixes) {
    // "%" admits -32768 to 32767 and "&" admits -2147483648 to 2147483647. Both also need at least
    // one digit and reject a point or an exponent letter even when the value is whole, as in
    // "12.%" and "1E2&". Leading zeros do not count against the range.
    expectReadings({
        {"32767%", Outcome::accepted, 32767.0},
        {"-32768%", Outcome::accepted, -32768.0},
        {"32768%", Outcome::typeMismatch},
        {"-32769%", Outcome::typeMismatch},
        {"000000000000000000000000032767%", Outcome::accepted, 32767.0},
        {"-0%", Outcome::accepted, 0.0},
        {"3 2 7 6 7 %", Outcome::accepted, 32767.0},
        {"2147483647&", Outcome::accepted, 2147483647.0},
        {"-2147483648&", Outcome::accepted, -2147483648.0},
        {"2147483648&", Outcome::typeMismatch},
        {"-2147483649&", Outcome::typeMismatch},
        {"99999999999999999999999999&", Outcome::typeMismatch},
        {"%", Outcome::typeMismatch},
        {"-&", Outcome::typeMismatch},
        {"+%", Outcome::typeMismatch},
        {".%", Outcome::typeMismatch},
        {"12.%", Outcome::typeMismatch},
        {"12E%", Outcome::typeMismatch},
        {"1E2&", Outcome::typeMismatch},
        {"1E400#", Outcome::overflow},
        {"12!", Outcome::accepted, 12.0},

    });
}

TEST(NumberReader, HexadecimalAndOctal) {
    // A pattern up to FFFF is read as a signed 16-bit number, so 8000 is -32768, while 10000 and
    // above are read as signed 32-bit, so 10000 is 65536. More than 32 significant bits overflow,
    // even before a "%" suffix is judged. A minus negates within 32 bits: 2^32 - FFFF is FFFF0001,
    // which is -65535.
    expectReadings({
        {"  &H7FFF  ", Outcome::accepted, 32767.0},
        {"&H8000", Outcome::accepted, -32768.0},
        {"&HFFFFFFFF", Outcome::accepted, -1.0},
        {"&H7FFFFFFF", Outcome::accepted, 2147483647.0},
        {"&H80000000", Outcome::accepted, -2147483648.0},
        {"&H000000000000FFFFFFFF", Outcome::accepted, -1.0},  // leading zeros take no bits
        {"&H100000000", Outcome::overflow},
        {"&HFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF", Outcome::overflow},
        {"&O37777777777", Outcome::accepted, -1.0},
        {"&O40000000000", Outcome::overflow},
        {"&o177777", Outcome::accepted, -1.0},
        {"&-1", Outcome::accepted, -1.0},
        {"&H-1", Outcome::accepted, -1.0},
        {"&H+1F", Outcome::accepted, 31.0},
        {"&H-8000", Outcome::accepted, -32768.0},  // pattern FFFF8000
        {"&H-FFFF", Outcome::accepted, -65535.0},  // pattern FFFF0001
        {"&H-80000000", Outcome::accepted, -2147483648.0},
        {"&H-0", Outcome::accepted, 0.0},
        {"&", Outcome::accepted, 0.0},
        {"&O", Outcome::accepted, 0.0},
        {"&H-", Outcome::accepted, 0.0},
        {"&&", Outcome::accepted, 0.0},            // no digit, then the "&" suffix
        {"&H1F#", Outcome::accepted, 31.0},
        {"&H1F!  ", Outcome::accepted, 31.0},
        {"&HFFFF%", Outcome::accepted, -1.0},      // -1 is within the "%" range
        {"&H10000%", Outcome::typeMismatch},
        {"&H10000&", Outcome::accepted, 65536.0},
        {"&H100000000%", Outcome::overflow},
        {"&H1F %", Outcome::refused},              // a suffix must follow the digits directly
        {"&H 1F", Outcome::refused},
        {"&H1 F", Outcome::refused},
        {"&H1G", Outcome::refused},
        {"&8", Outcome::refused},
        {"&O9", Outcome::refused},
        {"&H--1", Outcome::refused},
        {"&H1.5", Outcome::refused},
        {"-&H1", Outcome::refused},                // a signed "&" is a suffix, then H1 is left over
        {"1&H1", Outcome::refused},

// ---- Conversion ---------------------------------------------------------
    });
}

// The mantissa is taken as 18 digits, so 8033 gains fourteen zeros and the exponent becomes -9 -
// 14 = -23. Octal digits 7 and 2 then stand for the factors 10^-7 and 10^-16.
TEST(DecimalConversion, ScaledStepwiseNotCorrectlyRounded) {
    // 8033E-9 is M * 10^-23 with k = -23 = octal 27: two rounded steps give the
    // double one below the nearest.
    const NumberReading reading = readNumber("8033E-9");
    ASSERT_EQ(reading.outcome, Outcome::accepted);
    const double nearest = correctlyRounded("8033E-9");
    EXPECT_EQ(bitsOf(reading.value), bitsOf(std::nextafter(nearest, 0.0)));
}

// Filled up to 18 digits, 43 gains sixteen zeros, so k = 215 - 16 = 199, scaled by 10^7 and then
// 10^192. 80115 gains thirteen, so k = -234 - 13 = -247, scaled by 10^-7, 10^-48 and 10^-192. One
// result lands a double above the nearest and the other a double below, so the order is tested in
// both directions.
TEST(DecimalConversion, ScaleFactorsApplyFromTheLowestOctalDigit) {
    // k = 199 (octal 307) and k = -247 (octal 367): scaling by the highest
    // power first would give the nearest double in both cases.
    const double above = correctlyRounded("43E215");
    EXPECT_EQ(bitsOf(readNumber("43E215").value), bitsOf(std::nextafter(above, HUGE_VAL)));
    const double below = correctlyRounded("80115E-234");
    EXPECT_EQ(bitsOf(readNumber("80115E-234").value), bitsOf(std::nextafter(below, 0.0)));
}

TEST(DecimalConversion, EdgeOfTheDoubleRange) {
    // The threshold is 1.797693134862315807937...E308; only 18 digits count.
    EXPECT_EQ(readNumber("1.79769313486231580E308").value, DBL_MAX);
    // This text has 19 digits and in full lies above the threshold. Dropping the final 9 leaves
    // ...580, which is below it, so the result is DBL_MAX instead of an overflow.
    EXPECT_EQ(readNumber("1.797693134862315809E308").value, DBL_MAX);
    EXPECT_EQ(readNumber("-1E400").outcome, Outcome::overflow);
    EXPECT_EQ(readNumber("-1.7976931348623158E308").value, -DBL_MAX);
}

TEST(DecimalConversion, SubnormalAndVanishingResults) {
    // This is 2^-1074, about 4.94E-324, so its half is about 2.47E-324. That is why 2.5E-324
    // rounds up to it and 2.4E-324 goes to zero.
    const double smallest = std::nextafter(0.0, 1.0);
    const std::vector<LineCase> cases = {
        {"4.9E-324", Outcome::accepted, smallest},
        {"2.5E-324", Outcome::accepted, smallest},  // above half the smallest subnormal
        {"2.4E-324", Outcome::accepted, 0.0},
        {"2.2250738585072014E-308", Outcome::accepted, DBL_MIN},
        {"2.2250738585072009E-308", Outcome::accepted, std::nextafter(DBL_MIN, 0.0)},
        {"1E-320", Outcome::accepted, correctlyRounded("1E-320")},
        {"-1E-400", Outcome::accepted, -0.0},  // a "-" survives rounding to zero
        {"-2.4E-324", Outcome::accepted, -0.0},
        {"-0", Outcome::accepted, 0.0},        // an all-zero mantissa is +0
        {"-0.000E-5", Outcome::accepted, 0.0},
        {"0E99999", Outcome::accepted, 0.0},
    };
    for (const LineCase& c : cases) expectReading(c);
}

TEST(DecimalConversion, WholeNumbersUpTo15DigitsAreExact) {
    std::mt19937_64 random(15);
    for (int i = 0; i < 20000; ++i) {
        // The remainder keeps the number below 10^15, well under 2^53, so a double holds it
        // exactly. The random right shift of 0 to 49 bits spreads the sizes, since otherwise
        // nearly every sample would have 14 or 15 digits.
        const long long whole = static_cast<long long>(random() % 1'000'000'000'000'000ULL) >> (random() % 50);
        const std::string line = (i % 2 ? "-" : "") + std::to_string(whole);
        const NumberReading reading = readNumber(line);
        ASSERT_EQ(reading.outcome, Outcome::accepted) << line;
        const double expected = static_cast<double>(whole);
        // A shifted sample can be 0, and on an odd pass its line is "-0", which reads as +0.
        // Negating the expected value there would give -0.0 and fail the bit comparison.
        ASSERT_EQ(bitsOf(reading.value), bitsOf(i % 2 && whole != 0 ? -expected : expected)) << line;
    }
}

TEST(DecimalConversion, DigitsAfterThe18thAreTruncated) {
    // 1 + 2^-53 = 1.00000000000000011102...: the halfway point between 1 and
    // the next double. Truncated to 18 digits the line below stays under it;
    // rounded (or read in full) it would go over.
    EXPECT_EQ(readNumber("1.0000000000000001119").value, 1.0);
    // Shows that the line above can tell the two behaviours apart: read in full, the same text
    // rounds to the next double.
    EXPECT_EQ(correctlyRounded("1.0000000000000001119"), std::nextafter(1.0, 2.0));
    const double truncated = readNumber("0.123456789012345678").value;
    EXPECT_EQ(readNumber("0.1234567890123456789999").value, truncated);
    // Leading zeros use up none of the 18 digits, so the same digits are kept as in the lines
    // above.
    EXPECT_EQ(readNumber("00000.123456789012345678000000001").value, truncated);
    // Digits dropped before the decimal point still count for the size: 23 digits less the 18 kept
    // leave a factor of 10^5.
    EXPECT_EQ(readNumber("12345678901234567890123").value, readNumber("123456789012345678E5").value);
}

// Zeros after the point lower the scale and zeros before it raise it: 240 zeros and a 1 after the
// point make 10^-241, and E330 brings that to 10^89. Some expected values come from the reader's
// own short form, so those rows test the bookkeeping of the scale and not its rounding.
TEST(DecimalConversion, ScaleOfLongLinesAndHugeExponents) {
    const std::string zeros240(240, '0');
    const std::string nines200(200, '9');
    const std::vector<LineCase> cases = {
        {"." + zeros240 + "1E330", Outcome::accepted, readNumber("1E89").value},
        {"1" + zeros240 + "E-300", Outcome::accepted, readNumber("1E-60").value},
        {"1" + zeros240 + "E70", Outcome::overflow},
        {nines200 + "E32767", Outcome::overflow},
        {nines200 + "E-32767", Outcome::accepted, 0.0},
        {"." + zeros240 + "1E32767", Outcome::overflow},  // k beyond +314, clamped
        {"1E-340", Outcome::accepted, 0.0},                // k beyond -346, clamped
        {"1E99999999999999999999999999999", Outcome::overflow},  // exponent held at 32767
        {"-1E-99999999999999999999999999999", Outcome::accepted, -0.0},
        {"1E308", Outcome::accepted, 1e308},
        {"1E-323", Outcome::accepted, correctlyRounded("1E-323")},
    };
    for (const LineCase& c : cases) expectReading(c);
}

// ---- The scale factors --------------------------------------------------

// Exact unsigned integers for checking the scale factors independently of the
// reader's own arithmetic.
using Big = std::vector<std::uint32_t>;  // least significant limb first

Big bigFrom(std::uint64_t v) { return {static_cast<std::uint32_t>(v), static_cast<std::uint32_t>(v >> 32)}; }

// Removes high zero limbs, so that a longer vector means a larger number. Zero becomes the empty
// vector.
void trim(Big& a) {
    while (!a.empty() && a.back() == 0) a.pop_back();
}

// The sum cannot overflow 64 bits: the largest limb times the largest factor plus the largest
// carry is (2^32 - 1) * 2^32. The final carry therefore fits in one new limb.
Big multiplied(Big a, std::uint32_t factor) {
    std::uint64_t carry = 0;
    for (auto& limb : a) {
        const std::uint64_t p = std::uint64_t{limb} * factor + carry;
        limb = static_cast<std::uint32_t>(p);
        carry = p >> 32;
    }
    if (carry) a.push_back(static_cast<std::uint32_t>(carry));
    return a;
}

// Needs a count of zero or more. Whole limbs are inserted at the low end and the remaining 1 to 31
// bits become a multiplication: a shift by 35 inserts one zero limb and multiplies by 8.
Big shiftedLeft(Big a, int bits) {
    for (; bits >= 32; bits -= 32) a.insert(a.begin(), 0u);
    if (bits > 0) a = multiplied(a, std::uint32_t{1} << bits);
    return a;
}

Big tenTo(int n) {
    Big a{1};
    for (int i = 0; i < n; ++i) a = multiplied(a, 10);
    return a;
}

int compare(Big a, Big b) {
    trim(a);
    trim(b);
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    for (std::size_t i = a.size(); i-- > 0;)
        if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
    return 0;
}

Big difference(Big a, Big b) {  // |a - b|
    if (compare(a, b) < 0) std::swap(a, b);
    // This must follow the swap. Once a is the larger, limbs of b beyond the length of a can only
    // be zero, so cutting them off loses nothing.
    b.resize(a.size(), 0);
    std::int64_t borrow = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        std::int64_t d = std::int64_t{a[i]} - b[i] - borrow;
        // A negative d borrows 2^32 from the next limb: 0 - 1 gives -1, stored as FFFFFFFF with a
        // borrow of 1. As a is at least b, no borrow is left after the last limb.
        borrow = d < 0;
        a[i] = static_cast<std::uint32_t>(d + (borrow << 32));
    }
    return a;
}

// True when s * 2^e is the value nearest to 10^n (n of either sign), ties to
// even: |10^a / 10^b - s * 2^e| <= 2^(e-1), checked as
// |10^a * 2^(1-e) - 2s * 10^b| <= 10^b with every term an integer.
bool isNearestToPowerOfTen(std::uint64_t s, int e, int n) {
    const int a = n > 0 ? n : 0;
    const int b = n < 0 ? -n : 0;
    Big lhs = tenTo(a);
    Big rhs = shiftedLeft(bigFrom(s), 1);
    for (int i = 0; i < b; ++i) rhs = multiplied(rhs, 10);
    Big halfUnit = tenTo(b);
    // For 10^1, s is 0xA000000000000000 and e is -60, so z is 61: both sides become 10 * 2^61 and
    // the difference is 0. When e is above 1, z is negative, and the power of two moves to the
    // other two terms to keep every number whole.
    const int z = 1 - e;
    if (z >= 0) {
        lhs = shiftedLeft(lhs, z);
    } else {
        rhs = shiftedLeft(rhs, -z);
        halfUnit = shiftedLeft(halfUnit, -z);
    }
    const int c = compare(difference(lhs, rhs), halfUnit);
    return c < 0 || (c == 0 && (s & 1u) == 0);
}

TEST(ScaleFactors, EachIsThePowerOfTenRoundedToTheWorkingFormat) {
    for (int group = 0; group < kOctalGroups; ++group) {
        // The groups are the octal places 1, 8 and 64, so digit 3 of the last group stands for
        // 10^192 or 10^-192.
        const int place = group == 0 ? 1 : group == 1 ? 8 : 64;
        for (int digit = 1; digit <= kOctalDigitMax; ++digit) {
            for (const bool negative : {false, true}) {
                const long double p = asLongDouble(powerOfTenForOctalDigit<WorkingFormat>(group, digit, negative));
                int exponent = 0;
                const long double fraction = std::frexp(p, &exponent);  // [0.5, 1)
                // A fraction in [0.5, 1) times 2^64 lies in [2^63, 2^64), so the significand fills
                // 64 bits with its top bit set. The factor then equals s * 2^(exponent - 64), the
                // form the check takes.
                const auto s = static_cast<std::uint64_t>(std::ldexp(fraction, 64));
                ASSERT_GE(s, std::uint64_t{1} << 63);
                const int n = (negative ? -1 : 1) * digit * place;
                EXPECT_TRUE(isNearestToPowerOfTen(s, exponent - 64, n)) << "10^" << n;
                // And the neighbours are not nearer, so the check itself has teeth.
                EXPECT_FALSE(isNearestToPowerOfTen(s + 1, exponent - 64, n)) << "10^" << n;
                EXPECT_FALSE(isNearestToPowerOfTen(s - 1, exponent - 64, n)) << "10^" << n;
            }
        }
    }
}

// ---- Round trip and robustness -----------------------------------------

TEST(DecimalConversion, SeventeenDigitTextReadsBackMostly) {
    std::mt19937_64 random(2024);
    constexpr int kSamples = 100000;
    int mismatches = 0;
    for (int i = 0; i < kSamples; ++i) {
        double value;
        // Random bits also produce infinities and NaNs, which have no decimal text to read, so
        // they are drawn again. Subnormals and both signs stay in.
        do value = std::bit_cast<double>(random());
        while (!std::isfinite(value));
        char text[40];
        // Seventeen significant digits identify a double uniquely, and they fit within the 18 the
        // reader keeps, so a difference comes from scaling and not from lost digits.
        std::snprintf(text, sizeof text, "%.16E", value);
        const NumberReading reading = readNumber(text);
        ASSERT_EQ(reading.outcome, Outcome::accepted) << text;
        ASSERT_EQ(correctlyRounded(text), value) << text;
        // The neighbour away from zero is found by stepping toward twice the value, which works
        // for either sign.
        if (bitsOf(reading.value) != bitsOf(value)) {
            ++mismatches;
            // Only the last place can differ: each rounded step costs at most
            // a fraction of a working-format unit.
            ASSERT_TRUE(reading.value == std::nextafter(value, 0.0) ||
                        reading.value == std::nextafter(value, value * 2) ||
                        (value == 0.0 && reading.value == 0.0))
                << text << " gave " << reading.value;
        }
    }
    std::printf("17-digit round trip: %d of %d doubles read back differently\n", mismatches, kSamples);
    EXPECT_LT(mismatches, kSamples / 20);
}

// Where the stepwise scaling shows: random decimals of 15 to 18 digits, some
// of which lie close enough to the midpoint between two doubles for the
// working-format roundings to decide differently from the exact value.
TEST(DecimalConversion, ShortDecimalsAgreeWithTheNearestDoubleMostly) {
    std::mt19937_64 random(8033);
    constexpr int kSamples = 100000;
    int differ = 0;
    for (int i = 0; i < kSamples; ++i) {
        const int digits = 15 + static_cast<int>(random() % 4);
        std::string text(1, static_cast<char>('1' + random() % 9));
        for (int d = 1; d < digits; ++d) text += static_cast<char>('0' + random() % 10);
        // The digits form a whole number, so subtracting their count puts the value between about
        // 10^-321 and 10^279. That stays clear of overflow and of vanishing to zero, so each line
        // must be accepted.
        text += "E" + std::to_string(static_cast<int>(random() % 600) - 320 - digits);
        const NumberReading reading = readNumber(text);
        ASSERT_EQ(reading.outcome, Outcome::accepted) << text;
        const double nearest = correctlyRounded(text);
        if (bitsOf(reading.value) != bitsOf(nearest)) {
            ++differ;
            ASSERT_TRUE(reading.value == std::nextafter(nearest, 0.0) ||
                        reading.value == std::nextafter(nearest, HUGE_VAL))
                << text << " gave " << reading.value;
        }
    }
    std::printf("short decimals: %d of %d differ from the nearest double by one unit\n", differ, kSamples);
    // Allows under 2 percent of the samples to differ, a tighter limit than the 5 percent of the
    // round trip above.
    EXPECT_LT(differ, kSamples / 50);
}

TEST(NumberReader, AnyBytesGiveAnOutcome) {
    std::mt19937 random(7);
    const std::string alphabet = " 0123456789.+-eEdDhHoO&%#!,xF\t";
    for (int i = 0; i < 50000; ++i) {
        std::string line(random() % 256, ' ');
        // A third of the lines use arbitrary bytes. The others draw on characters the reader
        // knows, plus a few it refuses, so that more of them get past the first character.
        const bool anyByte = i % 3 == 0;
        for (char& c : line)
            c = anyByte ? static_cast<char>(random() % 256) : alphabet[random() % alphabet.size()];
        const NumberReading reading = readNumber(line);
        // Whatever the bytes, an accepted value must be finite, and any other outcome must leave
        // exactly +0 in the value.
        if (reading.outcome == Outcome::accepted) {
            ASSERT_TRUE(std::isfinite(reading.value)) << line;
            ASSERT_LE(std::fabs(reading.value), DBL_MAX) << line;
        } else {
            ASSERT_EQ(bitsOf(reading.value), bitsOf(0.0)) << line;
        }
    }
}

}  // namespace
}  // namespace pipeval
