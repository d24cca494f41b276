// The terminal layer end to end: the driver and the program in a pseudo-terminal,
// read back through a terminal emulator.
#include <csignal>
#include <cstdio>
#include <fstream>
#include <unistd.h>
#include <gtest/gtest.h>

#include "console/console.h"
#include "e2e/pty_terminal.h"
#include "support/program_under_test.h"
#include "e2e_driver/known_screen.h"
#include "platform/codepage.h"
#include "platform/terminal_text.h"

namespace pipeval::e2e {
namespace {

using pipeval::testing::kProgramUnderTest;

using Strings = std::vector<std::string>;

// The console model of the known screen, built in this process.
const Console& knownScreenModel() {
    static const Console model = [] {
        Console c;
        drawKnownScreen(c);
        return c;
    }();
    return model;
}

bool showsKnownScreen(const PtyTerminal& t) {
    return t.rowText(kBottomRow).find("Row 25 stays put") != std::string::npos &&
           t.cell(kBottomRow, kScreenColumns).codePoint() == U'#';
}

// Rows 1 to `rows` of the emulator's screen show the model's characters.
bool showsModelRows(const PtyTerminal& t, const Console& model, int rows) {
    for (int row = 1; row <= rows; ++row)
        for (int column = 1; column <= kScreenColumns; ++column)
            if (t.cell(row, column).codePoint() != glyphOf(model.cell(row, column).code)) return false;
    return true;
}

// Every character of the emulator's screen (its first `rows` rows) is the glyph of the model's code.
void expectCharacters(const PtyTerminal& t, const Console& model, int rows = kScreenRows) {
    for (int row = 1; row <= rows; ++row)
        for (int column = 1; column <= kScreenColumns; ++column)
            ASSERT_EQ(t.cell(row, column).codePoint(), glyphOf(model.cell(row, column).code))
                << "row " << row << " column " << column << "\n" << t.screenText();
}

// The colours of every cell, as a terminal with `colours` colours shows them
// (the foreground only where a character shows it).
void expectColours(const PtyTerminal& t, const Console& model, int colours, int rows = kScreenRows) {
    for (int row = 1; row <= rows; ++row) {
        for (int column = 1; column <= kScreenColumns; ++column) {
            const Cell& expected = model.cell(row, column);
            CellLook look = cellLookOf(expected.attribute, colours);
            TermCell shown = t.cell(row, column);
            SCOPED_TRACE("row " + std::to_string(row) + " column " + std::to_string(column));
            if (look.background < 0) {
                ASSERT_EQ(shown.background.kind, TermColour::Kind::defaultColour);
            } else if (look.background == 0 && shown.background.kind == TermColour::Kind::defaultColour) {
                // black may stand as the default background of an erased cell
            } else {
                ASSERT_EQ(shown.background.index, look.background);
            }
            if (expected.code == ' ') continue;
            if (look.foreground < 0) {
                ASSERT_EQ(shown.foreground.kind, TermColour::Kind::defaultColour);
            } else {
                ASSERT_EQ(shown.foreground.index, look.foreground);
            }
            ASSERT_EQ(shown.bold, look.bold);
        }
    }
}

// What every test checks at the end: the terminal is handed back as found.
void expectTerminalGivenBack(const PtyTerminal& t) {
    EXPECT_EQ(termiosDifferences(t.termiosBefore(), t.termiosNow()), Strings{});
    EXPECT_FALSE(t.altScreen());
    EXPECT_TRUE(t.cursor().visible);
}

TEST(TerminalScreen, ShowsTheModelCellForCell) {
    PtyTerminal t({PIPEVAL_DRIVER});
    ASSERT_TRUE(t.waitUntil([&] { return showsKnownScreen(t); })) << t.screenText();
    t.settle();
    const Console& model = knownScreenModel();
    EXPECT_TRUE(t.altScreen());
    EXPECT_FALSE(t.cursor().visible);
    expectCharacters(t, model);
    expectColours(t, model, 256);
    // The bottom-right cell was written without scrolling: row 1 is still row 1.
    EXPECT_EQ(t.rowText(1), model.rowText(1));
    EXPECT_TRUE(t.cell(8, 1).blink);
    EXPECT_FALSE(t.cell(8, 2).blink);

    t.type("x");
    ASSERT_TRUE(t.waitForExit());
    EXPECT_EQ(t.exitCode(), 0);
    expectTerminalGivenBack(t);
}

// With 8 colours the bright foregrounds are bold; without colours there are none.
// ansi has no wrap glitch: its bottom-right cell is written by inserting.
TEST(TerminalScreen, FewerColoursShowTheSameCharacters) {
    struct Case {
        const char* term;
        int colours;
    };
    for (Case c : {Case{"xterm", 8}, Case{"ansi", 8}, Case{"vt100", 0}}) {
        SCOPED_TRACE(c.term);
        PtyTerminal::Options options;
        options.term = c.term;
        PtyTerminal t({PIPEVAL_DRIVER}, options);
        ASSERT_TRUE(t.waitUntil([&] { return showsKnownScreen(t); })) << t.screenText();
        t.settle();
        expectCharacters(t, knownScreenModel());
        expectColours(t, knownScreenModel(), c.colours);
        t.type("x");
        ASSERT_TRUE(t.waitForExit());
        EXPECT_EQ(t.exitCode(), 0);
        EXPECT_EQ(termiosDifferences(t.termiosBefore(), t.termiosNow()), Strings{});
    }
}

TEST(TerminalScreen, CursorShowsOnlyWhenAskedWithTheShapeOfTheMode) {
    PtyTerminal t({PIPEVAL_DRIVER, "cursor"});
    // underline while typing over; the shape may arrive in a later read than the show
    ASSERT_TRUE(t.waitUntil([&] { return t.altScreen() && t.cursor().visible && t.cursor().shape == 2; }))
        << t.screenText() << " shape " << t.cursor().shape;
    EXPECT_EQ(t.cursor().row, 12);
    EXPECT_EQ(t.cursor().column, 40);
    t.type("x");
    // The line-full state shows the cursor on column 80.
    ASSERT_TRUE(t.waitForCursor(13, 80)) << t.cursor().row << "/" << t.cursor().column;
    EXPECT_TRUE(t.waitUntil([&] { return t.cursor().shape == 1; }));  // block while inserting
    t.type("x");
    ASSERT_TRUE(t.waitForExit());
    expectTerminalGivenBack(t);
    EXPECT_EQ(t.cursor().shape, 1);  // the shape reset to the terminal's own
}

TEST(TerminalScreen, UndrivableTerminalGetsANoticeAndPlainText) {
    struct Case {
        const char* term;
        const char* notice;
    };
    for (Case c : {Case{"dumb", "cannot place the cursor"}, Case{"no-such-terminal", "is unknown"},
                   Case{"", "TERM is not set"}}) {
        SCOPED_TRACE(c.term);
        PtyTerminal::Options options;
        options.term = c.term;
        options.captureStderr = true;
        PtyTerminal t({PIPEVAL_DRIVER}, options);
        ASSERT_TRUE(t.waitUntil([&] { return t.output().find("Printed line 26") != std::string::npos; }))
            << t.output();
        t.type("x");
        ASSERT_TRUE(t.waitForExit());
        EXPECT_EQ(t.exitCode(), 0);
        EXPECT_NE(t.errorOutput().find(c.notice), std::string::npos) << t.errorOutput();
        EXPECT_EQ(std::count(t.errorOutput().begin(), t.errorOutput().end(), '\n'), 1);
        EXPECT_EQ(t.output().find('\x1b'), std::string::npos) << t.output();
        EXPECT_NE(t.output().find("\fPrinted line 1 scrolls the text area\r\nPrinted line 2 "), std::string::npos)
            << t.output();
        EXPECT_EQ(termiosDifferences(t.termiosBefore(), t.termiosNow()), Strings{});
    }
}

// The notice names the size needed and the way out.
constexpr std::string_view kNoticeEnd = "enlarge it. Ctrl+C quits.";

TEST(TerminalScreen, SmallTerminalShowsANoticeUntilEnlarged) {
    PtyTerminal::Options options;
    options.rows = 20;
    options.columns = 70;
    PtyTerminal t({PIPEVAL_DRIVER}, options);
    ASSERT_TRUE(t.waitForScreenText("at least 80 columns and 24 rows")) << t.screenText();
    ASSERT_TRUE(t.waitForScreenText(kNoticeEnd)) << t.screenText();

    t.resize(25, 80);
    ASSERT_TRUE(t.waitUntil([&] { return showsKnownScreen(t); })) << t.screenText();
    t.settle();
    expectCharacters(t, knownScreenModel());
    expectColours(t, knownScreenModel(), 256);

    for (auto [rows, columns] : {std::pair{23, 80}, std::pair{25, 79}}) {
        t.resize(rows, columns);
        ASSERT_TRUE(t.waitForScreenText(kNoticeEnd)) << t.screenText();
    }
    t.resize(30, 100);  // larger than needed: the screen sits at the top left
    ASSERT_TRUE(t.waitUntil([&] { return showsKnownScreen(t); })) << t.screenText();
    t.settle();
    expectCharacters(t, knownScreenModel());

    t.type("x");
    ASSERT_TRUE(t.waitForExit());
    expectTerminalGivenBack(t);
}

// 80x24, the default size of many terminals: the text area, rows 1-24 of the
// model, with the bottom line left out until the terminal has a 25th row.
TEST(TerminalScreen, TwentyFourRowsShowTheTextArea) {
    PtyTerminal::Options options;
    options.rows = 24;
    PtyTerminal t({PIPEVAL_DRIVER}, options);
    const Console& model = knownScreenModel();
    ASSERT_TRUE(t.waitUntil([&] { return showsModelRows(t, model, kTextAreaRows); })) << t.screenText();
    t.settle();
    expectCharacters(t, model, kTextAreaRows);
    expectColours(t, model, 256, kTextAreaRows);
    EXPECT_EQ(t.screenText().find("enlarge it"), std::string::npos);

    t.resize(25, 80);
    ASSERT_TRUE(t.waitUntil([&] { return showsKnownScreen(t); })) << t.screenText();
    t.settle();
    expectCharacters(t, model);
    t.type("x");
    ASSERT_TRUE(t.waitForExit());
    expectTerminalGivenBack(t);
}

TEST(TerminalScreen, EndingSignalGivesTheTerminalBackAndEndsTheProcess) {
    for (int sig : {SIGTERM, SIGHUP, SIGQUIT, SIGINT}) {
        SCOPED_TRACE(sig);
        PtyTerminal t({PIPEVAL_DRIVER});
        ASSERT_TRUE(t.waitUntil([&] { return showsKnownScreen(t); })) << t.screenText();
        t.signal(sig);
        ASSERT_TRUE(t.waitForExit());
        EXPECT_EQ(t.exitSignal(), sig);
        expectTerminalGivenBack(t);
    }
}

TEST(TerminalScreen, ExitOrUncaughtExceptionGivesTheTerminalBack) {
    struct Case {
        const char* mode;
        std::optional<int> code;
        std::optional<int> signal;
    };
    for (Case c : {Case{"exit", 0, std::nullopt}, Case{"throw", std::nullopt, SIGABRT}}) {
        SCOPED_TRACE(c.mode);
        PtyTerminal t({PIPEVAL_DRIVER, c.mode});
        ASSERT_TRUE(t.waitUntil([&] { return showsKnownScreen(t); })) << t.screenText();
        t.type("x");
        ASSERT_TRUE(t.waitForExit());
        EXPECT_EQ(t.exitCode(), c.code);
        EXPECT_EQ(t.exitSignal(), c.signal);
        expectTerminalGivenBack(t);
    }
}

TEST(TerminalScreen, LostTerminalEndsTheProgram) {
    PtyTerminal t({PIPEVAL_DRIVER});
    ASSERT_TRUE(t.waitUntil([&] { return showsKnownScreen(t); })) << t.screenText();
    t.hangUp();
    ASSERT_TRUE(t.waitForExit());
    EXPECT_EQ(t.exitSignal(), SIGHUP);
}

TEST(TerminalScreen, ControlKeysArriveAsKeys) {
    PtyTerminal t({PIPEVAL_DRIVER, "keys", "5"});
    // The screen opens just before the keyboard: typed any earlier, Ctrl+Z would stop the driver.
    ASSERT_TRUE(t.waitUntil([&] {
        return t.rowText(1).find("Printed") == std::string::npos && t.altScreen() &&
               (t.termiosNow().c_lflag & (ICANON | ISIG)) == 0;
    }));
    t.type("\x03\x1a\x1c\x13\x0a");  // Ctrl+C, Ctrl+Z, Ctrl+\, Ctrl+S, Ctrl+J
    ASSERT_TRUE(t.waitForText(5, "key 10 ")) << t.screenText();
    EXPECT_EQ(t.rowText(1).substr(0, 6), "key 3 ");
    EXPECT_EQ(t.rowText(2).substr(0, 7), "key 26 ");
    EXPECT_EQ(t.rowText(3).substr(0, 7), "key 28 ");
    EXPECT_EQ(t.rowText(4).substr(0, 7), "key 19 ");
    EXPECT_TRUE(t.running());
    t.type("x");
    ASSERT_TRUE(t.waitForExit());
    EXPECT_EQ(t.exitCode(), 0);
    expectTerminalGivenBack(t);
}

// The program itself: whatever else it does, its first screen is the prompt in
// yellow on blue on an otherwise blue screen.
TEST(ProgramScreen, FirstPromptYellowOnBlue) {
    PtyTerminal t({kProgramUnderTest});
    const std::string prompt = "MAXIMUM ALLOWABLE PRESSURE (MAOP) #/SQ. IN.";
    ASSERT_TRUE(t.waitForText(1, prompt)) << t.screenText();
    t.settle();
    EXPECT_EQ(t.rowText(1).substr(0, prompt.size()), prompt);
    for (int row = 1; row <= kScreenRows; ++row) {
        for (int column = 1; column <= kScreenColumns; ++column) {
            TermCell c = t.cell(row, column);
            SCOPED_TRACE("row " + std::to_string(row) + " column " + std::to_string(column));
            ASSERT_EQ(c.background.index, terminalColourOf(1));
            if (c.codePoint() != U' ') {
                ASSERT_EQ(row, 1);
                ASSERT_EQ(c.foreground.index, terminalColourOf(14));
            }
        }
    }
    t.type("\x03");  // the break key
    ASSERT_TRUE(t.waitForText(2, "Hit any key to return to system")) << t.screenText();
    ASSERT_TRUE(t.waitForKeyWait());  // keys typed during the pause before the wait do not count
    t.type("x");
    ASSERT_TRUE(t.waitForExit());
    EXPECT_EQ(t.exitCode(), 0);
    expectTerminalGivenBack(t);
}

// Keys from a file, the screen on the terminal: no key wait, the terminal as found.
TEST(ProgramScreen, RedirectedInputWithTheScreenOnTheTerminal) {
    std::string path = std::string(PIPEVAL_TEST_BINARY_DIR) + "/redirected-input-" + std::to_string(::getpid()) + ".txt";
    std::ofstream(path) << "1440\r";
    PtyTerminal::Options options;
    options.stdinFile = path;
    PtyTerminal t({kProgramUnderTest}, options);
    ASSERT_TRUE(t.waitForExit()) << t.screenText();
    EXPECT_EQ(t.exitCode(), 0);
    EXPECT_NE(t.output().find("Input past end of file"), std::string::npos);
    expectTerminalGivenBack(t);
    std::remove(path.c_str());
}

}  // namespace
}  // namespace pipeval::e2e
