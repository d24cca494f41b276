#pragma once
#include <string_view>
#include <termios.h>

namespace pipeval {

// The terminal modes the program reads keys in: no echo, no line editing, no
// signal keys (Ctrl+C, Ctrl+Z and Ctrl+\ arrive as keys), no flow control
// (Ctrl+S and Ctrl+Q arrive too), no extended input processing, and carriage
// return kept apart from line feed. Output processing stays as it was.
termios rawModeOf(const termios& cooked);

// What the program changed on its terminals, kept so that it can be undone from
// anywhere, a signal handler included: the modes found on each terminal fd and
// the bytes that leave the screen as found (alternate screen, cursor, colours).
// Everything that runs in a signal handler is async-signal-safe.
namespace terminal_guard {

// Records the modes found on `fd` (a terminal), once, to give them back later.
void remember(int fd);
// Puts `fd` (remembered first) into the raw modes above. False if it is no terminal.
bool enterRaw(int fd);
// The raw modes again, after a stop or after someone else changed them; from
// here on the terminal counts as taken again.
void reapplyRaw();
// The bytes that give the screen back on `fd`; replaces the previous ones.
void setExitSequence(int fd, std::string_view bytes);
// Async-signal-safe: writes the exit sequence, restores every remembered mode.
// Only while the process is in the terminal's foreground: from a background
// process group the terminal belongs to another job, and touching it would
// stop the process. The writes wait for the terminal a bounded time at most.
// Nothing happens when the terminal was given back and not taken since.
void restoreNow();
// Async-signal-safe, for an ending by a signal: restoreNow once, then the keys
// typed meanwhile are discarded so that none reaches the shell.
void endNow();
// Restores the remembered modes, discards the keys typed meanwhile, and
// forgets everything (normal end).
void release();
// True while some terminal's modes are remembered.
bool holdsTerminal();

}  // namespace terminal_guard

}  // namespace pipeval
