// The working format's floor on the x87 unit against the unit's own rounding
// instruction (std::floor), bit for bit.
#include "numeric/x87.h"

#ifdef PIPEVAL_HAS_X87
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <random>

namespace pipeval {
namespace {

bool sameBits(long double a, long double b) {
    // The 80 bits of the value; the padding of the 16-byte type is not compared.
    return std::memcmp(&a, &b, 10) == 0;
}

long double fromBits(std::uint64_t significand, std::uint16_t signAndExponent) {
    long double x = 0;
    std::memcpy(&x, &significand, 8);
    std::memcpy(reinterpret_cast<char*>(&x) + 8, &signAndExponent, 2);
    return x;
}

TEST(X87Floor, EqualsTheRoundingInstruction) {
    const long double edges[] = {0.0L, -0.0L, 0.5L, -0.5L, 1.5L, -1.5L, 2.5L, -2.5L, 0.999999L, -0.0001L,
                                 0x1p62L - 0.5L, -(0x1p62L - 0.5L), 0x1p62L, -0x1p62L, 0x1p62L + 0.5L,
                                 0x1p63L - 1, 0x1p63L, LDBL_MAX, -LDBL_MAX, LDBL_TRUE_MIN, -LDBL_TRUE_MIN,
                                 1e300L, -1e300L, 4000.0000001L, -4000.0000001L};
    for (long double x : edges) EXPECT_TRUE(sameBits(floor(x), std::floor(x))) << static_cast<double>(x);
    std::mt19937_64 random(7);
    for (int i = 0; i < 2'000'000; ++i) {
        // Exponents around the range where whole and fractional bits meet, and a few beyond.
        const int exponent = 16383 + static_cast<int>(random() % 80) - 10;
        const std::uint16_t sign = (random() & 1) ? 0x8000 : 0;
        const long double x = fromBits(random() | 0x8000000000000000ull, static_cast<std::uint16_t>(sign | exponent));
        ASSERT_TRUE(sameBits(floor(x), std::floor(x))) << static_cast<double>(x);
        const long double half = std::floor(x) + 0.5L;  // ties, where nearest and floor part
        ASSERT_TRUE(sameBits(floor(half), std::floor(half))) << static_cast<double>(half);
    }
}

}  // namespace
}  // namespace pipeval
#endif
