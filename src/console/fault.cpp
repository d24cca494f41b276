#include "console/fault.h"

#include <cstdio>
#include <cstdlib>

namespace pipeval {

namespace {

// Without the run-time frame there is nobody to report to: say so and stop.
[[noreturn]] void noHandlerInstalled(int errorNumber, ErrorLocation where) {
    std::fprintf(stderr, "pipeval: run-time error %d at %04X:%04X with no handler installed\n", errorNumber,
                 where.segment, where.offset);
    std::abort();
}

FaultHandler handler = noHandlerInstalled;

}  // namespace

void setFaultHandler(FaultHandler h) { handler = h; }

void consoleFault(int errorNumber, ErrorLocation where) {
    handler(errorNumber, where);
    noHandlerInstalled(errorNumber, where);  // a handler that returned
}

}  // namespace pipeval
