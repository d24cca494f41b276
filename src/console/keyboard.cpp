#include "console/keyboard.h"

#include <cstdio>
#include <cstdlib>

namespace pipeval {

namespace {

// Until start-up installs the process's keyboard, reading one is a fault of
// the program: say so and stop.
class UninstalledKeyboard : public Keyboard {
public:
    bool keyWaiting() override { fail(); }
    std::optional<Key> nextKey() override { fail(); }
    void discardPending() override { fail(); }

private:
    [[noreturn]] static void fail() {
        std::fputs("pipeval: a key was read before a keyboard was installed\n", stderr);
        std::abort();
    }
};

UninstalledKeyboard uninstalled;
Keyboard* installed = &uninstalled;

}  // namespace

Keyboard& keyboard() { return *installed; }
void installKeyboard(Keyboard& k) { installed = &k; }

}  // namespace pipeval
