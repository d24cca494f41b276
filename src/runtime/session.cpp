/*
 * Keeps one pointer to the session in use, which nested scopes set and put back and the run-time
 * endings read through session().
 */
#include "runtime/session.h"

#include <cstdio>
#include <cstdlib>

#include "runtime/runtime.h"

namespace pipeval {

namespace {

Session* current = nullptr;

[[noreturn]] void misused(const char* what) {
    std::fprintf(stderr, "pipeval: %s\n", what);
    std::abort();
}

}  // namespace

// The console's refusals are run-time errors, reported by the frame.
Session::Session() { console.setFaultHandler(runtimeError); }

// Delegating sets the fault handler here too.
Session::Session(Keyboard& keys, RuntimeHost& runtimeHost) : Session() {
    keyboard = &keys;
    host = &runtimeHost;
}

Session& session() {
    if (!current) misused("the interactive program ran with no session installed");
    return *current;
}

SessionScope::SessionScope(Session& installed) : previous_(current) {
    // Checked on installing, since the endings dereference both without a null test.
    if (!installed.keyboard || !installed.host) misused("a session was installed without its keyboard or host");
    current = &installed;
}

// Scopes must end in reverse order of creation, or `current` is left at the wrong session.
SessionScope::~SessionScope() { current = previous_; }

}  // namespace pipeval
