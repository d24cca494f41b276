#pragma once
// The program that a test runs: the environment's PIPEVAL_BINARY when it is
// set (the tests of the software-format twins name the twin program so), else
// the PIPEVAL_BINARY the test was compiled with, the build's own program.
#include <cstdlib>

namespace pipeval::testing {

// Read once, before main: a child between fork and exec reads only a pointer.
inline const char* const kProgramUnderTest = [] {
    const char* named = std::getenv("PIPEVAL_BINARY");
    return named != nullptr && *named != '\0' ? named : PIPEVAL_BINARY;
}();

}  // namespace pipeval::testing
