#pragma once
#include "numeric/working_format.h"

namespace pipeval {

// The scale factors of the number reader: 10^(digit * 8^group) when `negative`
// is false, 10^-(digit * 8^group) when it is true, each the exact power of ten
// rounded to the nearest working-format value (64-bit significand, ties to even).
// group 0..2, digit 1..7. In either format of numeric/working_format.h.
template <typename Format>
Format powerOfTenForOctalDigit(int group, int digit, bool negative);

inline constexpr int kOctalGroups = 3;
inline constexpr int kOctalDigitMax = 7;

}  // namespace pipeval
