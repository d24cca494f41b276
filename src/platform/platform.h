#pragma once

namespace pipeval {

// The terminal side of the program. startPlatform decides whether standard
// input and output are the console, takes over the keyboard (raw mode, so that
// Ctrl+C arrives as a key) and the screen, and installs the keyboard, the
// console's observer and the runtime host. stopPlatform gives everything back
// as it was found; it is safe to call more than once and on every way out.
void startPlatform();
void stopPlatform();

}  // namespace pipeval
