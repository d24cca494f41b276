#pragma once
// The options of the methods beside the classic one, for any command over
// an anomaly list (`assess`, and `compare` alike): their texts on the
// command line, and the batch's MethodOptions made of them.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "batch/options.h"

namespace CLI {
class App;
}

namespace pipeval {

struct MethodArguments {
    std::string methods;
    std::string governing;
    std::string smts;
    std::string grade;
    std::string dnvModelFactor;
    std::string profile;
};

void addMethodOptions(CLI::App& command, MethodArguments& arguments);

// Sets options.methods (reading --profile FILE with the list's delimiter,
// decimal comma and length unit, so after the rest of `options`); false
// with the message of the first option that cannot be used.
bool setMethodOptions(const MethodArguments& arguments, batch::BatchOptions& options, std::string& error);

// The method options given, as the report's summary lists them.
std::vector<std::pair<std::string, std::string>> methodOptionsShown(const MethodArguments& arguments);

}  // namespace pipeval
