#pragma once

namespace pipeval {

// The terminal side of the program. startPlatform decides whether standard
// input and output are the console, takes over the keyboard (raw mode, so that
// Ctrl+C arrives as a key) and the screen, and installs the keyboard, the
// console's observer and the runtime host. stopPlatform gives everything back
// as it was found; it is safe to call more than once and on every way out.
// Its result is the exit status: 0, or 1 when the redirected standard output
// could not be written (said in one line on standard error).
void startPlatform();
[[nodiscard]] int stopPlatform();

}  // namespace pipeval
