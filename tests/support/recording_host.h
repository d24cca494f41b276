#pragma once
#include <string>
#include <string_view>

#include "runtime/host.h"

namespace pipeval {

// A host for tests: both streams redirected unless set otherwise, output kept.
class RecordingHost : public RuntimeHost {
public:
    bool inputConsole = false;
    bool outputConsole = false;
    std::string output;
    int pauses = 0;
    bool inputIsConsole() const override { return inputConsole; }
    bool outputIsConsole() const override { return outputConsole; }
    void writeOutput(std::string_view text) override { output += text; }
    void pause() override { ++pauses; }
};

}  // namespace pipeval
