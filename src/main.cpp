#include "dialogue/cycle.h"
#include "platform/platform.h"
#include "runtime/runtime.h"
#include "engine/arithmetic_setup.h"

int main() {
    using namespace pipeval;
    setUpArithmetic();
    startPlatform();
    try {
        runEvaluationCycle();
    } catch (const ProgramEnded&) {
    }
    return stopPlatform();
}
