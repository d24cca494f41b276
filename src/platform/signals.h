#pragma once
#include <csignal>

namespace pipeval {

// Signals of the whole run. A signal that ends the process (SIGTERM, SIGHUP,
// SIGINT or SIGQUIT sent from outside, SIGPIPE, ...) takes one way out from its
// handler: the output not yet written goes out, the terminal is given back
// once, and the first such signal then takes its default action, so the exit
// status still names it. While that runs, every other ending signal waits.
// With a terminal held, SIGTSTP gives the terminal back, stops, and on
// continuing asks for the screen to be taken over again; SIGWINCH and SIGCONT
// only set flags, taken at the next wait for a key or the next refresh.
void installSignalHandlers(bool terminalHeld);
void removeSignalHandlers();

// Async-signal-safe: sends the output not yet written; run by the ending handler
// before the terminal is given back.
void setEndingFlush(void (*flush)());

// The signals that end the process, as a set.
const sigset_t& endingSignals();

// Holds the ending signals back for its lifetime: what runs meanwhile cannot
// be cut short by one. Nests.
class EndingSignalsHeld {
public:
    EndingSignalsHeld();
    ~EndingSignalsHeld();
    EndingSignalsHeld(const EndingSignalsHeld&) = delete;
    EndingSignalsHeld& operator=(const EndingSignalsHeld&) = delete;
    // The mask from before: a wait that must stay open to the ending signals uses it.
    const sigset_t& maskBefore() const { return before_; }

private:
    sigset_t before_;
};

// Readable when a resize or continue request arrived: a wait for a key polls it
// too, since a signal just before the wait began would not break it.
int signalWakeFd();
void drainSignalWake();
bool takeResizeRequest();  // the window size changed since the last call
bool takeResumeRequest();  // the process was stopped and continued since the last call

}  // namespace pipeval
