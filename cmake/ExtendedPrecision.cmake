# The engine computes in the x87 80-bit extended format. Refuse any platform
# where long double is something else (double, or IEEE quad in software).
include(CheckCXXSourceCompiles)
check_cxx_source_compiles("
#include <cfloat>
static_assert(LDBL_MANT_DIG == 64, \"long double must have a 64-bit significand\");
static_assert(LDBL_MAX_EXP == 16384, \"long double must have a 15-bit exponent\");
#if !defined(__x86_64__) && !defined(__i386__)
#error not x86
#endif
int main() { return 0; }
" PIPEVAL_HAS_X87_EXTENDED)
if(NOT PIPEVAL_HAS_X87_EXTENDED)
  message(FATAL_ERROR
    "pipeval needs long double to be the x87 80-bit extended format "
    "(64-bit significand, 15-bit exponent), as on x86-64 with g++. "
    "This compiler or platform does not provide it, so the figures could not "
    "come out as required; the build stops here.")
endif()
