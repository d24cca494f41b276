/*
 * Saves the thread's x87 control word and MXCSR before batch::setUpWorkerArithmetic runs, and
 * loads both back on destruction.
 */
#include "python/arithmetic_scope.h"

#include "batch/run.h"

namespace pipeval::python {

ArithmeticScope::ArithmeticScope() {
    asm volatile("fnstcw %0" : "=m"(x87Control_));
    asm volatile("stmxcsr %0" : "=m"(mxcsr_));
    batch::setUpWorkerArithmetic();
}

ArithmeticScope::~ArithmeticScope() {
    asm volatile("fldcw %0" : : "m"(x87Control_));
    asm volatile("ldmxcsr %0" : : "m"(mxcsr_));
}

}  // namespace pipeval::python
