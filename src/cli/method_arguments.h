#pragma once
// The options of the methods beside the classic one on the command line of
// any command over an anomaly list (`assess`, and `compare` alike).
#include <string>

#include "batch/options.h"

namespace CLI {
class App;
}

namespace pipeval {

void addMethodOptions(CLI::App& command, batch::MethodTexts& texts);

// Sets options.methods from the texts (after the rest of `options`: the
// profiles are read with its delimiter and length unit); "" or the message
// of the first option that cannot be used.
std::string setMethodOptions(const batch::MethodTexts& texts, batch::BatchOptions& options);

}  // namespace pipeval
