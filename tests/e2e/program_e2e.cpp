/*
 * Builds the screens the end-to-end tests expect and compares them with what a PtyTerminal shows.
 * Expected rows pass through screenRows(), which makes a full screen of them, because the checks
 * compare whole rows for equality. waitForScreen() polls until a screen appears and gives only a
 * yes or no, while expectScreen() looks once and reports each difference. typeLines() and
 * endKeyWait() drive the program, and the remaining checks look at what it leaves on the terminal.
 */
#include "e2e/program_e2e.h"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/terminal_text.h"

namespace pipeval::e2e {

// Built on the first call and kept, so the returned reference stays valid; the views point at
// constants.
const std::vector<std::string_view>& dataPrompts() {
    static const std::vector<std::string_view> prompts = {kPrompt1, kPrompt2, kPrompt3, kPrompt4,
                                                          kPrompt5, kPrompt6, kPrompt7};
    return prompts;
}

// Longer text comes back uncut and so cannot equal a terminal row. A 62-character prompt gets 18
// spaces.
std::string padded(std::string_view text) {
    std::string row(text);
    if (row.size() < static_cast<std::size_t>(kColumns)) row.resize(kColumns, ' ');
    return row;
}

std::vector<std::string> screenRows(std::vector<std::string> top) {
    // Adds empty rows up to 25, and drops those beyond.
    top.resize(kRows);
    for (auto& row : top) row = padded(row);
    return top;
}

std::vector<std::string> workedLines() { return {"1000", "24", ".375", "52000", ".72", ".1", "6"}; }

std::vector<std::string> workedPromptRows() {
    std::vector<std::string> rows;
    std::vector<std::string> lines = workedLines();
    // Pairs by index, so there must be no more values than prompts: row 1 is kPrompt1 followed by
    // "1000".
    for (std::size_t i = 0; i < lines.size(); ++i) rows.push_back(std::string(dataPrompts()[i]) + lines[i]);
    return rows;
}

std::vector<std::string> workedResultRows() { return pipeval::testing::workedExampleResultRows(); }

Screen workedResultScreen() { return {screenRows(workedResultRows()), 20, kMenuTypingColumn}; }

Screen firstScreen() { return {screenRows({std::string(kPrompt1)}), 1, kTypingColumn}; }

Screen workedRecapScreen() {
    return {screenRows({
                "MAXIMUM ALLOWABLE OPERATING PRESSURE (MAOP) =  1000 #/sq.in.",
                "OUTSIDE DIAMETER OF PIPE (D) =                         24 Inches",
                "PIPE WALL THICKNESS (t) =                               .375 Inch",
                "SPECIFIED MIN.YIELD STRENGTH OF PIPE (SMYS)  =           52000 #/sq.in.",
                "DESIGN FACTOR (F) =                                       .72 ",
                std::string(kPrompt6),
            }),
            6, kTypingColumn};
}

namespace {

// `expected.rows` must hold at least 25 entries, as screenRows() gives.
bool shows(const PtyTerminal& t, const Screen& expected) {
    for (int row = 1; row <= kRows; ++row)
        if (t.rowText(row) != expected.rows[row - 1]) return false;
    TermCursor c = t.cursor();
    return c.visible && c.row == expected.cursorRow && c.column == expected.cursorColumn &&
           c.shape == expected.cursorShape;
}

}  // namespace

bool waitForScreen(PtyTerminal& t, const Screen& expected, Timeout timeout) {
    return t.waitUntil([&] { return shows(t, expected); }, timeout);
}

// Does not wait, so let the screen arrive first. EXPECT rather than ASSERT lets one run list every
// differing row.
void expectScreen(const PtyTerminal& t, const Screen& expected) {
    for (int row = 1; row <= kRows; ++row)
        EXPECT_EQ(t.rowText(row), expected.rows[row - 1]) << "row " << row;
    EXPECT_TRUE(t.cursor().visible);
    EXPECT_EQ(t.cursor().row, expected.cursorRow);
    EXPECT_EQ(t.cursor().column, expected.cursorColumn);
    EXPECT_EQ(t.cursor().shape, expected.cursorShape);
}

void expectColours(const PtyTerminal& t, std::uint8_t attribute) {
    CellLook look = cellLookOf(attribute, 256);
    for (int row = 1; row <= kRows; ++row) {
        for (int column = 1; column <= kColumns; ++column) {
            TermCell c = t.cell(row, column);
            SCOPED_TRACE("row " + std::to_string(row) + " column " + std::to_string(column));
            // ASSERT ends the function at the first wrong cell; otherwise one wrong colour could
            // report 2000 failures.
            ASSERT_EQ(c.foreground.kind, TermColour::Kind::indexed);
            ASSERT_EQ(c.foreground.index, look.foreground);
            ASSERT_EQ(c.background.kind, TermColour::Kind::indexed);
            ASSERT_EQ(c.background.index, look.background);
            ASSERT_FALSE(c.bold || c.blink || c.reverse || c.underline);
        }
    }
}

void typeLines(PtyTerminal& t, const std::vector<std::string>& lines) {
    for (const auto& line : lines) t.type(line + "\r");
}

bool endKeyWait(PtyTerminal& t) {
    // Both waits are needed: the text can show before the program is ready for a key, and a key
    // typed too early would not count.
    if (!t.waitForScreenText(kHitAnyKey) || !t.waitForKeyWait()) return false;
    t.type("x");
    return t.waitForExit();
}

std::vector<std::string> lastScreenShown(const PtyTerminal& t) {
    const std::vector<std::string> blank = screenRows({});
    const auto& screens = t.screensBeforeErasing();
    // Newest first, passing over screens that were already blank when erased.
    for (auto it = screens.rbegin(); it != screens.rend(); ++it)
        if (*it != blank) return *it;
    return blank;
}

void expectTerminalAsFound(const PtyTerminal& t) { expectTerminalAsFoundWithRowsLeft(t, {}); }

void expectTerminalAsFoundWithRowsLeft(const PtyTerminal& t, const std::vector<std::string>& lastScreen) {
    EXPECT_EQ(termiosDifferences(t.termiosBefore(), t.termiosNow()), std::vector<std::string>{});
    EXPECT_FALSE(t.altScreen());
    EXPECT_TRUE(t.cursor().visible);
    EXPECT_TRUE(t.penIsDefault());
    // With text down to row 20 of 25, `left` ends as 20 and the cursor must be at row 21, column
    // 1. With no rows given it is 0 and the cursor's place is not checked.
    std::size_t left = std::min<std::size_t>(lastScreen.size(), kRows - 1);  // the text area's rows
    while (left > 0 && lastScreen[left - 1].find_first_not_of(' ') == std::string::npos) --left;
    for (int row = 1; row <= t.rows(); ++row) {
        std::size_t i = static_cast<std::size_t>(row - 1);
        std::string expected = i < left ? lastScreen[i] : "";
        expected.resize(static_cast<std::size_t>(t.columns()), ' ');
        EXPECT_EQ(t.rowText(row), expected) << "row " << row;
    }
    if (left > 0) {  // the shell's prompt comes on the row after them
        EXPECT_EQ(t.cursor().row, static_cast<int>(left) + 1);
        EXPECT_EQ(t.cursor().column, 1);
    }
}

// The process id keeps test processes running side by side apart; two objects of one name in the
// same process share a path.
ScratchFile::ScratchFile(std::string_view name, std::string_view contents)
    : path_(std::string(PIPEVAL_TEST_BINARY_DIR) + "/" + std::string(name) + "-" + std::to_string(::getpid())) {
    // The temporary stream closes at the end of this statement, so the file is complete before a
    // program opens it.
    std::ofstream(path_, std::ios::binary) << contents;
}

ScratchFile::~ScratchFile() { std::remove(path_.c_str()); }

// Reads the file anew on each call, so it shows what the program has written since.
std::string ScratchFile::contents() const {
    std::ifstream in(path_, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

}  // namespace pipeval::e2e
