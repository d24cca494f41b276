#include "console/keyboard.h"

#include "console/scripted_keyboard.h"

namespace pipeval {

namespace {
ScriptedKeyboard emptyKeyboard;
Keyboard* installed = &emptyKeyboard;
}  // namespace

Keyboard& keyboard() { return *installed; }
void installKeyboard(Keyboard& k) { installed = &k; }

}  // namespace pipeval
