#pragma once
#include <cstdint>

namespace pipeval::python {

// The working-format arithmetic for calls into the engine on a Python thread:
// set up on entry and the thread's own modes given back on exit, so that
// Python and NumPy code on the same thread find the modes they left.
class ArithmeticScope {
public:
    ArithmeticScope();
    ~ArithmeticScope();
    ArithmeticScope(const ArithmeticScope&) = delete;
    ArithmeticScope& operator=(const ArithmeticScope&) = delete;

private:
    std::uint16_t x87Control_ = 0;
    std::uint32_t mxcsr_ = 0;
};

}  // namespace pipeval::python
