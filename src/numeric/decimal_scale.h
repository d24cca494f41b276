#pragma once
#include <cstdint>

#include "numeric/powers_of_ten.h"
#include "numeric/working_format.h"

namespace pipeval {

// M * 10^k in the working format: one rounded multiplication for each non-zero
// octal digit of |k|, lowest digit first. |k| below 8^3.
template <typename Format>
Format scaledByPowerOfTen(std::uint64_t m, int k) {
    Format x = formatFromUnsigned<Format>(m);  // exact: M < 10^18 < 2^64
    const bool negative = k < 0;
    int octal = negative ? -k : k;
    for (int group = 0; group < kOctalGroups && octal != 0; ++group, octal /= 8) {
        const int digit = octal % 8;
        if (digit != 0) x *= powerOfTenForOctalDigit<Format>(group, digit, negative);
    }
    return x;
}

// The double of the number reader for M * 10^k, or `overflow` when the value
// lies at or beyond the midpoint between the largest double and 2^1024 (from
// there on the nearest double would be infinite).
struct DecimalMagnitude {
    bool overflow = false;
    double value = 0;  // nearest double, ties to even
};

template <typename Format>
DecimalMagnitude decimalMagnitude(std::uint64_t m, int k) {
    const Format threshold = formatFromParts<Format>(0x3FFFFFFFFFFFFFULL, 970);  // 2^1024 - 2^970
    const Format x = scaledByPowerOfTen<Format>(m, k);
    if (x >= threshold) return {true, 0};
    return {false, toDouble(x)};
}

}  // namespace pipeval
