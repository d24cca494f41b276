// The interactive program in the browser: the dialogue on the cell model, the
// page's keyboard as its keys, the cells handed to the page to draw.
//
// The dialogue waits for keys the way it does in the terminal, in the middle
// of an input statement; Asyncify (emscripten_sleep) unwinds the call stack
// back to the browser while it waits and rewinds it when a key comes, so the
// page stays live and the dialogue keeps one implementation.
#include <emscripten.h>

#include <array>
#include <cstdint>
#include <optional>

#include "console/console.h"
#include "console/keyboard.h"
#include "dialogue/cycle.h"
#include "engine/arithmetic_setup.h"
#include "platform/codepage.h"
#include "runtime/host.h"
#include "runtime/runtime.h"
#include "runtime/session.h"
#include "web/key_code.h"

// The page's side (page.js installs Module.pipevalScreen before the run starts).
EM_JS(int, pageKeyCount, (), { return Module.pipevalScreen.keyCount(); });
EM_JS(int, pageTakeKey, (), { return Module.pipevalScreen.takeKey(); });
EM_JS(void, pageDropKeys, (), { Module.pipevalScreen.dropKeys(); });
EM_JS(void, pageShow, (const std::uint8_t* cells, int cursorRow, int cursorColumn, int cursorVisible, int halfBlock),
      { Module.pipevalScreen.show(HEAPU8.subarray(cells, cells + 4000), cursorRow, cursorColumn, cursorVisible, halfBlock); });
EM_JS(void, pageBell, (), { Module.pipevalScreen.bell(); });
EM_JS(void, pageWaiting, (int waiting), { Module.pipevalScreen.waiting(waiting); });
EM_JS(void, pageRunStarted, (), { Module.pipevalScreen.runStarted(); });

namespace pipeval {
namespace {

constexpr int kKeyPollMs = 5;
constexpr int kPauseMs = 150;

class PageKeyboard : public Keyboard {
public:
    bool keyWaiting() override { return pageKeyCount() > 0; }
    std::optional<Key> nextKey() override {
        if (pageKeyCount() == 0) {
            pageWaiting(1);
            while (pageKeyCount() == 0) emscripten_sleep(kKeyPollMs);
            pageWaiting(0);
        }
        return unpackKey(static_cast<std::uint32_t>(pageTakeKey()));
    }
    void discardPending() override { pageDropKeys(); }
};

// The page is the console on both sides: keys in, cells out.
class PageHost : public RuntimeHost {
public:
    bool inputIsConsole() const override { return true; }
    bool outputIsConsole() const override { return true; }
    void writeOutput(std::string_view) override {}
    void pause() override { emscripten_sleep(kPauseMs); }
};

class PageScreen : public ConsoleObserver {
public:
    explicit PageScreen(const Console& model) : model_(model) {}
    void present() override {
        const Console& c = model_;
        for (int row = 1; row <= kScreenRows; ++row)
            for (int column = 1; column <= kScreenColumns; ++column) {
                const Cell& cell = c.cell(row, column);
                const std::size_t i = static_cast<std::size_t>((row - 1) * kScreenColumns + (column - 1)) * 2;
                bytes_[i] = cell.code;
                bytes_[i + 1] = cell.attribute;
            }
        pageShow(bytes_.data(), c.cursorRow(), c.cursorColumn(), c.cursorVisible() ? 1 : 0,
                 c.cursorShape() == CursorShape::halfBlock ? 1 : 0);
    }
    void bell() override { pageBell(); }

private:
    const Console& model_;
    std::array<std::uint8_t, kScreenRows * kScreenColumns * 2> bytes_{};
};

// One run from a blank screen to its closing sequence (the break key, a fatal
// report, or "Hit any key to return to system"), on a session of its own as a
// process of the terminal program has; the next key has already been taken by
// then, and a new run begins.
void runOnce(PageKeyboard& keys, PageHost& host) {
    Session session(keys, host);
    PageScreen screen(session.console);
    session.console.attach(&screen);
    session.console.adoptDisplay(1, 1);
    SessionScope current(session);
    pageRunStarted();
    try {
        runEvaluationCycle();
    } catch (const ProgramEnded&) {
    }
}

}  // namespace
}  // namespace pipeval

// The page draws each code with the code page's glyph, from this table.
extern "C" EMSCRIPTEN_KEEPALIVE unsigned pipeval_glyph(int code) {
    return static_cast<unsigned>(pipeval::glyphOf(static_cast<std::uint8_t>(code)));
}

int main() {
    using namespace pipeval;
    setUpArithmetic();
    PageKeyboard keys;
    PageHost host;
    for (;;) runOnce(keys, host);
}
