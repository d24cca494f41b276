/*
 * Runs the numeric input statement on scripted keys and checks the stored field, the rows of the
 * screen, the cursor and the recorded events. A test queues its keys first, because one
 * inputNumber call goes on reading: a refused line brings the prompt again within the same call,
 * until a line is accepted, a break comes or the keys run out. The typed line passes from the line
 * editor to a number reader; many tests pass fakeReader to choose the outcome by a word, the
 * others use the default one. For a break or the end of input, stopForLineEnding turns the
 * returned ending into ProgramEnded.
 */
#include "console/input.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "console/console.h"
#include "editor_fixture.h"
#include "dialogue/statements.h"
#include "runtime/runtime.h"

namespace pipeval {
namespace {

using namespace testing_support;

// Lines named after the reader's outcomes; anything else is read as a decimal.
NumberReading fakeReader(std::string_view line) {
    using O = NumberReading::Outcome;
    if (line == "bad") return {O::refused, 0.0};
    if (line == "big") return {O::overflow, 0.0};
    if (line == "odd") return {O::typeMismatch, 0.0};
    // The view need not end in a null character, which strtod requires, hence the string. An empty
    // line gives 0.
    return {O::accepted, std::strtod(std::string(line).c_str(), nullptr)};
}

class InputStatement : public EditorTest {
protected:
    // Only queues the keys, with Enter after each line; nothing is read before inputNumber is
    // called.
    void lines(std::initializer_list<std::string_view> typed) {
        for (std::string_view line : typed) keys.typeEach(line).press(kEnterKey).endBurst();
    }
};

TEST_F(InputStatement, AnAcceptedLineIsStoredAndTheCursorGoesToTheNextRow) {
    double field = 0;
    lines({"24"});
    inputNumber("D", field, fakeReader);
    EXPECT_EQ(field, 24);
    // The statement itself adds "? " to the prompt.
    EXPECT_EQ(console().rowText(1), padded("D? 24"));
    EXPECT_EQ(console().cursorRow(), 2);
    EXPECT_EQ(console().cursorColumn(), 1);
    EXPECT_FALSE(console().cursorVisible());
}

TEST_F(InputStatement, TheDefaultReaderIsReadNumber) {
    double field = 0;
    lines({"-0.5"});
    // No reader is passed, so the default argument is what gets tested.
    inputNumber("D", field);
    EXPECT_EQ(field, -0.5);
}

struct RefusalCase {
    const char* line;
    const char* message;  // empty: "Redo from start" only
};

// A refused line on row 10: row 11 stays empty, the message (if any) and
// "Redo from start" follow, then the prompt again.
TEST_F(InputStatement, ARefusedLineIsFollowedByAnEmptyRowTheMessageAndThePrompt) {
    for (RefusalCase c : {RefusalCase{"bad", ""}, RefusalCase{"big", "Overflow"},
                          RefusalCase{"odd", "Type mismatch"}}) {
        SCOPED_TRACE(c.line);
        // Starts each case with an empty keyboard script, a fresh recorder and a reset console, so
        // the rows and typed lines of the last case do not count in this one.
        SetUp();
        console().setCursor(10, 1);
        double field = 42;
        lines({c.line, "7"});
        inputNumber("X", field, fakeReader);
        EXPECT_EQ(field, 7);
        // Counts on as rows are checked, since the message row is optional: the second prompt is
        // on row 14 with a message and on row 13 without.
        int row = 10;
        EXPECT_EQ(console().rowText(row++), padded(std::string("X? ") + c.line));
        EXPECT_EQ(console().rowText(row++), padded(""));
        if (*c.message) {
            EXPECT_EQ(console().rowText(row++), padded(c.message));
        }
        EXPECT_EQ(console().rowText(row++), padded("Redo from start"));
        EXPECT_EQ(console().rowText(row++), padded("X? 7"));
        EXPECT_EQ(console().cursorRow(), row);
        EXPECT_EQ(console().cursorColumn(), 1);
        // The refused line is recorded as well as the accepted one, both without the prompt.
        EXPECT_EQ(screen.typedLines, (std::vector<std::string>{c.line, "7"}));
        TearDown();
    }
}

// The same layout with the program's number reader naming the refusal.
TEST_F(InputStatement, TheNumberReadersRefusalsShowTheirMessages) {
    // The first two are refused without a reason of their own; 1E400 is beyond the largest double,
    // about 1.8E308.
    for (RefusalCase c : {RefusalCase{"1,2", ""}, RefusalCase{"12abc", ""},
                          RefusalCase{"1E400", "Overflow"}, RefusalCase{"40000%", "Type mismatch"}}) {
        SCOPED_TRACE(c.line);
        SetUp();
        double field = 42;
        lines({c.line, "7"});
        inputNumber("X", field);
        EXPECT_EQ(field, 7);
        int row = 1;
        EXPECT_EQ(console().rowText(row++), padded(std::string("X? ") + c.line));
        EXPECT_EQ(console().rowText(row++), padded(""));
        if (*c.message) {
            EXPECT_EQ(console().rowText(row++), padded(c.message));
        }
        EXPECT_EQ(console().rowText(row++), padded("Redo from start"));
        EXPECT_EQ(console().rowText(row++), padded("X? 7"));
        TearDown();
    }
}

TEST_F(InputStatement, EditedLinesReadAsTheyStand) {
    // These go through the default reader, which must cope with the spaces and tabs that editing
    // leaves in a line: "1 2" reads as 12.
    struct Case {
        const char* name;
        Script script;
        double value;
    } cases[] = {
        {"Right at the end adds a space", {"12", kRight}, 12},
        {"a space inside the number", {"1 2"}, 12},
        {"Tab before the number", {kTab, "24"}, 24},
        {"an empty line", {}, 0},
        {"Esc drops what was typed", {"999", kEsc, "5"}, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        // Starts at a value that no case expects, so the empty line is seen to store 0 and not
        // merely to leave the field alone.
        double field = 42;
        play(c.script);
        keys.press(kEnterKey);
        inputNumber("X", field);
        EXPECT_EQ(field, c.value);
        // One typed line means that the text was accepted at once, without a second prompt.
        EXPECT_EQ(screen.typedLines.size(), 1u);
        TearDown();
    }
}

TEST_F(InputStatement, RefusalHasNoLimitAndTheTextAreaScrolls) {
    double field = 0;
    // Each refusal takes three rows: the line, an empty row and "Redo from start". Forty of them
    // need 120 rows, far more than the text area has, so what remains is the end of the last
    // refusal on rows 20 to 22 and the accepted line on row 23.
    for (int i = 0; i < 40; ++i) lines({"bad"});
    lines({"3"});
    inputNumber("X", field, fakeReader);
    EXPECT_EQ(field, 3);
    EXPECT_EQ(screen.typedLines.size(), 41u);
    EXPECT_EQ(console().rowText(20), padded("X? bad"));
    EXPECT_EQ(console().rowText(21), padded(""));
    EXPECT_EQ(console().rowText(22), padded("Redo from start"));
    EXPECT_EQ(console().rowText(23), padded("X? 3"));
    EXPECT_EQ(console().cursorRow(), 24);
}

TEST_F(InputStatement, TheFieldIsUntouchedByRefusalAndByTheEndOfInput) {
    double field = 42;
    lines({"bad"});
    // Typed without Enter, so the keys run out in the middle of the line. The "9" is still
    // recorded as typed but never reaches the field.
    keys.typeEach("9");
    EXPECT_THROW(stopForLineEnding(inputNumber("X", field, fakeReader)), ProgramEnded);
    EXPECT_EQ(field, 42);
    EXPECT_NE(host.output.find("Input past end of file in module PIPEVAL  at address "),
              std::string::npos);
    EXPECT_EQ(screen.typedLines, (std::vector<std::string>{"bad", "9"}));
}

TEST_F(InputStatement, BreakLeavesTheFieldAndWritesBreakAfterTheTypedText) {
    double field = 42;
    keys.typeEach("12").press(kCtrlC);
    EXPECT_THROW(stopForLineEnding(inputNumber("X", field, fakeReader)), ProgramEnded);
    EXPECT_EQ(field, 42);
    // The whole output is compared, so nothing but this text may be written on a break.
    EXPECT_EQ(host.output, "*Break*");
    EXPECT_EQ(console().rowText(1), padded("X? 12"));  // redirected output: nothing on the cells
}

TEST_F(InputStatement, BreakOnTheConsoleShowsBreakRightAfterTheTypedText) {
    // With the output on the console the same text goes to the cells at the cursor, directly after
    // the "12" and without a line end between.
    host.outputConsole = true;
    double field = 0;
    keys.typeEach("12").press(kCtrlC);
    EXPECT_THROW(stopForLineEnding(inputNumber("X", field, fakeReader)), ProgramEnded);
    EXPECT_EQ(console().rowText(1), padded("X? 12*Break*"));
}

TEST_F(InputStatement, TheLineIsRecordedBeforeItsLineEnd) {
    double field = 0;
    lines({"bad", "7"});
    inputNumber("X", field, fakeReader);
    // The three line ends after "bad" close the typed line, the empty row and the row of "Redo
    // from start". Text must be recorded before its line end, or a recorder would assign it to the
    // wrong row.
    EXPECT_EQ(screen.events, (std::vector<std::string>{"typed:bad", "lineEnd", "lineEnd", "lineEnd",
                                                       "typed:7", "lineEnd"}));
}

TEST_F(InputStatement, ThePromptWrapsCharacterByCharacterWithoutTheFitRule) {
    // Columns 75 to 80 take six characters of the prompt, "ABCDEF", and the rest continues on row
    // 2. Under the fit rule the whole prompt would have moved down.
    console().setCursor(1, 75);
    double field = 0;
    lines({"5"});
    inputNumber("ABCDEFGHIJ", field, fakeReader);
    EXPECT_EQ(console().rowText(1), padded(std::string(74, ' ') + "ABCDEF"));
    EXPECT_EQ(console().rowText(2), padded("GHIJ? 5"));
}

TEST_F(InputStatement, APromptEndingInColumn80StartsTheLineOnTheNextRow) {
    // With "? " added the prompt is exactly 80 characters long.
    const std::string prompt(78, 'P');
    for (int startRow : {1, 24}) {
        SCOPED_TRACE(startRow);
        SetUp();
        console().setCursor(startRow, 1);
        double field = 0;
        keys.press(kEnterKey);
        inputNumber(prompt, field, fakeReader);
        // Looks at the screen during the wait for a key, because by the time inputNumber returns
        // the cursor has moved on.
        const Snapshot& waiting = screen.lastWait();
        int promptRow = startRow == 24 ? 23 : startRow;  // at the bottom the text area scrolls
        EXPECT_EQ(waiting.rows[promptRow], prompt + "? ");
        EXPECT_EQ(waiting.row, promptRow + 1);
        EXPECT_EQ(waiting.column, 1);
        TearDown();
    }
}

// Enter with the cursor inside a long line: the output after it starts below
// the whole typed text, never on a row that still shows part of it.
TEST_F(InputStatement, EnterInsideALongLineEndsBelowTheTypedText) {
    double field = 0;
    std::string typed(100, '1');
    // "X? " leaves 77 columns on row 1, so 23 of the 100 digits stand on row 2. Home takes the
    // cursor back to row 1, and a line end counted from there would land on row 2, among the
    // digits.
    keys.type(typed).endBurst().press(kHome).endBurst().press(kEnterKey);
    inputNumber("X", field, fakeReader);
    EXPECT_EQ(console().rowText(2), padded(std::string(23, '1')));
    EXPECT_EQ(console().cursorRow(), 3);
    EXPECT_EQ(console().cursorColumn(), 1);
}

TEST_F(InputStatement, EachStatementStartsInOverwriteModeWithAnEmptyLine) {
    double first = 0, second = 0;
    // Ins is pressed in the first statement only, to show that the insert mode does not carry
    // over.
    keys.typeEach("12").press(kIns).endBurst().press(kEnterKey).endBurst();
    // Already queued while the first statement runs, which stops reading at its own Enter. In
    // overwrite mode the 5 replaces the 3 and gives 54; in insert mode it would be 534.
    keys.typeEach("34").press(kHome).endBurst().typeEach("5").press(kEnterKey);
    inputNumber("A", first, fakeReader);
    inputNumber("B", second, fakeReader);
    EXPECT_EQ(first, 12);
    EXPECT_EQ(second, 54);
}

}  // namespace
}  // namespace pipeval
