#pragma once
#include <cstdint>

namespace pipeval::batch {

// A decimal number: digits x 10^exponent.
struct Decimal {
    bool negative = false;
    std::uint64_t digits = 0;  // at most 19 decimal digits
    int exponent = 0;
};

// digits x 10^exponent x 2^binaryExponent x num / den, computed exactly and
// rounded once to the nearest double, ties to even (an infinity beyond the
// range of a double).
double exactlyRounded(const Decimal& value, int binaryExponent, std::uint64_t num, std::uint64_t den);

}  // namespace pipeval::batch
