#include "engine/arithmetic_setup.h"

#include <cstdint>

namespace pipeval {

void setUpArithmetic() {
#if defined(__x86_64__) || defined(__i386__)
    // Control word: all six exceptions masked (bits 0-5), precision control
    // 64-bit significand (bits 8-9 = 11), rounding to nearest (bits 10-11 = 00).
    std::uint16_t control = 0x037F;
    asm volatile("fldcw %0" : : "m"(control));
    // SSE: masked exceptions, round to nearest, no flush-to-zero.
    std::uint32_t mxcsr = 0x1F80;
    asm volatile("ldmxcsr %0" : : "m"(mxcsr));
#endif
    // Elsewhere the process starts as needed: doubles round to nearest even
    // with subnormals kept and nothing traps, and the working format is
    // computed in integer arithmetic.
}

}  // namespace pipeval
