/*
 * Keeps the screen as one grid of cells and turns print items, display changes and line-editor
 * calls into changes of it. Printed text goes through the template if one is set, otherwise
 * through the fit rule, and ends in putChar or putText, which write at the cursor in the current
 * attribute. Wraps and line ends meet in lineEnd, the one place here that scrolls. A full row
 * leaves the cursor one column past its end, and the wrap waits for the next character. Refusals
 * come before any state changes. The observer hears of output after the cells hold it, and present
 * marks a finished operation.
 */
#include "console/console.h"

#include <algorithm>
#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#elif defined(__ARM_NEON)
#include <arm_neon.h>
#endif

#include <bit>

#include "console/byte_scan.h"
#include "numeric/number_text.h"

namespace pipeval {

namespace {

constexpr int kLastPage80 = 3;  // four text pages at 80 columns, eight at 40
constexpr int kLastPage40 = 7;

// Foregrounds 16-31 are colours 0-15 with the blink bit, and backgrounds 8-15 fold onto 0-7.
// Foreground 30 on background 9 gives 0x80 | 0x10 | 0x0E = 0x9E.
std::uint8_t attributeFor(int foreground, int background) {
    int blink = foreground >= 16 ? 0x80 : 0;
    return static_cast<std::uint8_t>(blink | ((background % 8) << 4) | (foreground % 16));
}

}  // namespace

Console::Console() { cells_.fill(Cell{' ', 0x07}); }

void Console::reset() {
    // The assignment below replaces every member, so the observer and the handler are saved across
    // it.
    ConsoleObserver* observer = observer_;
    FaultHandler handler = faultHandler_;
    *this = Console();
    observer_ = observer;
    faultHandler_ = handler;
}

void Console::fault(int errorNumber, ErrorLocation where) const {
    // The handler's type cannot promise that it won't return, so the abort behind it keeps
    // [[noreturn]] true. Callers rely on that and go on without a return of their own.
    faultHandler_(errorNumber, where);
    faultWithNoHandler(errorNumber, where);  // a handler that returned
}

// ---- display set-up -------------------------------------------------------

void Console::setScreenMode(std::optional<int> mode, std::optional<int> colourSwitch,
                            std::optional<int> activePage, std::optional<int> visiblePage) {
    if (!mode && !colourSwitch && !activePage && !visiblePage) fault(kIllegalFunctionCall, fault_site::kScreenModeNothing);
    if (mode && *mode != 0) fault(kIllegalFunctionCall, fault_site::kScreenModeMode);
    // The page limit follows the current width: page 5 is accepted at 40 columns and refused at
    // 80.
    int lastPage = columns_ == 40 ? kLastPage40 : kLastPage80;
    auto badPage = [&](std::optional<int> p) { return p && (*p < 0 || *p > lastPage); };
    if (badPage(activePage) || badPage(visiblePage)) fault(kIllegalFunctionCall, fault_site::kScreenModePage);

    // Any non-zero switch counts as 1. A mode given without a switch sets the switch to 1 instead
    // of keeping it.
    int newSwitch = colourSwitch ? (*colourSwitch != 0 ? 1 : 0) : (mode ? 1 : colourSwitch_);
    int newMode = mode.value_or(screenMode_);
    int newActive = activePage.value_or(activePage_);
    // The visible page follows the active one unless it is given itself: an active page of 2 alone
    // makes both 2.
    int newVisible = visiblePage ? *visiblePage : (activePage ? *activePage : visiblePage_);
    // Repeating the current set-up does nothing, so the colours survive it; any real change below
    // resets them.
    if (newMode == screenMode_ && newSwitch == colourSwitch_ && newActive == activePage_ &&
        newVisible == visiblePage_)
        return;

    // Worked out before the members are overwritten. A change of page alone keeps the cells and
    // the cursor, as all pages share the one grid.
    bool displayChanges = newMode != screenMode_ || newSwitch != colourSwitch_;
    screenMode_ = newMode;
    colourSwitch_ = newSwitch;
    activePage_ = newActive;
    visiblePage_ = newVisible;
    foreground_ = 7;
    background_ = 0;
    attribute_ = 0x07;
    if (displayChanges) reestablishDisplay();
    present();
}

void Console::setWidth(std::optional<int> columns, std::optional<int> rows) {
    if (!columns && !rows) fault(kIllegalFunctionCall, fault_site::kWidthNothing);
    if (columns && *columns != 40 && *columns != 80) fault(kIllegalFunctionCall, fault_site::kWidthColumns);
    // This display offers 25 rows only.
    if (rows && *rows != 25) fault(kIllegalFunctionCall, fault_site::kWidthRows);
    int newColumns = columns.value_or(columns_);
    if (newColumns == columns_) return;
    // Only the wrapping width changes. The grid keeps its 80 cells a row, so at 40 columns the
    // text uses the left half.
    columns_ = newColumns;
    // Back to page 0, since a page above 3 would be out of range after a change from 40 to 80
    // columns.
    activePage_ = 0;
    visiblePage_ = 0;
    foreground_ = 7;
    background_ = 0;
    attribute_ = 0x07;
    reestablishDisplay();
    present();
}

void Console::setColours(std::optional<int> foreground, std::optional<int> background,
                         std::optional<int> border) {
    if (!foreground && !background && !border) fault(kIllegalFunctionCall, fault_site::kColoursNothing);
    auto outside = [](std::optional<int> v, int top) { return v && (*v < 0 || *v > top); };
    if (outside(foreground, 31) || outside(background, 15) || outside(border, 15))
        fault(kIllegalFunctionCall, fault_site::kColoursValue);
    foreground_ = foreground.value_or(foreground_);
    background_ = background.value_or(background_);
    border_ = border.value_or(border_);
    // Cells already written keep their attribute; the new one applies from the next write on.
    attribute_ = attributeFor(foreground_, background_);
}

void Console::reestablishDisplay() {
    // Uses the plain attribute 0x07, not attribute_. The observer is not told here; the callers
    // call present.
    cells_.fill(Cell{' ', 0x07});
    cursorRow_ = 1;
    cursorColumn_ = 1;
    cursorVisible_ = false;
}

void Console::clearScreen() {
    // Row 1 is blanked in the current attribute and serves as the pattern for rows 2-24. Row 25 is
    // drawn separately, so the function-key line outlives a clear.
    blankRow(1);
    for (int row = 2; row <= kTextAreaRows; ++row)
        std::copy_n(&cells_[index(1, 1)], kScreenColumns, &cells_[index(row, 1)]);
    drawBottomRow();
    cursorRow_ = 1;
    cursorColumn_ = 1;
    if (observer_) observer_->screenCleared();
    present();
}

void Console::blankRow(int row) {
    Cell* first = &cells_[index(row, 1)];
    for (int i = 0; i < kScreenColumns; ++i) first[i] = Cell{' ', attribute_};
}

// The function-key line: ten fields of 8 columns, each starting with its number.
void Console::drawBottomRow() {
    blankRow(kBottomRow);
    if (!functionKeyLine_) return;
    for (int n = 1; n <= 10; ++n) {
        int column = 8 * (n - 1) + 1;
        // Only field 10 has two digits: '1' goes into column 73 and '0' into column 74.
        if (n >= 10) cells_[index(kBottomRow, column++)].code = static_cast<std::uint8_t>('0' + n / 10);
        cells_[index(kBottomRow, column)].code = static_cast<std::uint8_t>('0' + n % 10);
    }
}

// ---- print statement ------------------------------------------------------

// The fit rule: a piece that does not fit on the rest of the row starts the
// next row, unless it already starts a row; a longer piece then wraps.
void Console::printPiece(std::string_view piece) {
    if (piece.empty()) return;
    int used = cursorColumn_ - 1;
    // With 80 columns and the cursor in column 71, ten characters still fit and leave the cursor
    // at 81; eleven start the next row.
    if (static_cast<int>(piece.size()) > columns_ - used && used > 0) lineEnd();
    putText(piece);
}

void Console::endItem(ItemEnd end) {
    if (end == ItemEnd::withLineEnd) {
        lineEnd();
        // A template stays set over items without a line end, so that later items of the statement
        // go on through it.
        template_.reset();
    }
    present();
}

void Console::printText(std::string_view text, ItemEnd end) {
    if (template_)
        template_->printText(text, *this);
    else
        printPiece(text);
    endItem(end);
}

void Console::printNumber(double value, ItemEnd end) {
    if (!std::isfinite(value)) fault(kOverflow, fault_site::kNumberNotFinite);
    if (template_) {
        template_->printNumber(value, *this);
    } else {
        NumberString piece = numberText(value);
        // The space belongs to the piece, so the fit rule counts it. The piece is a copy, and the
        // remembered text stays without the space.
        piece.push(' ');
        printPiece(piece.view());
    }
    endItem(end);
}

NumberString Console::numberText(double value) {
    std::uint64_t bits = std::bit_cast<std::uint64_t>(value);
    // The low six bits choose one of 64 slots. Simple values have zeros there, so higher bits are
    // folded in: 1.0 lands in slot 32, 2.0 in slot 0 and 3.0 in slot 16. Values that share a slot
    // replace each other.
    RecentText& slot = recentTexts_[(bits ^ (bits >> 29) ^ (bits >> 47)) % recentTexts_.size()];
    // The whole bit pattern is compared, so 0.0 and -0.0 stay apart. Without the used flag, an
    // unfilled slot would match 0.0, whose bits are all zero.
    if (!slot.used || slot.bits != bits) {
        slot.text = freeFormatText(value);
        slot.bits = bits;
        slot.used = true;
    }
    return slot.text;
}

void Console::printTab(std::int16_t column) {
    // Columns beyond the width wrap round: 85 on an 80-column row becomes column 5. Zero and
    // negative columns mean column 1.
    int target = std::max(column - 1, 0) % columns_;
    int current = cursorColumn_ - 1;
    // A column already passed is taken on the next row. After a full row current equals the width,
    // so every target starts a new row.
    if (target < current) {
        lineEnd();
        current = 0;
    }
    for (; current < target; ++current) putChar(' ');
    present();
}

void Console::setTemplate(std::string_view templateText) { template_.emplace(templateText); }

void Console::endPrint() {
    template_.reset();
    present();
}

// ---- character output -----------------------------------------------------

void Console::putChar(std::uint8_t code) {
    if (code == '\n' || code == '\r') {
        lineEnd();
        return;
    }
    // Wrapping this late means that a line end right after a full row moves down one row, not two.
    if (cursorColumn_ > columns_) lineEnd();
    cells_[index(cursorRow_, cursorColumn_)] = Cell{code, attribute_};
    ++cursorColumn_;
    if (observer_) observer_->characterPut(code);
}

namespace {

static_assert(sizeof(Cell) == 2, "a cell is a code byte followed by an attribute byte");

// Cells for a run of characters in one attribute: the code and attribute bytes
// interleaved sixteen at a time.
void writeRun(Cell* cell, std::string_view text, std::uint8_t attribute) {
    std::size_t i = 0;
#if defined(__SSE2__)
    const __m128i attributes = _mm_set1_epi8(static_cast<char>(attribute));
    // Sixteen characters fill sixteen two-byte cells, hence two 16-byte stores eight cells apart.
    // The caller makes sure that the run fits on the row.
    for (; i + 16 <= text.size(); i += 16) {
        __m128i codes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(cell + i), _mm_unpacklo_epi8(codes, attributes));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(cell + i + 8), _mm_unpackhi_epi8(codes, attributes));
    }
#elif defined(__ARM_NEON)
    const uint8x16_t attributes = vdupq_n_u8(attribute);
    for (; i + 16 <= text.size(); i += 16) {
        const uint8x16x2_t pairs = {{vld1q_u8(reinterpret_cast<const std::uint8_t*>(text.data() + i)), attributes}};
        vst2q_u8(reinterpret_cast<std::uint8_t*>(cell + i), pairs);  // stores the two interleaved
    }
#endif
    for (; i < text.size(); ++i) cell[i] = Cell{static_cast<std::uint8_t>(text[i]), attribute};
}

}  // namespace

// Writes the text a row at a time: what fits on the rest of the row goes in
// one piece, the same as putting it character by character.
void Console::putText(std::string_view text) {
    // One byte outside 32-126 sends the whole text through putChar, which acts on line ends;
    // textPut is promised printable characters only.
    if (!isPlainAscii(text)) {
        for (char c : text) putChar(static_cast<std::uint8_t>(c));
        return;
    }
    while (!text.empty()) {
        if (cursorColumn_ > columns_) lineEnd();
        // At least 1 after the wrap above, so each pass makes progress. From column 78 of 80, five
        // characters go out as three, a line end, then two.
        std::size_t room = static_cast<std::size_t>(columns_ - cursorColumn_ + 1);
        std::size_t run = std::min(room, text.size());
        writeRun(&cells_[index(cursorRow_, cursorColumn_)], text.substr(0, run), attribute_);
        cursorColumn_ += static_cast<int>(run);
        if (observer_) observer_->textPut(text.substr(0, run));
        text.remove_prefix(run);
    }
}

void Console::lineEnd() {
    cursorColumn_ = 1;
    // Also catches a cursor that setCursor put on row 25: it returns to row 24 and the
    // function-key line is not written over.
    if (cursorRow_ >= kTextAreaRows) {
        cursorRow_ = kTextAreaRows;
        scrollTextArea();
    } else {
        ++cursorRow_;
    }
    if (observer_) observer_->lineEnded();
}

void Console::scrollTextArea() {
    // The end of the source is the first cell of row 25, which is not copied. The ranges overlap,
    // but copying forwards to a lower place reads each cell before it is overwritten.
    std::copy(&cells_[index(2, 1)], &cells_[index(kTextAreaRows + 1, 1)], &cells_[index(1, 1)]);
    blankRow(kTextAreaRows);
}

// ---- line editor support --------------------------------------------------

void Console::writeCell(int row, int column, std::uint8_t code) {
    // Row and column are not checked, so the caller must keep them on the screen. The observer
    // hears nothing until present.
    cells_[index(row, column)] = Cell{code, attribute_};
}

void Console::setCursor(int row, int column) {
    cursorRow_ = row;
    cursorColumn_ = column;
}

void Console::setCursorVisible(bool visible) { cursorVisible_ = visible; }
void Console::setCursorShape(CursorShape shape) { cursorShape_ = shape; }

void Console::setFunctionKeyLine(bool on) {
    functionKeyLine_ = on;
    drawBottomRow();
}

void Console::beep() {
    if (observer_) observer_->bell();
}

void Console::present() {
    if (observer_) observer_->present();
}

void Console::recordTypedLine(std::string_view text, int startColumn) {
    if (observer_) observer_->lineTyped(text, startColumn);
}

// ---- start and end of the run ---------------------------------------------

void Console::adoptDisplay(int cursorRow, int cursorColumn) {
    // A cursor found on the bottom line counts as being on the last text row.
    cursorRow_ = std::clamp(cursorRow, 1, kTextAreaRows);
    cursorColumn_ = std::clamp(cursorColumn, 1, kScreenColumns);
}

// The display as found at start: colour text mode with colour burst, 80x25, page 0.
void Console::restoreDisplay() {
    if (observer_) observer_->displayEnding();
    foreground_ = 7;
    background_ = 0;
    attribute_ = 0x07;
    // Compared before the members are reset. If nothing differs, the text area keeps the last
    // screen and only row 25 is redrawn.
    bool differs = screenMode_ != 0 || colourSwitch_ != 1 || columns_ != kScreenColumns ||
                   rows_ != kScreenRows;
    screenMode_ = 0;
    colourSwitch_ = 1;
    columns_ = kScreenColumns;
    rows_ = kScreenRows;
    activePage_ = 0;
    visiblePage_ = 0;
    if (differs) reestablishDisplay();
    functionKeyLine_ = false;
    drawBottomRow();
    cursorShape_ = CursorShape::underline;
    // Must follow reestablishDisplay, which hides the cursor.
    cursorVisible_ = true;
    present();
}

std::string Console::rowText(int row) const {
    std::string text(kScreenColumns, ' ');
    for (int column = 1; column <= kScreenColumns; ++column)
        text[column - 1] = static_cast<char>(cell(row, column).code);
    return text;
}

}  // namespace pipeval
