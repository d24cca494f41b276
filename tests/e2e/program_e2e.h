#pragma once

#include "support/worked_example.h"
// What the end-to-end tests of the program itself share: its texts, the
// worked example's screens, and checks on whole rows, colours and the cursor.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "e2e/pty_terminal.h"
#include "support/program_under_test.h"

namespace pipeval::e2e {

inline constexpr int kRows = 25;
inline constexpr int kColumns = 80;
inline constexpr std::uint8_t kYellowOnBlue = 0x1E;
inline constexpr int kTypingColumn = 63;  // after a 60-character prompt and "? "
inline constexpr int kMenuTypingColumn = 60;

inline constexpr std::string_view kPrompt1 = "MAXIMUM ALLOWABLE PRESSURE (MAOP) #/SQ. IN.                 ? ";
inline constexpr std::string_view kPrompt2 = "ENTER OUTSIDE DIAMETER OF PIPE (D) INCHES                   ? ";
inline constexpr std::string_view kPrompt3 = "ENTER PIPE WALL THICKNESS (t) INCH(ES)                      ? ";
inline constexpr std::string_view kPrompt4 = "ENTER SPEC.MIN YIELD STRENGTH OF STEEL PIPE (SMYS)  #/SQ.IN.? ";
inline constexpr std::string_view kPrompt5 = "ENTER DESIGN FACTOR (F) (.72, .60, .50, .40)                ? ";
inline constexpr std::string_view kPrompt6 = "ENTER MAXIMUM CORROSION DEPTH (d) INCH                      ? ";
inline constexpr std::string_view kPrompt7 = "MAXIMUM LOGITUDINAL LENGTH OF CORRODED AREA (L) INCHES      ? ";
using pipeval::testing::kMenuRow1;
using pipeval::testing::kProgramUnderTest;
using pipeval::testing::kMenuRow2;
inline constexpr std::string_view kHitAnyKey = "Hit any key to return to system";

// The seven data prompts in the order they are asked.
const std::vector<std::string_view>& dataPrompts();

// A screen as expected: rows 1-25 (index 0 is row 1) and the cursor.
struct Screen {
    std::vector<std::string> rows;
    int cursorRow = 1;
    int cursorColumn = 1;
    int cursorShape = 2;  // libvterm's: 1 block (insert mode), 2 underline
};

// `text` padded with spaces to the 80 columns of a row.
std::string padded(std::string_view text);
// 25 rows: the given ones from row 1, then empty rows.
std::vector<std::string> screenRows(std::vector<std::string> top);

// The worked example: MAOP 1000, D 24, t 0.375, SMYS 52000, F 0.72, d 0.1, L 6.
std::vector<std::string> workedLines();
// The seven prompt rows as typed, one value a row.
std::vector<std::string> workedPromptRows();
// Its result screen from row 1 through the menu prompt, each row as written
// (no padding).
std::vector<std::string> workedResultRows();
// Its result screen, waiting at the menu prompt.
Screen workedResultScreen();
// The fresh screen of a new pipe, waiting at prompt 1.
Screen firstScreen();
// The recap of the worked pipe, waiting at prompt 6.
Screen workedRecapScreen();

// Waits until the terminal shows `expected` row for row with the cursor shown
// at its place; false (after the time-out) otherwise.
bool waitForScreen(PtyTerminal& t, const Screen& expected, Timeout timeout = kDefaultTimeout);
// Every row compared whole, and the cursor.
void expectScreen(const PtyTerminal& t, const Screen& expected);
// Every cell of the screen in the colours of `attribute`, foreground and background.
void expectColours(const PtyTerminal& t, std::uint8_t attribute);

// Types each line followed by Enter.
void typeLines(PtyTerminal& t, const std::vector<std::string>& lines);

// Ends the closing key wait: once "Hit any key to return to system" shows, keys
// are typed until the program ends (those typed during its pause do not count).
bool endKeyWait(PtyTerminal& t);
// The terminal as the program found it: modes field by field, the main screen
// (empty when it started), the cursor shown, the colours and attributes off.
void expectTerminalAsFound(const PtyTerminal& t);
// The last screen the terminal showed that was not blank, before it was
// erased or the alternate screen left; blank rows when there was none.
std::vector<std::string> lastScreenShown(const PtyTerminal& t);
// The same as expectTerminalAsFound, but for the rows of the text area (rows 1-24) of `lastScreen` up
// to its last row that is not blank, which a run with its answers from
// elsewhere leaves on the main screen, the cursor at the start of the row
// after them.
void expectTerminalAsFoundWithRowsLeft(const PtyTerminal& t, const std::vector<std::string>& lastScreen);

// A scratch file under the test build directory, removed with the object.
class ScratchFile {
public:
    explicit ScratchFile(std::string_view name, std::string_view contents = {});
    ~ScratchFile();
    ScratchFile(const ScratchFile&) = delete;
    ScratchFile& operator=(const ScratchFile&) = delete;
    const std::string& path() const { return path_; }
    std::string contents() const;

private:
    std::string path_;
};

}  // namespace pipeval::e2e
