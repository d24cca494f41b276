# The working format of the formulas is the 80-bit extended format. Where
# long double is that format of the x87 unit (x86 with g++) the engine uses it;
# elsewhere, or with -DPIPEVAL_SOFT_FLOAT=ON, it uses the software form in
# src/numeric/extended.*, which gives the same bits.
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
option(PIPEVAL_SOFT_FLOAT "Compute the working format in software even where the x87 unit exists" OFF)
if(NOT PIPEVAL_HAS_X87_EXTENDED AND NOT PIPEVAL_SOFT_FLOAT)
  message(STATUS "No x87 extended format here: the working format is computed in software")
  set(PIPEVAL_SOFT_FLOAT ON CACHE BOOL "Compute the working format in software" FORCE)
endif()
