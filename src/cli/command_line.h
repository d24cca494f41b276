#pragma once

namespace pipeval {

// The command line of pipeval when it has arguments: --help, --version and
// the `assess` subcommand. Returns the exit status.
int runCommandLine(int argc, char** argv);

}  // namespace pipeval
