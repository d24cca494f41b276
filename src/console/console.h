#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "console/fault.h"
#include "console/template.h"
#include "numeric/short_text.h"

namespace pipeval {

inline constexpr int kScreenRows = 25;
inline constexpr int kScreenColumns = 80;
inline constexpr int kTextAreaRows = 24;   // rows 1-24 print, wrap and scroll
inline constexpr int kBottomRow = 25;      // the function-key line
inline constexpr int kLineFullColumn = 81;  // the last character went into column 80

struct Cell {
    std::uint8_t code = ' ';
    std::uint8_t attribute = 0x07;
    bool operator==(const Cell&) const = default;
};

enum class ItemEnd { noLineEnd, withLineEnd };
enum class CursorShape { underline, halfBlock };

// Told about everything the console does, so that a terminal can show the cell
// model and a transcript can record it. All calls have empty defaults.
class ConsoleObserver {
public:
    virtual ~ConsoleObserver() = default;
    virtual void characterPut(std::uint8_t /*code*/) {}  // through putChar
    // A run of printable ASCII characters (32-126) put on one row.
    virtual void textPut(std::string_view text) {
        for (char c : text) characterPut(static_cast<std::uint8_t>(c));
    }
    virtual void lineEnded() {}                          // a line end, also the wrap of a full row
    virtual void screenCleared() {}
    // An input line as it stood when it ended, and the column its first character is in.
    virtual void lineTyped(std::string_view /*text*/, int /*startColumn*/) {}
    virtual void present() {}                             // an operation is complete: show the cells now
    virtual void bell() {}
    // The program ends and the display is about to be given back as found:
    // the cells still show the last screen.
    virtual void displayEnding() {}
};

// The 80x25 text screen as a cell model: the single truth about the screen.
class Console {
public:
    Console();

    // Display set-up. An absent argument keeps the current value. Refusals end
    // the program with "Illegal function call".
    void setScreenMode(std::optional<int> mode, std::optional<int> colourSwitch,
                       std::optional<int> activePage, std::optional<int> visiblePage);
    void setWidth(std::optional<int> columns, std::optional<int> rows);
    void setColours(std::optional<int> foreground, std::optional<int> background,
                    std::optional<int> border);
    void clearScreen();

    // Print statement items.
    void printText(std::string_view text, ItemEnd end);
    void printNumber(double value, ItemEnd end);
    void printTab(std::int16_t column);
    void setTemplate(std::string_view templateText);
    void endPrint();

    // Character output.
    void putChar(std::uint8_t code);
    void putText(std::string_view text);  // the same as putChar for each character
    void lineEnd();

    // What the line editor needs beyond character output.
    void writeCell(int row, int column, std::uint8_t code);  // current attribute; cursor unchanged
    void scrollTextArea();                                   // rows 2-24 up, row 24 blank
    void setCursor(int row, int column);
    void setCursorVisible(bool visible);
    void setCursorShape(CursorShape shape);
    void setFunctionKeyLine(bool on);  // switches the flag and redraws row 25
    void beep();
    void present();
    void recordTypedLine(std::string_view text, int startColumn);

    // Start and end of the run: adopt the display found, give it back.
    void adoptDisplay(int cursorRow, int cursorColumn);
    void restoreDisplay();

    void attach(ConsoleObserver* observer) { observer_ = observer; }
    // Who reports the console's refusals (the run-time frame of the session);
    // until one is set, a refusal says so on standard error and aborts.
    void setFaultHandler(FaultHandler handler) { faultHandler_ = handler; }
    // A refusal: a display set-up the console does not offer, a template it
    // cannot print through, a value that is no number. Does not return.
    [[noreturn]] void fault(int errorNumber, ErrorLocation where) const;
    void reset();  // back to the state at program start, observer and fault handler kept (tests)

    // Reading the model.
    const Cell& cell(int row, int column) const { return cells_[index(row, column)]; }
    std::string rowText(int row) const;  // the 80 characters of a row
    int cursorRow() const { return cursorRow_; }
    int cursorColumn() const { return cursorColumn_; }
    bool cursorVisible() const { return cursorVisible_; }
    CursorShape cursorShape() const { return cursorShape_; }
    std::uint8_t attribute() const { return attribute_; }
    int foreground() const { return foreground_; }
    int background() const { return background_; }
    int border() const { return border_; }
    int screenMode() const { return screenMode_; }
    int colourSwitch() const { return colourSwitch_; }
    int activePage() const { return activePage_; }
    int visiblePage() const { return visiblePage_; }
    int columns() const { return columns_; }
    int rows() const { return rows_; }
    bool functionKeyLine() const { return functionKeyLine_; }
    bool templateSet() const { return template_.has_value(); }

private:
    static int index(int row, int column) { return (row - 1) * kScreenColumns + (column - 1); }
    void printPiece(std::string_view piece);
    void endItem(ItemEnd end);
    void drawBottomRow();
    void reestablishDisplay();
    void blankRow(int row);
    NumberString numberText(double value);

    std::array<Cell, kScreenRows * kScreenColumns> cells_;
    int cursorRow_ = 1;
    int cursorColumn_ = 1;
    int foreground_ = 7;
    int background_ = 0;
    int border_ = 0;
    std::uint8_t attribute_ = 0x07;
    // The display as found: a colour text mode with colour burst, page 0, 80x25.
    int screenMode_ = 0;
    int colourSwitch_ = 1;
    int activePage_ = 0;
    int visiblePage_ = 0;
    int columns_ = kScreenColumns;
    int rows_ = kScreenRows;
    bool functionKeyLine_ = false;
    bool cursorVisible_ = false;
    CursorShape cursorShape_ = CursorShape::underline;
    std::optional<TemplateWalk> template_;
    ConsoleObserver* observer_ = nullptr;
    FaultHandler faultHandler_ = faultWithNoHandler;

    // The texts of recently printed values: a pipe's values come back on every
    // screen of its turns, and the exact conversion is the costly part.
    struct RecentText {
        std::uint64_t bits = 0;
        bool used = false;
        NumberString text;
    };
    std::array<RecentText, 64> recentTexts_{};
};

}  // namespace pipeval
