// The line editor of the real program in a pseudo-terminal: keys as a terminal
// sends them edit the line at prompt 1 as on a PC, every step seen on the screen.
#include <algorithm>
#include <variant>

#include <gtest/gtest.h>

#include "e2e/program_e2e.h"

namespace pipeval::e2e {
namespace {

// Runs the real program in a pseudo-terminal and compares its whole screen with an expected one
// after each edit. The table-driven part turns every step into typed bytes or a key press, sends
// it, and waits until the screen equals the one built from the step's line, cursor and insert
// flag. The separate tests cover what such a step cannot express: typing ahead of the start, Enter
// in mid-line, beeps, the length limit and the function key line. Each test or table case starts
// its own program, so edits carry over only from step to step within a case.
struct Press {
    TermKey key;
    KeyModifiers modifiers{};
};
using Input = std::variant<std::string, Press>;  // typed bytes, or a key

// One input and the edit line after it: its text, the edit cursor (0 before
// the first character) and whether insert mode is on.
struct Step {
    Input input;
    std::string line;
    int cursor;
    bool insert = false;
};

struct EditCase {
    const char* name;
    std::vector<Step> steps;
};

// googletest finds this by argument-dependent lookup, so it must stay in the namespace of
// EditCase; without it a failing case would be printed as raw bytes.
void PrintTo(const EditCase& c, std::ostream* os) { *os << c.name; }

Press key(TermKey k) { return {k}; }
// The flags are positional and only the second one is set, so this depends on the field order of
// KeyModifiers.
Press ctrl(TermKey k) { return {k, {false, true, false}}; }

// The screen with the edit line after prompt 1, wrapping after column 80.
Screen editScreen(const std::string& line, int cursor, bool insert) {
    std::string text = std::string(kPrompt1) + line;
    std::vector<std::string> rows;
    // A text of exactly 80 characters gives one row, although the cursor then already stands on
    // the second.
    for (std::size_t at = 0; at < text.size(); at += kColumns) rows.push_back(text.substr(at, kColumns));
    // Typing starts at column 63, so cell is 62 plus the cursor: with 18 characters it is 80,
    // which gives row 2, column 1.
    int cell = kTypingColumn - 1 + cursor;  // 0-based from row 1, column 1
    // The last value, 1 in insert mode and 2 otherwise, makes the mode part of the comparison, so
    // a step that only switches it still has a screen of its own to wait for.
    return {screenRows(rows), 1 + cell / kColumns, 1 + cell % kColumns, insert ? 1 : 2};
}

void send(PtyTerminal& t, const Input& input) {
    if (const auto* bytes = std::get_if<std::string>(&input)) {
        t.type(*bytes);
    } else {
        const Press& p = std::get<Press>(input);
        t.press(p.key, p.modifiers);
    }
}

// Esc also begins the sequences of other keys, so a lone one counts only after this delay; a short
// one keeps the Esc steps quick.
PtyTerminal::Options withShortEscDelay() {
    PtyTerminal::Options options;
    options.escDelay = "10";
    return options;
}

class LineEditor : public ::testing::TestWithParam<EditCase> {};

TEST_P(LineEditor, EachKeyEditsTheLineOnTheScreen) {
    PtyTerminal t({kProgramUnderTest}, withShortEscDelay());
    ASSERT_TRUE(waitForScreen(t, firstScreen())) << t.screenText();
    for (std::size_t i = 0; i < GetParam().steps.size(); ++i) {
        const Step& step = GetParam().steps[i];
        SCOPED_TRACE("step " + std::to_string(i + 1) + ": line \"" + step.line + "\"");
        send(t, step.input);
        // Each step waits for its screen: an Esc then stands alone once its delay has passed.
        ASSERT_TRUE(waitForScreen(t, editScreen(step.line, step.cursor, step.insert))) << t.screenText();
    }
    expectColours(t, kYellowOnBlue);
    // Edits that have nothing to act on, such as Del at the end or Left at the start, must be
    // silent too.
    EXPECT_EQ(t.bells(), 0);
}

// Each step starts from the line the one before left, so steps cannot be reordered alone. In the
// overwrite case "axc" with the cursor at 2 becomes "axyc" by inserting y; Left ends insert mode,
// so z then replaces the y and gives "axzc". Case names become test names and must be unique and
// free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(
    Keys, LineEditor,
    ::testing::Values(
        EditCase{"HomeDelEndBackspaceThenInsert",
                 {{"1234", "1234", 4},
                  {key(TermKey::home), "1234", 0},
                  {key(TermKey::del), "234", 0},
                  {key(TermKey::end), "234", 3},
                  {key(TermKey::backspace), "23", 2},
                  {key(TermKey::home), "23", 0},
                  {key(TermKey::insert), "23", 0, true},
                  {"1", "123", 1, true}}},
        EditCase{"OverwriteInsertAndLeftEndsInsertMode",
                 {{"abc", "abc", 3},
                  {key(TermKey::left), "abc", 2},
                  {key(TermKey::left), "abc", 1},
                  {"x", "axc", 2},
                  {key(TermKey::insert), "axc", 2, true},
                  {"y", "axyc", 3, true},
                  {key(TermKey::left), "axyc", 2},
                  {"z", "axzc", 3},
                  {key(TermKey::insert), "axzc", 3, true},
                  {key(TermKey::insert), "axzc", 3}}},
        EditCase{"WordsAndRightAtTheEnd",
                 {{"12 345", "12 345", 6},
                  {ctrl(TermKey::left), "12 345", 3},
                  {ctrl(TermKey::left), "12 345", 0},
                  {ctrl(TermKey::right), "12 345", 3},
                  {ctrl(TermKey::right), "12 345", 6},
                  {key(TermKey::left), "12 345", 5},
                  {key(TermKey::right), "12 345", 6},
                  {key(TermKey::right), "12 345 ", 7},
                  {"6", "12 345 6", 8}}},
        EditCase{"BackspaceAtTheStartDelAtTheEndCtrlEnd",
                 {{"abcd", "abcd", 4},
                  {key(TermKey::del), "abcd", 4},
                  {key(TermKey::home), "abcd", 0},
                  {key(TermKey::backspace), "bcd", 0},
                  {key(TermKey::right), "bcd", 1},
                  {ctrl(TermKey::end), "b", 1},
                  {key(TermKey::left), "b", 0},
                  {key(TermKey::left), "b", 0}}},
        EditCase{"TabToTheNextMultipleOfEight",
                 {{"123", "123", 3},
                  {key(TermKey::tab), "123     ", 8},
                  {"4", "123     4", 9},
                  {key(TermKey::tab), "123     4       ", 16}}},
        EditCase{"EscAloneErasesTheLineAndEndsInsertMode",
                 {{"12345", "12345", 5},
                  {key(TermKey::escape), "", 0},
                  {"7", "7", 1},
                  {key(TermKey::insert), "7", 1, true},
                  {key(TermKey::escape), "", 0},
                  {"8", "8", 1}}},
        EditCase{"LineWrapsAfterColumnEighty",
                 {{"123456789012345678", "123456789012345678", 18},  // column 80 full: the cursor on row 2
                  {key(TermKey::left), "123456789012345678", 17},
                  {key(TermKey::end), "123456789012345678", 18},
                  {"9", "1234567890123456789", 19},
                  {key(TermKey::home), "1234567890123456789", 0},
                  {key(TermKey::del), "234567890123456789", 0},
                  {key(TermKey::escape), "", 0}}}),
    [](const auto& info) { return std::string(info.param.name); });

// Lines typed before the program has taken the terminal over keep their Enter,
// although the terminal's line mode had turned it into a line feed.
TEST(LineEditorKeys, LinesTypedBeforeTheProgramStartsKeepTheirEnter) {
    PtyTerminal::Options options;
    options.captureStderr = true;
    // The sleep leaves the terminal in line mode while the keys arrive; exec then puts the program
    // in the shell's place, on the same terminal.
    PtyTerminal t({"/bin/sh", "-c", std::string("sleep 0.3; exec ") + kProgramUnderTest}, options);
    t.type("1000\r24\r");
    ASSERT_TRUE(t.waitForText(3, "ENTER PIPE WALL THICKNESS (t) INCH(ES)")) << t.screenText() << t.errorOutput();
    // The question mark stands at index 60 and the typed text begins at index 62, which is column
    // 63.
    EXPECT_EQ(t.rowText(1).substr(60, 6), "? 1000");
    EXPECT_EQ(t.rowText(2).substr(60, 4), "? 24");
}

TEST(LineEditorKeys, EnterTakesTheWholeLineWhereverTheCursorIs) {
    PtyTerminal t({kProgramUnderTest});
    ASSERT_TRUE(waitForScreen(t, firstScreen())) << t.screenText();
    t.type("99000");
    t.press(TermKey::home);
    t.type("1");  // overwrites: "19000"
    t.press(TermKey::del);  // "1000", the cursor after the 1
    ASSERT_TRUE(waitForScreen(t, editScreen("1000", 1, false))) << t.screenText();
    t.press(TermKey::enter);
    ASSERT_TRUE(waitForScreen(t, {screenRows({std::string(kPrompt1) + "1000", std::string(kPrompt2)}), 2,
                                  kTypingColumn}))
        << t.screenText();
    // The rest of the worked example: the result screen shows the MAOP as edited.
    std::vector<std::string> rest = workedLines();
    // The first line has already been entered through the edits above.
    rest.erase(rest.begin());
    typeLines(t, rest);
    ASSERT_TRUE(waitForScreen(t, workedResultScreen())) << t.screenText();
}

TEST(LineEditorKeys, KeysWithoutAFunctionBeepAndChangeNothing) {
    PtyTerminal t({kProgramUnderTest});
    ASSERT_TRUE(waitForScreen(t, firstScreen())) << t.screenText();
    t.type("12");
    ASSERT_TRUE(waitForScreen(t, editScreen("12", 2, false))) << t.screenText();
    // Bells written before this point are counted first, so that the difference below covers only
    // the keys under test.
    std::size_t bellsWritten = std::count(t.output().begin(), t.output().end(), '\a');
    for (TermKey k : {TermKey::up, TermKey::down, TermKey::pageUp, TermKey::pageDown, TermKey::f1}) t.press(k);
    t.type("3");  // seen once every key before it has been handled
    ASSERT_TRUE(waitForScreen(t, editScreen("123", 3, false))) << t.screenText();
    EXPECT_EQ(t.bells(), 4);  // F1 does nothing, silently
    EXPECT_EQ(std::count(t.output().begin(), t.output().end(), '\a') - bellsWritten, 4u);
}

TEST(LineEditorKeys, LineHoldsAtMost255CharactersAndEachOneMoreBeeps) {
    PtyTerminal t({kProgramUnderTest});
    ASSERT_TRUE(waitForScreen(t, firstScreen())) << t.screenText();
    std::string full;
    // Repeating digits make a lost or shifted character visible.
    for (int i = 0; i < 255; ++i) full += static_cast<char>('0' + i % 10);
    t.type(full);
    Screen shown = editScreen(full, 255, false);
    ASSERT_TRUE(waitForScreen(t, shown)) << t.screenText();
    // The cursor is at cell 62 + 255 = 317: three full rows of 80 and 77 more, hence row 4, column
    // 78.
    EXPECT_EQ(shown.cursorRow, 4);
    EXPECT_EQ(shown.cursorColumn, 78);
    for (int extra = 1; extra <= 5; ++extra) {
        t.type("9");
        // Waiting after each character ties one beep to one refused key.
        ASSERT_TRUE(t.waitUntil([&] { return t.bells() == extra; })) << extra;
    }
    // The screen is still the one from before the extra keys: none of them was entered or moved
    // the cursor.
    ASSERT_TRUE(waitForScreen(t, shown)) << t.screenText();
}

std::string functionKeyRow() {
    std::string row(kColumns, ' ');
    for (int n = 1; n <= 10; ++n) {
        std::string digits = std::to_string(n);
        // Each number starts a field of 8 columns, so 10 begins at index 72. Replacing as many
        // characters as are put in keeps the row at its full width.
        row.replace(static_cast<std::size_t>(8 * (n - 1)), digits.size(), digits);
    }
    return row;
}

TEST(LineEditorKeys, CtrlTShowsTheFunctionKeyLineThroughClearScreensUntilPressedAgain) {
    PtyTerminal t({kProgramUnderTest});
    ASSERT_TRUE(waitForScreen(t, firstScreen())) << t.screenText();
    t.type("\x14");
    Screen withLine = firstScreen();
    // Index 24 is row 25, the bottom row; the rest of the first screen must stay untouched.
    withLine.rows[24] = functionKeyRow();
    ASSERT_TRUE(waitForScreen(t, withLine)) << t.screenText();
    EXPECT_EQ(t.rowText(25).substr(72, 2), "10");
    expectColours(t, kYellowOnBlue);

    // It stays through the input statements and the clear screen of the result.
    typeLines(t, workedLines());
    // The expected result differs from the usual one only in its bottom row, so a clear screen
    // that wiped the line would fail here.
    Screen result = workedResultScreen();
    result.rows[24] = functionKeyRow();
    ASSERT_TRUE(waitForScreen(t, result)) << t.screenText();
    expectColours(t, kYellowOnBlue);

    t.type("\x14");
    // Switching the line off must bring back the plain result screen, bottom row included.
    ASSERT_TRUE(waitForScreen(t, workedResultScreen())) << t.screenText();
    expectColours(t, kYellowOnBlue);
}

}  // namespace
}  // namespace pipeval::e2e
