#pragma once
// Working values written in the tests as long double literals and read back
// as long doubles. On x86 long double is the working format itself; on other
// processors it is wider (IEEE quad), which holds every working value exactly,
// so the literals and comparisons mean the same on every build. Arithmetic on
// long doubles in a test is only exact where both formats agree.
#include "engine/working.h"
#include "numeric/working_format.h"

namespace pipeval {

// The range of the working format (the x87 one, whatever long double is here).
inline constexpr long double kWorkingMax = 0x1.fffffffffffffffep16383L;
inline constexpr long double kWorkingMin = 0x1p-16382L;      // smallest normal
inline constexpr long double kWorkingTrueMin = 0x1p-16445L;  // smallest subnormal

inline long double asLongDouble(Extended x) { return longDoubleFromExtended(x); }
#if defined(PIPEVAL_HAS_X87)
inline long double asLongDouble(long double x) { return x; }
#endif

// A working value given as an exact long double literal.
inline Working exactWorking(long double x) { return Working::exact(workingFromLongDouble(x)); }

}  // namespace pipeval
