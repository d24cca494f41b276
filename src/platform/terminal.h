#pragma once
#include <array>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>

#include "console/console.h"

namespace pipeval {

// Shows the console's 80x25 cell model on a terminal through curses (terminfo):
// on the alternate screen, at the top left, with the colours of each cell's
// attribute, the code page's glyphs, and the cursor only while the console
// shows it. Only cells that changed since the last refresh are handed to curses.
// A terminal of 80x24 shows rows 1-24 (the text area); a smaller one shows a
// notice instead until it is enlarged.
class TerminalRenderer : public ConsoleObserver {
public:
    // Takes over the terminal `out` (whose keys, if any, come on `in`) with the
    // terminal type `type`. Empty, with the reason in `whyNot`, when terminfo
    // does not know the type or the terminal cannot address the cursor.
    static std::unique_ptr<TerminalRenderer> open(const Console& model, std::FILE* out,
                                                  std::FILE* in, const char* type,
                                                  std::string& whyNot);
    ~TerminalRenderer() override;
    TerminalRenderer(const TerminalRenderer&) = delete;
    TerminalRenderer& operator=(const TerminalRenderer&) = delete;

    void present() override;
    void bell() override;
    void displayEnding() override;

    // Runs before every refresh: the place to take pending resize/resume requests.
    void setBeforePresent(std::function<void()> hook) { beforePresent_ = std::move(hook); }
    // Keeps the terminal modes now in force as the ones to come back to after a stop.
    void rememberModes();
    // The window size changed: everything again from the model (or the notice).
    void redrawAll();
    // The process continues after a stop that gave the terminal back.
    void resume();
    // True while the terminal is too small and the notice stands in for the screen.
    bool showsNotice() const { return screen_ && tooSmall_; }
    // Leaves the alternate screen, cursor visible with the shape found; idempotent.
    void close();
    // The text area of the screen as it stood when the program ended, before
    // the display was given back: plain text in the terminal's character set,
    // each row ended by CR LF, without the spaces at the ends of rows and the
    // blank rows at the bottom. Empty before the end.
    const std::string& lastScreen() const { return lastScreen_; }

private:
    struct Screen;
    TerminalRenderer(const Console& model, std::unique_ptr<Screen> screen);
    void draw();
    bool drawChangedCells();
    bool placeCursor();
    void sendCursorShape();
    void sendNow(const std::string& bytes);
    void showNotice();
    void prepareExitSequence();

    const Console& model_;
    std::unique_ptr<Screen> screen_;
    std::array<Cell, kScreenRows * kScreenColumns> shadow_{};
    bool shadowValid_ = false;
    bool tooSmall_ = false;
    int terminalRows_ = kScreenRows;
    int terminalColumns_ = kScreenColumns;
    int cursorState_ = -1;   // curses' visibility as last set, -1 unknown
    int cursorShape_ = -1;   // the shape last sent, -1 none
    int cursorPlace_ = -1;   // row * 100 + column of the visible cursor last placed
    std::function<void()> beforePresent_;
    bool inHook_ = false;
    std::string lastScreen_;
};

}  // namespace pipeval
