#pragma once
#include <string>
#include <string_view>

namespace pipeval {

// What the run-time frame needs from the process around it. Start-up installs
// the real one; tests install their own.
class RuntimeHost {
public:
    virtual ~RuntimeHost() = default;
    virtual bool inputIsConsole() const = 0;
    virtual bool outputIsConsole() const = 0;
    // Plain text for a redirected standard output (the report, "*Break*").
    virtual void writeOutput(std::string_view text) = 0;
    // The short fixed pause before the key wait.
    virtual void pause() = 0;
};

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

RuntimeHost& runtimeHost();
void installRuntimeHost(RuntimeHost& host);

}  // namespace pipeval
