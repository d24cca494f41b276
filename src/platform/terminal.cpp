#include "platform/terminal.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <cwchar>
#include <optional>
#include <sys/ioctl.h>
#include <unistd.h>

#include <curses.h>

#include "platform/codepage.h"
#include "platform/raw_mode.h"
#include "platform/terminal_probe.h"
#include "platform/terminal_text.h"

namespace pipeval {

namespace {

constexpr std::string_view kNotice =
    "This program needs a terminal of at least 80 columns and 24 rows: please enlarge it. "
    "Ctrl+C quits.";

// The text area fits in 24 rows; the bottom line (row 25) shows once the
// terminal has a 25th row.
constexpr int kSmallestRows = kTextAreaRows;

// DECSCUSR shapes: blinking underline while typing over, blinking block while inserting.
constexpr int kUnderlineShape = 3;
constexpr int kBlockShape = 1;

bool available(const char* capability) {
    return capability != nullptr && capability != reinterpret_cast<const char*>(-1);
}

std::string capabilityText(const char* name) {
    const char* value = tigetstr(name);
    return available(value) ? withoutPadding(value) : std::string();
}

// The glyph a code shows, or '?' where the locale cannot show it in one column.
wchar_t shownGlyph(std::uint8_t code) {
    wchar_t glyph = static_cast<wchar_t>(glyphOf(code));
    if (glyph < 0x80) return glyph;
    char bytes[MB_LEN_MAX];
    std::mbstate_t state{};
    if (std::wcrtomb(bytes, glyph, &state) == static_cast<std::size_t>(-1)) return L'?';
    if (::wcwidth(glyph) != 1) return L'?';
    return glyph;
}

}  // namespace

struct TerminalRenderer::Screen {
    SCREEN* curses = nullptr;
    int fd = -1;
    int colours = 0;
    bool canBlink = false;
    std::string setShape;    // Ss, with one parameter
    std::string resetShape;  // Se
    std::array<wchar_t, 256> glyphs{};
    std::array<std::optional<std::pair<attr_t, short>>, 256> looks;  // by attribute byte
    std::optional<std::pair<int, int>> pairZero;  // its foreground and background
    bool otherPairsInUse = false;

    std::pair<attr_t, short> lookOf(std::uint8_t attribute) {
        auto& known = looks[attribute];
        if (!known) {
            CellLook look = cellLookOf(attribute, colours);
            attr_t attrs = A_NORMAL;
            if (look.bold) attrs |= A_BOLD;
            if (look.blink && canBlink) attrs |= A_BLINK;
            int pair = 0;
            if (look.foreground >= 0 && std::pair{look.foreground, look.background} != pairZero) {
                pair = std::max(alloc_pair(look.foreground, look.background), 0);
                otherPairsInUse = true;
            }
            known = std::pair{attrs, static_cast<short>(pair)};
        }
        return *known;
    }

    // Curses puts the terminal back to colour pair 0 after every refresh, so
    // pair 0 takes the colours of the console's current attribute, those of
    // nearly every cell: their text then goes out without colour changes.
    // Only until another pair is in use: recolouring pair 0 after that loses
    // memory in curses. True when pair 0 changed, and with it the look of
    // cells already shown.
    bool givePairZeroTheColoursOf(std::uint8_t attribute) {
        if (colours == 0 || otherPairsInUse) return false;
        CellLook look = cellLookOf(attribute, colours);
        if (look.foreground < 0 || look.background < 0) return false;
        std::pair wanted{look.foreground, look.background};
        if (wanted == pairZero || assume_default_colors(wanted.first, wanted.second) != OK) return false;
        pairZero = wanted;
        looks.fill(std::nullopt);
        return true;
    }
};

std::unique_ptr<TerminalRenderer> TerminalRenderer::open(const Console& model, std::FILE* out,
                                                         std::FILE* in, const char* type,
                                                         std::string& whyNot) {
    int fd = ::fileno(out);
    whyNot = whyTerminalUnusable(type, fd);
    if (!whyNot.empty()) return nullptr;

    use_tioctl(TRUE);
    SCREEN* curses = newterm(type, out, in);
    if (curses == nullptr) {
        whyNot = std::string("the terminal type '") + type + "' cannot be driven";
        return nullptr;
    }
    auto screen = std::make_unique<Screen>();
    screen->curses = curses;
    screen->fd = fd;
    typeahead(-1);  // never cut a refresh short because keys are waiting
    nonl();
    intrflush(stdscr, FALSE);
    scrollok(stdscr, FALSE);
    idlok(stdscr, TRUE);
    idcok(stdscr, TRUE);
    leaveok(stdscr, FALSE);
    if (has_colors() && start_color() == OK) {
        screen->colours = COLORS;
        screen->pairZero = std::pair{COLOR_WHITE, COLOR_BLACK};  // curses' own
    }
    screen->canBlink = (termattrs() & A_BLINK) != 0;
    const char* setShape = tigetstr("Ss");
    if (available(setShape)) {
        screen->setShape = setShape;
        screen->resetShape = capabilityText("Se");
    }
    for (int code = 0; code < 256; ++code)
        screen->glyphs[code] = shownGlyph(static_cast<std::uint8_t>(code));

    std::unique_ptr<TerminalRenderer> renderer(new TerminalRenderer(model, std::move(screen)));
    renderer->redrawAll();
    return renderer;
}

TerminalRenderer::TerminalRenderer(const Console& model, std::unique_ptr<Screen> screen)
    : model_(model), screen_(std::move(screen)) {}

TerminalRenderer::~TerminalRenderer() { close(); }

// What a signal handler writes to give the screen back: colours and attributes
// off, the whole screen as scroll region, the alternate screen left, the cursor
// visible with the terminal's own shape. The colours go off again after the
// alternate screen is left: leaving it restores a saved cursor with its
// colours, and a signal before the screen was first drawn finds none saved.
void TerminalRenderer::prepareExitSequence() {
    const std::string coloursOff = capabilityText("op") + capabilityText("sgr0");
    std::string bytes = coloursOff;
    const char* region = tigetstr("csr");
    if (available(region)) bytes += withoutPadding(tiparm(region, 0, terminalRows_ - 1));
    bytes += capabilityText("rmcup") + coloursOff + capabilityText("cnorm") + screen_->resetShape;
    terminal_guard::setExitSequence(screen_->fd, bytes);
}

void TerminalRenderer::rememberModes() {
    if (screen_) def_prog_mode();
}

void TerminalRenderer::present() {
    if (!screen_) return;
    if (beforePresent_ && !inHook_) {
        inHook_ = true;
        beforePresent_();
        inHook_ = false;
    }
    if (tooSmall_) return;
    draw();
}

void TerminalRenderer::draw() {
    if (screen_->givePairZeroTheColoursOf(model_.attribute())) {
        clearok(curscr, TRUE);
        shadowValid_ = false;
    }
    bool cellsChanged = drawChangedCells();
    sendCursorShape();
    bool cursorChanged = placeCursor();
    if (cellsChanged || cursorChanged) {  // otherwise the screen already shows it all
        wnoutrefresh(stdscr);
        doupdate();
    }
    // Shown only once it stands in its place with its shape.
    if (model_.cursorVisible() && cursorState_ != 1) {
        curs_set(1);
        cursorState_ = 1;
    }
}

// Written straight to the terminal: curses has sent everything it had.
void TerminalRenderer::sendNow(const std::string& bytes) {
    const char* at = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        ssize_t n = ::write(screen_->fd, at, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        at += n;
        left -= static_cast<std::size_t>(n);
    }
}

// Sent before the refresh that shows the cursor: never a cursor shown in the
// old shape. Curses holds nothing unsent between refreshes.
void TerminalRenderer::sendCursorShape() {
    if (screen_->setShape.empty() || !model_.cursorVisible()) return;
    int shape = model_.cursorShape() == CursorShape::halfBlock ? kBlockShape : kUnderlineShape;
    if (shape == cursorShape_) return;
    sendNow(withoutPadding(tiparm(screen_->setShape.c_str(), shape)));
    cursorShape_ = shape;
}

bool TerminalRenderer::drawChangedCells() {
    cchar_t run[kScreenColumns];
    bool changed = false;
    const int shownRows = std::min(terminalRows_, kScreenRows);
    for (int row = 1; row <= shownRows; ++row) {
        const Cell* cells = &model_.cell(row, 1);
        Cell* drawn = &shadow_[(row - 1) * kScreenColumns];
        if (shadowValid_ && std::equal(cells, cells + kScreenColumns, drawn)) continue;
        int column = 0;
        while (column < kScreenColumns) {
            if (shadowValid_ && cells[column] == drawn[column]) {
                ++column;
                continue;
            }
            int start = column;
            for (; column < kScreenColumns && !(shadowValid_ && cells[column] == drawn[column]); ++column) {
                auto [attrs, pair] = screen_->lookOf(cells[column].attribute);
                wchar_t text[2] = {screen_->glyphs[cells[column].code], L'\0'};
                setcchar(&run[column - start], text, attrs, pair, nullptr);
                drawn[column] = cells[column];
            }
            // Written in place: no wrap, no scroll, also in the bottom-right cell.
            mvwadd_wchnstr(stdscr, row - 1, start, run, column - start);
            // Curses' cursor after the run, where writing it leaves the
            // terminal's: a hidden cursor is not moved back to the run's start
            // after the refresh. Not after column 80, where terminals differ.
            if (column < kScreenColumns) wmove(stdscr, row - 1, column);
            changed = true;
        }
    }
    shadowValid_ = true;
    return changed;
}

bool TerminalRenderer::placeCursor() {
    bool changed = false;
    bool visible = model_.cursorVisible();
    if (visible) {
        int row = std::clamp(model_.cursorRow(), 1, std::min(terminalRows_, kScreenRows));
        int column = std::clamp(model_.cursorColumn(), 1, kScreenColumns);  // line-full stands on 80
        int place = row * 100 + column;
        // Drawing moves curses' cursor, so it is placed again after any change.
        if (place != cursorPlace_ || cursorState_ != 1) changed = true;
        wmove(stdscr, row - 1, column - 1);
        cursorPlace_ = place;
    } else if (cursorState_ != 0) {
        curs_set(0);  // hidden before the cells are drawn; shown after them (draw)
        cursorState_ = 0;
        changed = true;
    }
    return changed;
}

void TerminalRenderer::showNotice() {
    werase(stdscr);
    // The last cell of the last row is left alone: writing it could scroll.
    std::vector<std::string> lines = wrapWords(kNotice, std::max(terminalColumns_ - 1, 1));
    for (int row = 0; row < terminalRows_ && row < static_cast<int>(lines.size()); ++row)
        mvwaddnstr(stdscr, row, 0, lines[row].c_str(), static_cast<int>(lines[row].size()));
    curs_set(0);
    cursorState_ = 0;
    wnoutrefresh(stdscr);
    doupdate();
}

void TerminalRenderer::redrawAll() {
    if (!screen_) return;
    winsize size{};
    if (::ioctl(screen_->fd, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0)
        resize_term(size.ws_row, size.ws_col);
    // Kept here: curses' LINES follows whichever terminal description was set up last.
    terminalRows_ = LINES;
    terminalColumns_ = COLS;
    prepareExitSequence();
    clearok(curscr, TRUE);
    werase(stdscr);
    shadowValid_ = false;
    cursorPlace_ = -1;
    tooSmall_ = terminalRows_ < kSmallestRows || terminalColumns_ < kScreenColumns;
    if (tooSmall_)
        showNotice();
    else
        draw();
}

void TerminalRenderer::resume() {
    if (!screen_) return;
    reset_prog_mode();
    sendNow(capabilityText("smcup"));
    // The stop made the cursor visible behind curses' back.
    curs_set(1);
    cursorState_ = 1;
    cursorShape_ = -1;
    redrawAll();
}

void TerminalRenderer::bell() {
    if (screen_) beep();
}

void TerminalRenderer::displayEnding() {
    if (!screen_) return;
    std::string text;
    std::size_t kept = 0;  // the length up to the last row that is not blank
    for (int row = 1; row <= kTextAreaRows; ++row) {
        int end = kScreenColumns;
        while (end > 0 && model_.cell(row, end).code == ' ') --end;
        for (int column = 1; column <= end; ++column) {
            char bytes[MB_LEN_MAX];
            std::mbstate_t state{};
            std::size_t n = std::wcrtomb(bytes, screen_->glyphs[model_.cell(row, column).code], &state);
            text.append(bytes, n == static_cast<std::size_t>(-1) ? 0 : n);
        }
        text += "\r\n";
        if (end > 0) kept = text.size();
    }
    text.resize(kept);
    lastScreen_ = std::move(text);
}

void TerminalRenderer::close() {
    if (!screen_) return;
    endwin();
    sendNow(screen_->resetShape);
    delscreen(screen_->curses);
    screen_.reset();
}

}  // namespace pipeval
