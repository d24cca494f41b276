#pragma once

namespace pipeval {

struct Session;

// The terminal side of the program. startPlatform decides whether standard
// input and output are the console, takes over the keyboard (raw mode, so that
// Ctrl+C arrives as a key) and the screen, gives the session its keyboard and
// host, and shows the session's console on the terminal (or as a transcript on
// a redirected standard output). The session must outlive stopPlatform, which
// gives everything back as it was found; it is safe to call more than once and
// on every way out. Its result is the exit status: 0, or 1 when the redirected
// standard output could not be written (said in one line on standard error).
void startPlatform(Session& session);
[[nodiscard]] int stopPlatform();

}  // namespace pipeval
