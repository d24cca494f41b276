#include "platform/signals.h"

#include <cerrno>
#include <cstdlib>

#include <fcntl.h>
#include <unistd.h>

#include "platform/raw_mode.h"

namespace pipeval {

namespace {

// Signals whose default action ends the process: the terminal goes back first.
constexpr int kEndingSignals[] = {SIGHUP,  SIGINT,  SIGQUIT, SIGTERM, SIGPIPE, SIGALRM,
                                  SIGUSR1, SIGUSR2, SIGXCPU, SIGXFSZ, SIGABRT, SIGVTALRM};
// Faults: only when nobody else (a sanitizer) has taken them.
constexpr int kFaultSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE};

constexpr int kHighestSignal = 65;
struct sigaction previous[kHighestSignal];
bool installed[kHighestSignal];
bool active = false;

volatile sig_atomic_t resizeRequested = 0;
volatile sig_atomic_t resumeRequested = 0;
void (*volatile endingFlush)() = nullptr;

sigset_t makeEndingSet() {
    sigset_t set;
    sigemptyset(&set);
    for (int s : kEndingSignals) sigaddset(&set, s);
    return set;
}

const sigset_t endingSet = makeEndingSet();

// What the ending handler holds back while it runs: the other ending signals,
// the faults, and the stop and terminal-access signals, so that nothing
// stops or cuts short the way out (a background process group writing to the
// terminal would be stopped by SIGTTOU).
sigset_t makeHandlerMask() {
    sigset_t set = makeEndingSet();
    for (int s : kFaultSignals) sigaddset(&set, s);
    for (int s : {SIGTSTP, SIGTTOU, SIGTTIN, SIGCONT, SIGWINCH}) sigaddset(&set, s);
    return set;
}

[[noreturn]] void endBySignal(int signal) {
    if (endingFlush) endingFlush();
    terminal_guard::endNow();
    // The signal is blocked while its handler runs: raised again with the
    // default action it waits, and ends the process as soon as it is let through.
    struct sigaction dflt {};
    dflt.sa_handler = SIG_DFL;
    sigemptyset(&dflt.sa_mask);
    ::sigaction(signal, &dflt, nullptr);
    ::raise(signal);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    ::sigprocmask(SIG_UNBLOCK, &only, nullptr);
    ::_exit(128 + signal);  // not reached unless the default action is to go on
}

// A byte in this pipe wakes a wait for a key that began just before the flag was set.
int wakePipe[2] = {-1, -1};

void wakeTheWait() {
    int saveErrno = errno;
    if (wakePipe[1] >= 0) {
        char byte = 1;
        [[maybe_unused]] ssize_t ignored = ::write(wakePipe[1], &byte, 1);
    }
    errno = saveErrno;
}

void onWindowChange(int) {
    resizeRequested = 1;
    wakeTheWait();
}
void onContinue(int) {
    resumeRequested = 1;
    wakeTheWait();
}

void onStop(int) {
    int saveErrno = errno;
    terminal_guard::restoreNow();
    struct sigaction ours {};
    struct sigaction dflt {};
    dflt.sa_handler = SIG_DFL;
    sigemptyset(&dflt.sa_mask);
    ::sigaction(SIGTSTP, &dflt, &ours);
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTSTP);
    ::sigprocmask(SIG_UNBLOCK, &stop, nullptr);
    ::raise(SIGTSTP);  // stops here until continued
    ::sigprocmask(SIG_BLOCK, &stop, nullptr);
    ::sigaction(SIGTSTP, &ours, nullptr);
    resumeRequested = 1;
    errno = saveErrno;
}

void install(int signal, void (*handler)(int), int flags, const sigset_t& mask, bool onlyOverDefault) {
    struct sigaction found {};
    ::sigaction(signal, nullptr, &found);
    // An ignored signal stays ignored (nohup, a background job); a handler
    // someone else installed (a sanitizer) stays where only the default is ours to replace.
    if (found.sa_handler == SIG_IGN && !(found.sa_flags & SA_SIGINFO)) return;
    if (onlyOverDefault && (found.sa_handler != SIG_DFL || (found.sa_flags & SA_SIGINFO))) return;
    struct sigaction ours {};
    ours.sa_handler = handler;
    ours.sa_mask = mask;
    ours.sa_flags = flags;
    if (::sigaction(signal, &ours, &previous[signal]) == 0) installed[signal] = true;
}

}  // namespace

void installSignalHandlers(bool terminalHeld) {
    if (active) return;
    active = true;
    const sigset_t handlerMask = makeHandlerMask();
    for (int s : kEndingSignals) install(s, endBySignal, 0, handlerMask, false);
    for (int s : kFaultSignals) install(s, endBySignal, 0, handlerMask, true);
    if (!terminalHeld) return;
    if (wakePipe[0] < 0 && ::pipe2(wakePipe, O_NONBLOCK | O_CLOEXEC) < 0) wakePipe[0] = wakePipe[1] = -1;
    // No SA_RESTART: a wait for a key is broken so the flags are seen at once.
    sigset_t none;
    sigemptyset(&none);
    install(SIGWINCH, onWindowChange, 0, none, false);
    install(SIGCONT, onContinue, 0, none, false);
    install(SIGTSTP, onStop, 0, endingSet, false);
}

void removeSignalHandlers() {
    if (!active) return;
    active = false;
    for (int s = 1; s < kHighestSignal; ++s) {
        if (!installed[s]) continue;
        ::sigaction(s, &previous[s], nullptr);
        installed[s] = false;
    }
}

void setEndingFlush(void (*flush)()) { endingFlush = flush; }

const sigset_t& endingSignals() { return endingSet; }

EndingSignalsHeld::EndingSignalsHeld() { ::sigprocmask(SIG_BLOCK, &endingSet, &before_); }
EndingSignalsHeld::~EndingSignalsHeld() { ::sigprocmask(SIG_SETMASK, &before_, nullptr); }

int signalWakeFd() { return wakePipe[0]; }

void drainSignalWake() {
    char bytes[64];
    if (wakePipe[0] < 0) return;
    while (::read(wakePipe[0], bytes, sizeof bytes) > 0) {
    }
}

bool takeResizeRequest() {
    if (!resizeRequested) return false;
    resizeRequested = 0;
    return true;
}

bool takeResumeRequest() {
    if (!resumeRequested) return false;
    resumeRequested = 0;
    return true;
}

}  // namespace pipeval
