#pragma once
#include "runtime/session.h"
#include "support/recording_host.h"
#include "support/scripted_keyboard.h"

namespace pipeval::testing_support {

// A session of one test's own, installed for as long as the test runs: keys
// played from a script, the redirected output and the pauses kept. Nothing of
// it outlives the test.
template <typename Keys = ScriptedKeyboard>
struct TestSession {
    Keys keys;
    RecordingHost host;
    Session session{keys, host};
    SessionScope installed{session};

    Console& console() { return session.console; }
};

}  // namespace pipeval::testing_support
