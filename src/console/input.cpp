#include "console/input.h"

#include <string>

#include "console/console.h"
#include "console/keyboard.h"
#include "console/number_reader.h"
#include "runtime/runtime.h"

namespace pipeval {

// Placeholder until the line editor lands: appends typed characters, Enter ends.
void inputNumber(std::string_view prompt, double& field) {
    Console& screen = console();
    for (;;) {
        for (char c : prompt) screen.putChar(static_cast<std::uint8_t>(c));
        screen.putChar('?');
        screen.putChar(' ');
        std::string line;
        for (;;) {
            auto key = keyboard().nextKey();
            if (!key) runtimeError(kInputPastEndOfFile);
            if (key->code == 3) breakStop();
            if (key->code == 13) break;
            if (key->code >= 32) {
                line.push_back(static_cast<char>(key->code));
                screen.putChar(key->code);
            }
        }
        screen.lineEnd();
        NumberReading r = readNumber(line);
        if (r.outcome == NumberReading::Outcome::accepted) {
            field = r.value;
            return;
        }
        screen.lineEnd();
        for (char c : std::string_view("Redo from start")) screen.putChar(static_cast<std::uint8_t>(c));
        screen.lineEnd();
    }
}

}  // namespace pipeval
