#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "numeric/number_text.h"

namespace pipeval {
namespace {

std::string digitsOf(const DecimalDigits& d) { return std::string(d.digits, d.count); }

double single(float f) { return static_cast<double>(f); }

// ---- free-format text ---------------------------------------------------------

struct FreeFormatCase {
    double value;
    const char* text;  // sign character and form, without the trailing space of a number item
};

TEST(NumberText, FreeFormatTable) {
    const FreeFormatCase cases[] = {
        {1440, " 1440"},
        {0.72, " .72"},
        {0.1, " .1"},
        {-2.5, "-2.5"},
        {-0.25, "-.25"},
        {0.0, " 0"},
        {-0.0, " 0"},
        {1.0 / 3.0, " .3333333333333333"},
        {1.7860000000000003, " 1.786"},
        {single(0.893f), " .8930000066757202"},
        {1e15, " 1000000000000000"},
        {1e16, " 1D+16"},
        {123456789012345678.0, " 1.234567890123457D+17"},
        {1e-16, " .0000000000000001"},
        {1e-17, " 1D-17"},
        {1.5e-16, " 1.5D-16"},
        {1e100, " 1D+100"},
    };
    for (const auto& c : cases) EXPECT_EQ(freeFormatText(c.value).str(), c.text) << c.value;
}

TEST(NumberText, FormBoundaries) {
    const FreeFormatCase cases[] = {
        {9999999999999998.0, " 9999999999999998"},   // n + e = 16: fixed
        {12345678901234560.0, " 1.234567890123456D+16"},  // n + e = 17
        {1.234e-13, " .0000000000001234"},            // e = -16
        {1.234e-16, " 1.234D-16"},                     // e = -19, although n + e is small
        {-1.5e-300, "-1.5D-300"},
        {1e-5, " .00001"},
        {123.456, " 123.456"},
        {-1e99, "-1D+99"},
        {DBL_MAX, " 1.797693134862316D+308"},
        {-std::nextafter(0.0, 1.0), "-4.940656458412465D-324"},
        {1e24, " 1D+24"},  // 9.9999999999999998322e23: sixteen nines carry to 1
        {std::nextafter(1.0, 0.0), " .9999999999999999"},
    };
    for (const auto& c : cases) EXPECT_EQ(freeFormatText(c.value).str(), c.text) << c.value;
}

// ---- decimal digits -----------------------------------------------------------

struct DigitsCase {
    double value;
    const char* digits;
    int exponent;
};

TEST(DecimalDigits, ExactValuesAndExtremes) {
    const DigitsCase cases[] = {
        {1234567890123456.5, "1234567890123457", 0},  // exact tie rounds up
        {1000000000000.0625, "1000000000000063", -3},  // exact tie rounds up (even would keep 2)
        {0.72, "72", -2},                               // 0.71999999999999997335...
        // 9.99999999999999995... x 10^k: sixteen nines carry to 1 a decade higher
        {1e-7, "1", -7},
        {1e-16, "1", -16},
        {1e-38, "1", -38},
        {1e24, "1", 24},
        {1e46, "1", 46},
        {std::nextafter(1.0, 0.0), "9999999999999999", -16},
        {std::nextafter(0.0, 1.0), "4940656458412465", -339},
        {DBL_MIN, "2225073858507201", -323},
        {DBL_MAX, "1797693134862316", 293},
        {1e23, "9999999999999999", 7},  // 99999999999999991611392: the 17th digit is 1
        {5.0, "5", 0},
        {9007199254740993.0, "9007199254740992", 0},  // 2^53 + 1 is not a double
    };
    for (const auto& c : cases) {
        DecimalDigits d = decimalDigits(c.value);
        EXPECT_EQ(digitsOf(d), c.digits) << c.value;
        EXPECT_EQ(d.exponent, c.exponent) << c.value;
        EXPECT_FALSE(d.negative);
        EXPECT_TRUE(decimalDigits(-c.value).negative);
    }
}

TEST(DecimalDigits, ZeroOfEitherSign) {
    for (double z : {0.0, -0.0}) {
        DecimalDigits d = decimalDigits(z);
        EXPECT_EQ(digitsOf(d), "0");
        EXPECT_EQ(d.exponent, 0);
        EXPECT_FALSE(d.negative);
    }
}

// The reference: the exact decimal expansion of the double (a double has at
// most 767 significant digits, so 800 leave nothing to round), rounded half up
// at the 16th digit on the text.
DecimalDigits referenceDigits(double value) {
    static char buffer[900];
    std::snprintf(buffer, sizeof buffer, "%.799e", std::fabs(value));
    std::string all;
    const char* p = buffer;
    for (; *p != 'e'; ++p)
        if (*p != '.') all.push_back(*p);
    int exp10 = std::atoi(p + 1);
    EXPECT_EQ(all.find_first_not_of('0', 770), std::string::npos) << "expansion not exact";

    std::string d = all.substr(0, 16);
    if (all[16] >= '5') {
        int i = 15;
        while (i >= 0 && d[i] == '9') d[i--] = '0';
        if (i < 0) {
            d = "1";
            ++exp10;
        } else {
            ++d[i];
        }
    }
    while (d.size() > 1 && d.back() == '0') d.pop_back();
    DecimalDigits r;
    r.negative = value < 0;
    r.count = static_cast<int>(d.size());
    std::memcpy(r.digits, d.data(), d.size());
    r.exponent = exp10 - (r.count - 1);
    return r;
}

void expectMatchesReference(double v) {
    DecimalDigits got = decimalDigits(v);
    DecimalDigits want = referenceDigits(v);
    ASSERT_EQ(digitsOf(got), digitsOf(want)) << std::hexfloat << v;
    ASSERT_EQ(got.exponent, want.exponent) << std::hexfloat << v;
    ASSERT_EQ(got.negative, want.negative) << std::hexfloat << v;
}

TEST(DecimalDigits, RandomBitPatternsMatchExactExpansion) {
    std::mt19937_64 random(20240611);
    for (int i = 0; i < 20000; ++i) {
        double v = std::bit_cast<double>(random());
        if (!std::isfinite(v) || v == 0) continue;
        expectMatchesReference(v);
    }
}

TEST(DecimalDigits, RandomEverydayMagnitudesMatchExactExpansion) {
    // The 128-bit paths: values from 10^-25 to 10^45.
    std::mt19937_64 random(31415);
    std::uniform_real_distribution<double> decade(-25.0, 45.0);
    for (int i = 0; i < 20000; ++i) {
        double v = std::pow(10.0, decade(random));
        expectMatchesReference(v);
        expectMatchesReference(std::nextafter(v, 0.0));
    }
}

TEST(DecimalDigits, EveryBinaryDecadeMatchesExactExpansion) {
    // Powers of two, their neighbours and the doubles nearest powers of ten
    // exercise the estimate of the decimal exponent in every decade.
    for (int e = -1074; e <= 1023; ++e) {
        double p = std::ldexp(1.0, e);
        expectMatchesReference(p);
        expectMatchesReference(std::nextafter(p, 0.0));
        expectMatchesReference(std::nextafter(p, INFINITY));
    }
    for (int k = -323; k <= 308; ++k) {
        double p = std::pow(10.0, k);
        expectMatchesReference(p);
        expectMatchesReference(std::nextafter(p, 0.0));
        expectMatchesReference(std::nextafter(p, INFINITY));
    }
}

TEST(DecimalDigits, ExactTiesRoundUp) {
    // r / 2^p with r odd has exactly p decimals, the last a 5; with 17 - p
    // integer digits the 17th significant digit is that 5 and nothing follows.
    std::mt19937_64 random(7);
    int differsFromEven = 0;
    for (int p = 2; p <= 16; ++p) {
        double low = std::pow(10.0, 16 - p), high = std::pow(10.0, 17 - p);
        for (int i = 0; i < 200; ++i) {
            std::uniform_real_distribution<double> pick(low, high);
            double v = std::ldexp(std::floor(std::ldexp(pick(random), p)), -p);
            if (std::ldexp(v, p - 1) == std::floor(std::ldexp(v, p - 1))) continue;  // r even
            if (std::ldexp(v, p) >= 9007199254740992.0 || v < low) continue;
            expectMatchesReference(v);
            expectMatchesReference(-v);
            char even[40];
            std::snprintf(even, sizeof even, "%.15e", v);  // ties to even
            DecimalDigits d = decimalDigits(v);
            std::string evenDigits = std::string(even, 1) + std::string(even + 2, 15);
            while (evenDigits.size() > 1 && evenDigits.back() == '0') evenDigits.pop_back();
            if (digitsOf(d) != evenDigits) ++differsFromEven;
        }
    }
    EXPECT_GT(differsFromEven, 100);  // the ties really were ties
}

TEST(NumberText, NeverLongerThan23) {
    std::mt19937_64 random(99);
    for (int i = 0; i < 20000; ++i) {
        double v = std::bit_cast<double>(random());
        if (!std::isfinite(v)) continue;
        EXPECT_LE(freeFormatText(v).size(), 23u);
    }
}

}  // namespace
}  // namespace pipeval
