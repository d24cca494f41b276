#include "console/fault.h"

#include <cstdio>
#include <cstdlib>

namespace pipeval {

// Without the run-time frame there is nobody to report to.
void faultWithNoHandler(int errorNumber, ErrorLocation where) {
    std::fprintf(stderr, "pipeval: run-time error %d at %04X:%04X with no handler installed\n", errorNumber,
                 where.segment, where.offset);
    std::abort();
}

}  // namespace pipeval
