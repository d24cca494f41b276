// The native program's screen for a list of keys: runs the dialogue on the
// cell model, as the terminal build does, with the keys given as arguments
// (packed as the page packs them, web/key_code.h), and prints the screen at
// the moment the program asks for a key after the last one: 25 rows of
// glyphs (UTF-8), then 25 rows of attributes (two hex digits a cell), then
// the cursor's row, column, visibility and shape. The browser tests compare
// the page's cells with these.
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <optional>
#include <string>

#include "console/console.h"
#include "console/keyboard.h"
#include "dialogue/cycle.h"
#include "engine/arithmetic_setup.h"
#include "platform/codepage.h"
#include "runtime/host.h"
#include "runtime/runtime.h"
#include "runtime/session.h"
#include "web/key_code.h"

namespace pipeval {
namespace {

void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

[[noreturn]] void printScreenAndExit() {
    const Console& c = session().console;
    for (int row = 1; row <= kScreenRows; ++row) {
        std::string text;
        for (int column = 1; column <= kScreenColumns; ++column) appendUtf8(text, glyphOf(c.cell(row, column).code));
        std::printf("%s\n", text.c_str());
    }
    for (int row = 1; row <= kScreenRows; ++row) {
        for (int column = 1; column <= kScreenColumns; ++column) std::printf("%02x", c.cell(row, column).attribute);
        std::printf("\n");
    }
    std::printf("%d %d %d %d\n", c.cursorRow(), c.cursorColumn(), c.cursorVisible() ? 1 : 0,
                c.cursorShape() == CursorShape::halfBlock ? 1 : 0);
    std::fflush(stdout);
    std::_Exit(0);
}

// Each key on its own, as a user types who waits for the echo.
class GivenKeys : public Keyboard {
public:
    std::deque<Key> keys;
    bool keyWaiting() override { return false; }
    std::optional<Key> nextKey() override {
        if (keys.empty()) printScreenAndExit();
        Key k = keys.front();
        keys.pop_front();
        return k;
    }
    void discardPending() override {}
};

class ScreenHost : public RuntimeHost {
public:
    bool inputIsConsole() const override { return true; }
    bool outputIsConsole() const override { return true; }
    void writeOutput(std::string_view) override {}
    void pause() override {}
};

}  // namespace
}  // namespace pipeval

int main(int argc, char** argv) {
    using namespace pipeval;
    static GivenKeys keys;
    static ScreenHost host;
    for (int i = 1; i < argc; ++i) keys.keys.push_back(unpackKey(static_cast<std::uint32_t>(std::strtoul(argv[i], nullptr, 0))));
    setUpArithmetic();
    for (;;) {
        Session session(keys, host);
        session.console.adoptDisplay(1, 1);
        SessionScope current(session);
        try {
            runEvaluationCycle();
        } catch (const ProgramEnded&) {
        }
    }
}
