/*
 * Arguments select the command line, which returns the exit code; without them one session runs
 * the evaluation cycle.
 */
#include "cli/command_line.h"
#include "dialogue/cycle.h"
#include "engine/arithmetic_setup.h"
#include "platform/platform.h"
#include "runtime/runtime.h"
#include "runtime/session.h"

int main(int argc, char** argv) {
    using namespace pipeval;
    if (argc > 1) return runCommandLine(argc, argv);
    setUpArithmetic();
    Session session;
    startPlatform(session);
    {
        SessionScope current(session);
        // ProgramEnded stops here, so stopPlatform still runs and gives the exit code.
        try {
            runEvaluationCycle();
        } catch (const ProgramEnded&) {
        }
    }
    return stopPlatform();
}
