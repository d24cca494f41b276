#pragma once
#include <memory>

namespace CLI {
class App;
}

namespace pipeval {

// `pipeval compare OLD NEW [OPTIONS]`: two inspections of one line. The
// subcommand is added to the command line on construction; run() after it
// has been parsed.
class CompareCommand {
public:
    explicit CompareCommand(CLI::App& app);
    ~CompareCommand();
    bool parsed() const;
    int run();

    struct Arguments;  // the options as typed

private:
    std::unique_ptr<Arguments> arguments_;
    CLI::App* command_ = nullptr;
};

}  // namespace pipeval
