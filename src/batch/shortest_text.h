#pragma once
#include <array>
#include <string>
#include <string_view>

#include "batch/exact_ratio.h"

namespace pipeval::batch {

// The decimal nearest v (finite) with the fewest significant digits that the
// program's number reader reads back to exactly v: of v's roundings to 1, 2,
// ... 16 significant digits (ties to even), the first the reader takes back,
// else the rounding to 17 digits. (At a power of two, whose interval reaches
// twice as far up as down, a decimal of fewer digits that is not the nearest
// may read back as well: 2^-24 is 5.9604644775390625E-8, though
// 5.960464477539063E-8 gives it too.)
Decimal shortestDecimal(double v);

// That decimal as text the reader takes: fixed (".375", "1000", ".00001")
// when the point is at most 4 places before the first digit and at most 16
// after it, otherwise with an exponent ("1E-20", "1.5E+17" as "1.5E17").
// Typed at a prompt, it gives v.
std::string shortestText(double v);

// The same text in a buffer of its own, for a caller that copies it at once.
class ShortestText {
public:
    explicit ShortestText(double v);
    std::string_view view() const { return {text_.data(), size_}; }

    using Buffer = std::array<char, 64>;  // room for copies in blocks beyond the text

private:
    Buffer text_;
    std::size_t size_ = 0;
};

}  // namespace pipeval::batch
