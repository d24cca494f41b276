/*
 * Drives the console model through its printing, tab, colour and screen calls, then reads back
 * cells, row texts, the attribute and the cursor. The fixture brings the console to the same blue
 * screen before each test, and its session also supplies the host that collects the message of a
 * refused call. Rules with many cases, such as the fit rule, the tab and the refusals, run from
 * tables of parameters. Much here turns on column 81, the state after a row has been filled: the
 * cursor stays on the full row until more text or a line end moves it on.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "console/console.h"
#include "numeric/number_text.h"
#include "runtime/runtime.h"
#include "support/random.h"
#include "support/test_session.h"

namespace pipeval {
namespace {

// A console after the program's own screen set-up: yellow on blue, cursor home.
class ConsoleTest : public ::testing::Test {
protected:
    void SetUp() override {
        c.reset();
        // Comes before setColours: the first mode call on a fresh console puts the attribute back
        // to 0x07, which would undo the colours.
        c.setScreenMode(0, 0, 0, std::nullopt);
        c.setWidth(80, std::nullopt);
        c.setColours(14, 1, 0);
        // Last, so that the blank cells take the attribute 0x1E which the tests expect of them.
        c.clearScreen();
    }
    // rowText gives the whole row with its trailing spaces, so an expected text is filled up to
    // the row's width before it is compared.
    static std::string padded(std::string s) {
        s.resize(kScreenColumns, ' ');
        return s;
    }
    // Declared before host and c, which refer into it: members are initialised in the order of
    // their declaration.
    testing_support::TestSession<> session;
    RecordingHost& host = session.host;
    Console& c = session.console();
};

TEST_F(ConsoleTest, SetUpGivesBlueScreenWithCursorHome) {
    // The background 1 is in the high four bits and the foreground 14 (0xE) in the low four.
    EXPECT_EQ(c.attribute(), 0x1E);
    EXPECT_EQ(c.cursorRow(), 1);
    EXPECT_EQ(c.cursorColumn(), 1);
    EXPECT_FALSE(c.cursorVisible());
    for (int row = 1; row <= kScreenRows; ++row)
        for (int column = 1; column <= kScreenColumns; ++column)
            ASSERT_EQ(c.cell(row, column), (Cell{' ', 0x1E})) << row << "," << column;
}

TEST_F(ConsoleTest, FirstScreenModeCallReestablishesTheDisplayLaterOnesChangeNothing) {
    // A console of its own is needed, because the fixture's has already had its first mode call.
    Console fresh;
    fresh.setColours(14, 1, 0);
    fresh.putChar('x');
    fresh.setScreenMode(0, 0, 0, std::nullopt);  // colour switch 1 -> 0
    EXPECT_EQ(fresh.cell(1, 1), (Cell{' ', 0x07}));
    EXPECT_EQ(fresh.attribute(), 0x07);
    fresh.setColours(14, 1, 0);
    fresh.putChar('y');
    // The same call as before, but no longer the first: the colours and the 'y' must survive it.
    fresh.setScreenMode(0, 0, 0, std::nullopt);
    EXPECT_EQ(fresh.attribute(), 0x1E);
    EXPECT_EQ(fresh.cell(1, 1).code, 'y');
}

struct FitCase {
    int startColumn;
    std::string piece;
    int row, column;  // where the piece starts
    int endRow, endColumn;
};

class FitRule : public ConsoleTest, public ::testing::WithParamInterface<FitCase> {};

TEST_P(FitRule, PlacesThePiece) {
    const FitCase& fc = GetParam();
    // The start is on row 5 for each case, so an expected row of 6 means that the piece moved down
    // or wrapped.
    c.setCursor(5, fc.startColumn);
    c.printText(fc.piece, ItemEnd::noLineEnd);
    EXPECT_EQ(c.cell(fc.row, fc.column).code, static_cast<unsigned char>(fc.piece[0]));
    EXPECT_EQ(c.cursorRow(), fc.endRow);
    EXPECT_EQ(c.cursorColumn(), fc.endColumn);
}

// A piece fits if its start column plus its length is at most 81: 61 + 20 and 75 + 6 do, 70 + 20
// and 76 + 6 do not. The 105 characters put 80 on row 5 and 25 on row 6, which leaves the cursor
// in column 26.
INSTANTIATE_TEST_SUITE_P(
    Pieces, FitRule,
    ::testing::Values(
        FitCase{70, std::string(20, 'a'), 6, 1, 6, 21},   // does not fit: next row
        FitCase{61, std::string(20, 'b'), 5, 61, 5, 81},  // fits exactly: line-full state
        FitCase{75, " 1440 ", 5, 75, 5, 81},
        FitCase{76, " 1440 ", 6, 1, 6, 7},
        FitCase{81, "x", 6, 1, 6, 2},                     // line-full: any piece starts the next row
        FitCase{1, std::string(105, 'c'), 5, 1, 6, 26})); // longer than a row: wraps

TEST_F(ConsoleTest, NumberItemIsTextAndOneSpaceUnderTheFitRule) {
    c.setCursor(3, 75);
    c.printNumber(1440, ItemEnd::noLineEnd);
    // The text " 1440" and its space are six characters, so from column 75 they end exactly in
    // column 80. Index 74 of the row text is column 75.
    EXPECT_EQ(c.rowText(3).substr(74), " 1440 ");
    c.setCursor(4, 76);
    c.printNumber(1440, ItemEnd::noLineEnd);
    // The piece moves as a whole: nothing of it is left on row 4.
    EXPECT_EQ(c.rowText(4), padded(""));
    EXPECT_EQ(c.rowText(5), padded(" 1440 "));
}

// The console keeps the texts of recently printed values: whatever was printed
// before, and whichever values share a place in that memory, every value is
// printed with its own text.
TEST_F(ConsoleTest, RecentlyPrintedValuesKeepTheirOwnText) {
    testing_support::Random random(7);
    std::vector<double> values;
    // A whole number divided by a power of two is exact in binary, for example 3 with the exponent
    // -2 is 0.75.
    for (int i = 0; i < 2000; ++i)
        values.push_back(std::ldexp(double(random.below(100000)), -int(random.below(20))));
    // The two zeros compare equal but differ in their sign bit, so both are put through the memory
    // of texts.
    values.push_back(0.0);
    values.push_back(-0.0);
    std::vector<std::size_t> order;
    // Forwards, then backwards, then every third value. The last value is thus printed twice in a
    // row, while others come back only after many different ones have been printed.
    for (std::size_t i = 0; i < values.size(); ++i) order.push_back(i);
    for (std::size_t i = values.size(); i-- > 0;) order.push_back(i);
    for (std::size_t i = 0; i < values.size(); i += 3) order.push_back(i);
    for (std::size_t i : order) {
        c.clearScreen();
        c.printNumber(values[i], ItemEnd::noLineEnd);
        // The expected text is worked out afresh for each value, so a text kept for another value
        // would show.
        ASSERT_EQ(c.rowText(1), padded(freeFormatText(values[i]).str() + " ")) << values[i];
    }
    c.clearScreen();
    for (double v : {1440.0, 0.72, -0.0, -2.5, 1440.0}) c.printNumber(v, ItemEnd::noLineEnd);
    EXPECT_EQ(c.rowText(1), padded(" 1440  .72  0 -2.5  1440 "));
}

TEST_F(ConsoleTest, EmptyTextInLineFullStateStaysThenLineEndMovesOnce) {
    c.printText(std::string(80, 'r'), ItemEnd::noLineEnd);
    EXPECT_EQ(c.cursorColumn(), kLineFullColumn);
    // An empty piece has no character to place, so it does not start the next row, as "x" from
    // column 81 does.
    c.printText("", ItemEnd::noLineEnd);
    EXPECT_EQ(c.cursorRow(), 1);
    EXPECT_EQ(c.cursorColumn(), kLineFullColumn);
    // The line end goes from the full row 1 to row 2 and does not skip a row.
    c.printText("", ItemEnd::withLineEnd);
    EXPECT_EQ(c.cursorRow(), 2);
    EXPECT_EQ(c.cursorColumn(), 1);
    c.printText("next", ItemEnd::withLineEnd);
    EXPECT_EQ(c.rowText(2), padded("next"));
}

// spaces is the number of cells the tab must blank, and newRow tells whether the target column
// already lies behind the cursor.
struct TabCase {
    int from;
    int spaces;
    bool newRow;
};

class ColumnTab : public ConsoleTest, public ::testing::WithParamInterface<TabCase> {};

TEST_P(ColumnTab, ToColumn30) {
    const TabCase& tc = GetParam();
    c.setCursor(2, tc.from);
    c.printTab(30);
    EXPECT_EQ(c.cursorRow(), tc.newRow ? 3 : 2);
    EXPECT_EQ(c.cursorColumn(), 30);
    // On a new row the padding starts in column 1, so 29 spaces lead to column 30.
    int firstPadded = tc.newRow ? 1 : tc.from;
    int row = tc.newRow ? 3 : 2;
    for (int column = firstPadded; column < firstPadded + tc.spaces; ++column)
        EXPECT_EQ(c.cell(row, column), (Cell{' ', 0x1E}));
}

INSTANTIATE_TEST_SUITE_P(Columns, ColumnTab,
                         ::testing::Values(TabCase{27, 3, false}, TabCase{30, 0, false},
                                           TabCase{37, 29, true}, TabCase{81, 29, true},
                                           TabCase{1, 29, false}));

TEST_F(ConsoleTest, TabTargetWrapsModulo80AndClampsAtColumnOne) {
    c.setCursor(2, 5);
    c.printTab(81);  // column 81 is column 1 of the next row
    EXPECT_EQ(c.cursorRow(), 3);
    EXPECT_EQ(c.cursorColumn(), 1);
    // The target is raised to column 1, where the cursor already is.
    c.printTab(-7);
    EXPECT_EQ(c.cursorColumn(), 1);
}

TEST_F(ConsoleTest, LineEndOnRow24ScrollsTextAreaAndKeepsRow25) {
    // Puts text on row 25, so that the test can see whether the scroll leaves that row alone.
    c.setFunctionKeyLine(true);
    for (int row = 1; row <= 24; ++row) {
        // Row 24 is printed without a line end, which leaves the one scroll to the lineEnd call
        // below.
        c.printText("row " + std::to_string(row), row < 24 ? ItemEnd::withLineEnd : ItemEnd::noLineEnd);
    }
    std::string bottom = c.rowText(25);
    c.lineEnd();
    EXPECT_EQ(c.cursorRow(), 24);
    EXPECT_EQ(c.cursorColumn(), 1);
    EXPECT_EQ(c.rowText(1), padded("row 2"));
    EXPECT_EQ(c.rowText(23), padded("row 24"));
    EXPECT_EQ(c.rowText(24), padded(""));
    EXPECT_EQ(c.cell(24, 1).attribute, 0x1E);
    EXPECT_EQ(c.rowText(25), bottom);
}

TEST_F(ConsoleTest, RowOf80ThenLineEndLeavesNoBlankRow) {
    c.printText(std::string(80, 'x'), ItemEnd::withLineEnd);
    c.printText("y", ItemEnd::noLineEnd);
    // A full row followed by its line end moves down once; a second move would put the "y" on row
    // 3.
    EXPECT_EQ(c.rowText(2), padded("y"));
}

TEST_F(ConsoleTest, LineFeedAndCarriageReturnActAsLineEnds) {
    c.putChar('a');
    // Either character alone goes to column 1 of the next row. The carriage return does not go
    // back over the row it is on.
    c.putChar('\n');
    c.putChar('b');
    c.putChar('\r');
    c.putChar('c');
    EXPECT_EQ(c.rowText(1), padded("a"));
    EXPECT_EQ(c.rowText(2), padded("b"));
    EXPECT_EQ(c.rowText(3), padded("c"));
}

TEST_F(ConsoleTest, ColoursApplyToLaterCellsOnly) {
    c.putChar('a');
    // 31 is 16 for blinking plus colour 15. Blinking sets 0x80, the background 1 gives 0x10 and
    // the foreground 0x0F, together 0x9F.
    c.setColours(31, 9, std::nullopt);  // blinking bright white on blue (9 mod 8)
    EXPECT_EQ(c.attribute(), 0x9F);
    c.putChar('b');
    EXPECT_EQ(c.cell(1, 1).attribute, 0x1E);
    EXPECT_EQ(c.cell(1, 2).attribute, 0x9F);
}

TEST_F(ConsoleTest, ClearScreenDrawsFunctionKeyLineWhenOn) {
    c.setFunctionKeyLine(true);
    c.clearScreen();
    // Ten labels of eight columns each fill the 80 columns.
    EXPECT_EQ(c.rowText(25), "1       2       3       4       5       6       7       8       9       10      ");
    // Switching the line off blanks row 25 at once, without another clearScreen.
    c.setFunctionKeyLine(false);
    EXPECT_EQ(c.rowText(25), padded(""));
}

struct Refusal {
    const char* what;
    // A plain function pointer is enough, since the lambdas in the table capture nothing.
    void (*call)(Console&);
};

class SetUpRefusal : public ConsoleTest, public ::testing::WithParamInterface<Refusal> {};

TEST_P(SetUpRefusal, EndsWithIllegalFunctionCall) {
    EXPECT_THROW(GetParam().call(c), ProgramEnded) << GetParam().what;
    // The comparison stops before the address itself, which is not checked.
    EXPECT_NE(host.output.find("\r\nIllegal function call in module PIPEVAL  at address "),
              std::string::npos)
        << GetParam().what;
}

// Single arguments may be left out, as the fixture does, but a call with none at all is refused.
// The value 32 is the first refused foreground, as 31 is accepted above.
INSTANTIATE_TEST_SUITE_P(
    Calls, SetUpRefusal,
    ::testing::Values(
        Refusal{"mode 1", [](Console& k) { k.setScreenMode(1, std::nullopt, std::nullopt, std::nullopt); }},
        Refusal{"no mode argument", [](Console& k) { k.setScreenMode({}, {}, {}, {}); }},
        Refusal{"page 9", [](Console& k) { k.setScreenMode(0, 0, 9, std::nullopt); }},
        Refusal{"width 60", [](Console& k) { k.setWidth(60, std::nullopt); }},
        Refusal{"43 rows", [](Console& k) { k.setWidth(80, 43); }},
        Refusal{"no width argument", [](Console& k) { k.setWidth({}, {}); }},
        Refusal{"foreground 32", [](Console& k) { k.setColours(32, 1, 0); }},
        Refusal{"background 16", [](Console& k) { k.setColours(14, 16, 0); }},
        Refusal{"border 16", [](Console& k) { k.setColours(14, 1, 16); }},
        Refusal{"no colour argument", [](Console& k) { k.setColours({}, {}, {}); }}));

TEST_F(ConsoleTest, RestoreDisplayClearsToGreyOnBlackAndShowsCursor) {
    // The key line and the text, with the cursor hidden since the set-up, are the states that
    // restoreDisplay has to undo.
    c.setFunctionKeyLine(true);
    c.printText("hello", ItemEnd::noLineEnd);
    c.restoreDisplay();
    EXPECT_EQ(c.cell(1, 1), (Cell{' ', 0x07}));
    EXPECT_EQ(c.rowText(25), padded(""));
    EXPECT_EQ(c.cell(25, 1).attribute, 0x07);
    EXPECT_FALSE(c.functionKeyLine());
    EXPECT_TRUE(c.cursorVisible());
}

}  // namespace
}  // namespace pipeval
