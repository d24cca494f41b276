#pragma once
#include "console/console.h"
#include "console/keyboard.h"
#include "engine/outcome.h"
#include "runtime/host.h"

namespace pipeval {

// What the operator has typed: the pipe and the defect, kept from turn to turn
// (the inner cycle asks only for d and L), and the last acknowledge or menu
// answer. All doubles, zero at start.
struct Assessment : Inputs {
    double answer = 0;  // last acknowledge or menu answer

    const Inputs& inputs() const { return *this; }
};

// Everything one run of the interactive program works on: the screen's cell
// model, where the keys come from, the process around it, the dialogue's
// record and the cause of the ending. The terminal program, the page and the
// tests each make their own and install it with a SessionScope while it runs;
// nothing of it outlives its owner.
struct Session {
    // The keyboard and the host are given before the session is installed:
    // here, or by the platform (startPlatform).
    Session();
    Session(Keyboard& keys, RuntimeHost& runtimeHost);
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    Console console;
    Keyboard* keyboard = nullptr;
    RuntimeHost* host = nullptr;
    Assessment record;
    // 0 while the program runs; the run-time error number, or the break's own
    // value, once it ends.
    int errorNumber = 0;
};

// The session installed now. Using none is a fault of the program: it says so
// and aborts.
Session& session();

// Installs a session for the scope's lifetime and puts back the one before it
// (or none) on the way out, also when the closing sequence unwinds through it.
class SessionScope {
public:
    explicit SessionScope(Session& installed);
    ~SessionScope();
    SessionScope(const SessionScope&) = delete;
    SessionScope& operator=(const SessionScope&) = delete;

private:
    Session* previous_;
};

}  // namespace pipeval
