/*
 * Pins the tabled assessment constants to exact doubles, by full decimal expansion and by bit
 * pattern, so that a constant retyped as its rounded decimal, such as 0.8 for K_DEEP, fails.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/constants.h"

namespace pipeval {
namespace {

// The exact decimal expansion of a double (glibc prints every digit).
std::string exactDecimal(double x) {
    // Room for 1074 decimals, enough for the smallest subnormal, 2^-1074, plus the point, the
    // terminator and up to 24 characters before the point.
    char text[1100];
    std::snprintf(text, sizeof text, "%.1074f", x);
    std::string s = text;
    // Stripping stops at the point, so 1000.000... becomes "1000." and then "1000", keeping its
    // whole-number zeros.
    s.erase(s.find_last_not_of('0') + 1);
    if (s.back() == '.') s.pop_back();
    return s;
}

struct StoredConstant {
    const char* name;
    double value;
    const char* exactValue;
    // True when the value survives a round trip through float unchanged.
    bool widenedSingle;
};

TEST(AssessmentConstants, HoldExactlyTheStoredValues) {
    const StoredConstant table[] = {
        {"K_DEEP", K_DEEP, "0.800000011920928955078125", true},
        {"K_SHALLOW", K_SHALLOW, "0.100000001490116119384765625", true},
        {"K_A_COEFF", K_A_COEFF, "0.89300000667572021484375", true},
        {"K_FLOW", K_FLOW, "1.10000002384185791015625", true},
        {"K_TWO_THIRDS", K_TWO_THIRDS, "0.666666686534881591796875", true},
        {"K_THOUSAND", K_THOUSAND, "1000", true},
        {"K_MILLI", K_MILLI, "0.001000000047497451305389404296875", true},
        {"K_LEN_MILLI", K_LEN_MILLI, "1120.00000476837158203125", false},
        {"K_A_LIMIT", K_A_LIMIT, "4", true},
        {"K_A_INFINITE", K_A_INFINITE, "5", true},
    };
    for (const auto& c : table) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(exactDecimal(c.value), c.exactValue);
        // The decimal text names one double; the constant is that double, bit for bit.
        double parsed = std::strtod(c.exactValue, nullptr);
        EXPECT_EQ(std::bit_cast<std::uint64_t>(c.value), std::bit_cast<std::uint64_t>(parsed));
        if (c.widenedSingle) {
            EXPECT_EQ(static_cast<double>(static_cast<float>(c.value)), c.value);
        }
    }
}

TEST(AssessmentConstants, LengthConstantIsTheSingle112TimesAThousand) {
    // The product is formed in double: 1.12f widens to 1.12000000476837158203125. Singles near
    // 1120 lie 2^-13 apart, so narrowing the product would give plain 1120.
    EXPECT_EQ(K_LEN_MILLI, static_cast<double>(1.12f) * 1000.0);
    EXPECT_NE(static_cast<double>(static_cast<float>(K_LEN_MILLI)), K_LEN_MILLI);
}

}  // namespace
}  // namespace pipeval
