// Runs the terminal layer on a known screen for the end-to-end tests.
//   driver            the known screen, then one key ends it
//   driver cursor     the cursor shown: underline at 12/40, a key, the insert
//                     shape in the line-full state of row 13, a key, the end
//   driver keys N     N keys, each shown as "key CODE SPECIAL SHIFT CTRL ALT" on its
//                     own row from row 1, then one more key ends it
//   driver exit       after a key, std::exit without stopping the platform
//   driver throw      after a key, an exception nobody catches
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>

#include "console/console.h"
#include "console/keyboard.h"
#include "e2e_driver/known_screen.h"
#include "platform/platform.h"
#include "runtime/session.h"

namespace {

using namespace pipeval;

void showCursorShapes(Console& screen, Keyboard& keys) {
    screen.setCursor(12, 40);
    screen.setCursorShape(CursorShape::underline);
    screen.setCursorVisible(true);
    screen.present();
    keys.nextKey();
    screen.setCursor(13, kLineFullColumn);
    screen.setCursorShape(CursorShape::halfBlock);
    screen.present();
    keys.nextKey();
    screen.setCursorVisible(false);
}

void showKeys(Console& screen, Keyboard& keys, int count) {
    screen.setCursor(1, 1);
    for (int i = 0; i < count; ++i) {
        auto key = keys.nextKey();
        if (!key) {
            screen.printText("end of input", ItemEnd::withLineEnd);
            break;
        }
        char line[64];
        std::snprintf(line, sizeof line, "key %d %d %d %d %d", key->code, static_cast<int>(key->special),
                      key->shift, key->ctrl, key->alt);
        screen.printText(line, ItemEnd::withLineEnd);
    }
}

}  // namespace

int main(int argc, char** argv) {
    std::string mode = argc > 1 ? argv[1] : "";
    Session session;
    startPlatform(session);
    Console& screen = session.console;
    Keyboard& keys = *session.keyboard;
    e2e::drawKnownScreen(screen);
    screen.present();
    if (mode == "cursor") {
        showCursorShapes(screen, keys);
    } else if (mode == "keys") {
        screen.clearScreen();
        showKeys(screen, keys, argc > 2 ? std::atoi(argv[2]) : 1);
        keys.nextKey();
    } else {
        keys.nextKey();
        if (mode == "exit") std::exit(0);
        if (mode == "throw") throw std::runtime_error("driver: nobody catches this");
    }
    screen.restoreDisplay();
    return stopPlatform();
}
