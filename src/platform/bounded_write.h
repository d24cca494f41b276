#pragma once
#include <cstddef>

namespace pipeval {

// Async-signal-safe, for the way out: writes `length` bytes to `fd` without
// ever blocking on it (the descriptor is made non-blocking for the write) and
// waits for room at most `milliseconds` in all; what does not fit by then is
// dropped. False when not everything went out.
bool writeWithin(int fd, const char* bytes, std::size_t length, int milliseconds);

}  // namespace pipeval
