#include "engine/arithmetic_setup.h"

#include <cfloat>
#include <cstdint>

static_assert(LDBL_MANT_DIG == 64, "long double must be the x87 80-bit extended format");

namespace pipeval {

void setUpArithmetic() {
    // Control word: all six exceptions masked (bits 0-5), precision control
    // 64-bit significand (bits 8-9 = 11), rounding to nearest (bits 10-11 = 00).
    std::uint16_t control = 0x037F;
    asm volatile("fldcw %0" : : "m"(control));
    // SSE: masked exceptions, round to nearest, no flush-to-zero.
    std::uint32_t mxcsr = 0x1F80;
    asm volatile("ldmxcsr %0" : : "m"(mxcsr));
}

}  // namespace pipeval
