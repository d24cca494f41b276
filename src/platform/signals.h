#pragma once

namespace pipeval {

// Signals while the program holds the terminal. A signal that ends the process
// (SIGTERM, SIGHUP, SIGINT or SIGQUIT sent from outside, SIGPIPE, ...) gives the
// terminal back at once from its handler and then takes its default action.
// SIGTSTP gives the terminal back, stops, and on continuing asks for the screen
// to be taken over again. SIGWINCH and SIGCONT only set flags, taken at the next
// wait for a key or the next refresh of the screen.
void installSignalHandlers();
void removeSignalHandlers();

// Readable when a resize or continue request arrived: a wait for a key polls it
// too, since a signal just before the wait began would not break it.
int signalWakeFd();
void drainSignalWake();
bool takeResizeRequest();  // the window size changed since the last call
bool takeResumeRequest();  // the process was stopped and continued since the last call

}  // namespace pipeval
