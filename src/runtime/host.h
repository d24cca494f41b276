#pragma once
#include <string>
#include <string_view>

namespace pipeval {

// What the run-time frame needs from the process around it: the terminal's
// (platform/platform.h), the page's, or a test's own.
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

}  // namespace pipeval
