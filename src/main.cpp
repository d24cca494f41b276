#include "cli/command_line.h"
#include "dialogue/cycle.h"
#include "engine/arithmetic_setup.h"
#include "platform/platform.h"
#include "runtime/runtime.h"

int main(int argc, char** argv) {
    using namespace pipeval;
    if (argc > 1) return runCommandLine(argc, argv);
    setUpArithmetic();
    startPlatform();
    try {
        runEvaluationCycle();
    } catch (const ProgramEnded&) {
    }
    return stopPlatform();
}
