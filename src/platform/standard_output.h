#pragma once
#include <cstddef>
#include <string_view>

namespace pipeval {

// A redirected standard output (a file, a pipe, a device), written so that an
// ending signal still gets out what was printed: every write runs with the
// ending signals held back, and only a wait for room (a full pipe) lets them
// in, so a handler always knows exactly what is sent. The first write error
// is kept for the end of the run and later output is dropped; a closed pipe
// raises SIGPIPE as usual.
class StandardOutput {
public:
    explicit StandardOutput(int fd);

    void write(std::string_view bytes);
    // The errno of the first write that failed, 0 if none did.
    int error() const { return error_; }

    // Async-signal-safe, from an ending handler: the rest of a write that a
    // signal caught waiting for room, otherwise `unsent`; waits a bounded
    // time at most.
    void writeRestInHandler(std::string_view unsent);

private:
    void writeChunks(const char* bytes, std::size_t length);

    int fd_;
    std::size_t chunk_;  // what one write may carry without waiting for more room
    int error_ = 0;
    // The write in progress, for a handler.
    const char* volatile pending_ = nullptr;
    volatile std::size_t pendingLength_ = 0;
};

}  // namespace pipeval
