/*
 * Tests console line editing, first the plain mapping from keys to actions and then whole edits.
 * An edit test writes a prompt with putText, queues its keys, and only then calls editLine, which
 * uses them up and returns the text and the way the line ended. Meanwhile the screen object
 * records a snapshot at each wait for a key, as well as presents and beeps, and the tests read
 * these afterwards. The grouping of keys into bursts matters: keys in bursts of their own are
 * drawn singly, while keys in one burst are gathered into runs.
 */
#include "console/line_editor.h"

#include <gtest/gtest.h>

#include <string>

#include "console/console.h"
#include "editor_fixture.h"
#include "dialogue/statements.h"
#include "runtime/runtime.h"

namespace pipeval {
namespace {

using namespace testing_support;

// ---- the key table -------------------------------------------------------------

struct KeyRow {
    const char* name;
    Key key;
    EditAction action;
};

// The three flags stand in the order shift, ctrl, alt, as in Key::of, so only alt is set here and
// the character keeps its plain code.
Key alt(char c) { return Key{static_cast<std::uint8_t>(c), SpecialKey::none, false, false, true}; }

// The later rows settle how modifiers count. Shift on Left is disregarded, but Ctrl+Up, Alt+Left
// and Ctrl+Del are ignored silently, while Ctrl+Home and Shift+F1 beep. Break holds even with Alt
// added, whether it comes as code 3 or as the special key. Among the raw codes, 28 and 29 move the
// cursor but 30 and 31 beep.
const KeyRow kKeyRows[] = {
    {"letter", Key::character('a'), EditAction::type},
    {"code 127", Key::character(127), EditAction::type},
    {"code 255", Key::character(255), EditAction::type},
    {"Ctrl+A", ctrl('a'), EditAction::type},
    {"Ctrl+D", ctrl('d'), EditAction::type},
    {"Ctrl+O", ctrl('o'), EditAction::type},
    {"Ctrl+P", ctrl('p'), EditAction::type},
    {"Ctrl+Q", ctrl('q'), EditAction::type},
    {"Ctrl+S", ctrl('s'), EditAction::type},
    {"Ctrl+V", ctrl('v'), EditAction::type},
    {"Ctrl+W", ctrl('w'), EditAction::type},
    {"Ctrl+X", ctrl('x'), EditAction::type},
    {"Ctrl+Y", ctrl('y'), EditAction::type},
    {"Ctrl+Z", ctrl('z'), EditAction::type},
    {"Enter", kEnterKey, EditAction::enter},
    {"Backspace", kBackspace, EditAction::backspace},
    {"Del", kDel, EditAction::deleteChar},
    {"Esc", kEsc, EditAction::eraseLine},
    {"Ctrl+U", ctrl('u'), EditAction::eraseLine},
    {"Ctrl+End", kCtrlEnd, EditAction::eraseToEnd},
    {"Ctrl+E", ctrl('e'), EditAction::eraseToEnd},
    {"Left", kLeft, EditAction::left},
    {"Ctrl+]", Key::character(29), EditAction::left},
    {"Right", kRight, EditAction::right},
    {"Ctrl+backslash", Key::character(28), EditAction::right},
    {"Home", kHome, EditAction::home},
    {"Ctrl+K", ctrl('k'), EditAction::home},
    {"End", kEnd, EditAction::end},
    {"Ctrl+N", ctrl('n'), EditAction::end},
    {"Ctrl+Left", kCtrlLeft, EditAction::wordLeft},
    {"Ctrl+B", ctrl('b'), EditAction::wordLeft},
    {"Ctrl+Right", kCtrlRight, EditAction::wordRight},
    {"Ctrl+F", ctrl('f'), EditAction::wordRight},
    {"Ins", kIns, EditAction::toggleInsert},
    {"Ctrl+R", ctrl('r'), EditAction::toggleInsert},
    {"Tab", kTab, EditAction::tab},
    {"Ctrl+T", ctrl('t'), EditAction::functionKeys},
    {"Ctrl+J", ctrl('j'), EditAction::nothing},
    {"Ctrl+C", kCtrlC, EditAction::breakKey},
    {"Ctrl+Break", kCtrlBreak, EditAction::breakKey},
    {"Ctrl+Alt+C", Key{3, SpecialKey::none, false, true, true}, EditAction::breakKey},
    {"Alt+Ctrl+Break", Key::of(SpecialKey::ctrlBreak, false, true, true), EditAction::breakKey},
    {"F1", Key::of(SpecialKey::f1), EditAction::ignore},
    {"F12", Key::of(SpecialKey::f12), EditAction::ignore},
    {"Up", Key::of(SpecialKey::up), EditAction::beep},
    {"Down", Key::of(SpecialKey::down), EditAction::beep},
    {"PgUp", Key::of(SpecialKey::pageUp), EditAction::beep},
    {"PgDn", Key::of(SpecialKey::pageDown), EditAction::beep},
    {"Ctrl+Home", Key::of(SpecialKey::home, false, true), EditAction::beep},
    {"Ctrl+PgUp", Key::of(SpecialKey::pageUp, false, true), EditAction::beep},
    {"Ctrl+PgDn", Key::of(SpecialKey::pageDown, false, true), EditAction::beep},
    {"Shift+Tab", Key::of(SpecialKey::shiftTab, true), EditAction::beep},
    {"Ctrl+PrtSc", Key::of(SpecialKey::printScreen, false, true), EditAction::beep},
    {"Alt+digit", alt('7'), EditAction::beep},
    {"Alt+minus", alt('-'), EditAction::beep},
    {"Alt+equals", alt('='), EditAction::beep},
    {"Alt+letter", alt('q'), EditAction::beep},
    {"Shift+F1", Key::of(SpecialKey::f1, true), EditAction::beep},
    {"Ctrl+F5", Key::of(SpecialKey::f5, false, true), EditAction::beep},
    {"Alt+F12", Key::of(SpecialKey::f12, false, false, true), EditAction::beep},
    {"Ctrl+2", Key::character(0), EditAction::beep},
    {"Ctrl+G", ctrl('g'), EditAction::beep},
    {"Ctrl+L", ctrl('l'), EditAction::beep},
    {"Ctrl+^", Key::character(30), EditAction::beep},
    {"Ctrl+_", Key::character(31), EditAction::beep},
    {"Shift+Left is Left", Key::of(SpecialKey::left, true), EditAction::left},
    {"Ctrl+Up", Key::of(SpecialKey::up, false, true), EditAction::ignore},
    {"Alt+Left", Key::of(SpecialKey::left, false, false, true), EditAction::ignore},
    {"Ctrl+Del", Key::of(SpecialKey::del, false, true), EditAction::ignore},
};

TEST(KeyTable, EveryRowMapsToItsAction) {
    // A mismatch does not stop the loop, so the row's name in the message is what tells which key
    // failed.
    for (const KeyRow& row : kKeyRows)
        EXPECT_EQ(editActionFor(row.key), row.action) << row.name;
}

// The two quiet actions fall on different sides: nothing, which Ctrl+J maps to, ends insert mode,
// while ignore, as for F1, leaves it on. A new EditAction has to be added to one of the two lists
// by hand, since neither loop notices a value that is absent.
TEST(KeyTable, MovesErasesEnterJAndBreakEndInsertMode) {
    for (EditAction a : {EditAction::enter, EditAction::eraseLine, EditAction::eraseToEnd,
                         EditAction::left, EditAction::right, EditAction::home, EditAction::end,
                         EditAction::wordLeft, EditAction::wordRight, EditAction::nothing,
                         EditAction::breakKey})
        EXPECT_TRUE(endsInsertMode(a)) << static_cast<int>(a);
    for (EditAction a : {EditAction::type, EditAction::backspace, EditAction::deleteChar,
                         EditAction::toggleInsert, EditAction::tab, EditAction::functionKeys,
                         EditAction::beep, EditAction::ignore})
        EXPECT_FALSE(endsInsertMode(a)) << static_cast<int>(a);
}

TEST(KeyTable, WordsAreAsciiLettersAndDigitsOnly) {
    EXPECT_TRUE(isWordCharacter('a'));
    EXPECT_TRUE(isWordCharacter('Z'));
    EXPECT_TRUE(isWordCharacter('0'));
    EXPECT_FALSE(isWordCharacter('_'));
    EXPECT_FALSE(isWordCharacter('.'));
    // Where char is signed this byte is negative, so the line also requires a plain no for codes
    // above 127.
    EXPECT_FALSE(isWordCharacter(static_cast<char>(0xE9)));
}

// ---- editing -------------------------------------------------------------------

// The prompt's "? " puts the edit line in columns 3 onward of row 1.
class LineEditor : public EditorTest {
protected:
    // Everything is queued, Enter included, before editLine starts, so the call can run to its end
    // without further input. Only the text comes back; a test that needs the cursor or the beeps
    // reads them from screen.
    std::string edit(const Script& script) {
        putText("? ");
        play(script);
        keys.press(kEnterKey);
        return editLine().text;
    }
};

// One edit beginning with an empty line. The cursor counts characters from 0, so cursor 0 stands
// in screen column 3, just after the prompt.
struct EditCase {
    const char* name;
    Script script;
    std::string line;
    std::size_t cursor;  // where the edit cursor stood before Enter
};

// Most mode cases end by typing x, because the mode shows only in what the next character does.
// With "abc", Left, Ins, Backspace, the b goes and the cursor stands at 1; x then gives "axc" if
// insert is still on, but would give "ax" in overwrite mode. Tab fills up to the next multiple of
// 8, so position 3 gets 5 spaces and position 8 gets 8. In the last row the literal is split
// because "\x01b" would be read as one hex escape.
const EditCase kEditCases[] = {
    {"backspace at the start deletes under the cursor", {"abc", kHome, kBackspace}, "bc", 0},
    {"backspace deletes left of the cursor", {"abc", kLeft, kBackspace}, "ac", 1},
    {"backspace after the first character deletes it", {"abc", kHome, kRight, kBackspace}, "bc", 0},
    {"backspace on an empty line does nothing", {kBackspace}, "", 0},
    {"overwrite replaces", {"abc", kLeft, kLeft, "x"}, "axc", 2},
    {"overwrite appends at the end", {"ab", "c"}, "abc", 3},
    {"insert moves the rest right", {"abc", kLeft, kLeft, kIns, "x"}, "axbc", 2},
    {"Ctrl+R switches insert", {"abc", kLeft, kLeft, ctrl('r'), "x"}, "axbc", 2},
    {"Ins twice is overwrite again", {"abc", kLeft, kLeft, kIns, kIns, "x"}, "axc", 2},
    {"backspace keeps insert mode", {"abc", kLeft, kIns, kBackspace, "x"}, "axc", 2},
    {"Left ends insert mode", {"abc", kLeft, kIns, kLeft, "x"}, "axc", 2},
    {"Ctrl+J ends insert mode", {"abc", kLeft, kLeft, kIns, ctrl('j'), "x"}, "axc", 2},
    {"Tab at position 3 adds 5 spaces", {"abc", kTab}, "abc     ", 8},
    {"Tab at position 0 adds 8 spaces", {kTab}, "        ", 8},
    {"Tab at position 8 adds 8 spaces", {"abcdefgh", kTab}, std::string("abcdefgh") + "        ", 16},
    {"Tab inserts in insert mode", {"ab", kHome, kIns, kTab}, "        ab", 8},
    {"Tab overwrites in overwrite mode", {"abcdefghij", kHome, kTab}, "        ij", 8},
    {"Ctrl+I is Tab", {"a", ctrl('i')}, "a       ", 8},
    {"Right at the end types a space", {"12", kRight}, "12 ", 3},
    {"Right inside the line moves", {"12", kHome, kRight}, "12", 1},
    {"Ctrl+backslash and Ctrl+] move", {"123", Key::character(29), Key::character(29),
                                        Key::character(28), "x"}, "12x", 3},
    {"Del deletes under the cursor", {"abc", kHome, kDel}, "bc", 0},
    {"Del at the end does nothing", {"abc", kDel}, "abc", 3},
    {"Esc erases the line", {"abc", kLeft, kEsc, "x"}, "x", 1},
    {"Ctrl+U erases the line", {"abc", ctrl('u')}, "", 0},
    {"Esc ends insert mode", {"abc", kIns, kEsc, "xy", kHome, "z"}, "zy", 1},
    {"Ctrl+E erases to the end", {"abcdef", kLeft, kLeft, kLeft, ctrl('e')}, "abc", 3},
    {"Ctrl+End erases to the end", {"abcdef", kHome, kRight, kCtrlEnd}, "a", 1},
    {"Home and Ctrl+K go to the start", {"abc", kHome, "x", ctrl('k'), "y"}, "ybc", 1},
    {"End and Ctrl+N go to the end", {"abc", kHome, kEnd, "x", kHome, ctrl('n'), "y"}, "abcxy", 5},
    {"Left at the start does nothing", {"ab", kHome, kLeft, "x"}, "xb", 1},
    {"keys with no function change nothing",
     {"ab", Key::of(SpecialKey::up), Key::of(SpecialKey::down), Key::of(SpecialKey::pageUp),
      Key::of(SpecialKey::pageDown), Key::of(SpecialKey::f1), alt('x'), "c"},
     "abc", 3},
    {"a control code enters the line", {"a", ctrl('a'), "b"}, "a\x01" "b", 3},
};

TEST_F(LineEditor, EditingKeys) {
    for (const EditCase& c : kEditCases) {
        SCOPED_TRACE(c.name);
        // The cases share one test body, so each sets up and tears down for itself and starts
        // again at row 1. The framework also calls both around the body, so SetUp must bear being
        // called twice in a row, and so must TearDown.
        SetUp();
        EXPECT_EQ(edit(c.script), c.line);
        // Enter is the last key, so this snapshot has the whole script applied and the cursor not
        // yet moved by Enter.
        const Snapshot& before = screen.lastWait();
        EXPECT_EQ(before.rows[1], padded("? " + c.line));
        EXPECT_EQ(before.row, 1);
        EXPECT_EQ(before.column, 3 + static_cast<int>(c.cursor));
        TearDown();
    }
}

// Both from and to are offsets counted from 0, and from may equal the length of the line, which is
// the place after its last character.
struct WordCase {
    const char* line;
    std::size_t from;
    Key key;
    std::size_t to;
};

// In "ab, cd3 ef" the words start at 0, 4 and 8, and the line ends at 10. A move left goes to the
// nearest word start before the cursor, a move right to the next word start after it. Underscore
// and byte 0xE9 separate words, so "a_b" has a word at 0 and another at 2. The 0xE9 literal is
// split to keep the b out of the hex escape.
const WordCase kWordCases[] = {
    {"ab, cd3 ef", 10, kCtrlLeft, 8},
    {"ab, cd3 ef", 8, kCtrlLeft, 4},
    {"ab, cd3 ef", 4, kCtrlLeft, 0},
    {"ab, cd3 ef", 6, kCtrlLeft, 4},  // from inside a word to its start
    {"ab, cd3 ef", 0, kCtrlLeft, 0},
    {"  ab", 2, ctrl('b'), 0},        // only separators to the left: the start
    {"ab, cd3 ef", 0, kCtrlRight, 4},
    {"ab, cd3 ef", 1, kCtrlRight, 4},
    {"ab, cd3 ef", 4, kCtrlRight, 8},
    {"ab, cd3 ef", 8, kCtrlRight, 10},  // no next word: the end of the line
    {"  ab", 0, ctrl('f'), 2},
    {"a_b", 0, kCtrlRight, 2},
    {"a\xE9" "b", 3, kCtrlLeft, 2},
};

TEST_F(LineEditor, WordMoves) {
    for (const WordCase& c : kWordCases) {
        SCOPED_TRACE(std::string(c.line) + " from " + std::to_string(c.from));
        SetUp();
        Script script{c.line, kHome};
        // Right moves only inside the line. One press more than the length would type a space, and
        // the comparison with c.line would fail.
        for (std::size_t i = 0; i < c.from; ++i) script.push_back(kRight);
        script.push_back(c.key);
        EXPECT_EQ(edit(script), c.line);
        EXPECT_EQ(screen.lastWait().column, 3 + static_cast<int>(c.to));
        TearDown();
    }
}

// Up, Down, PgUp and PgDn give the four beeps. F1 and Alt+Left map to ignore and add none, nor
// does the typed 1.
TEST_F(LineEditor, OnlyKeysWithoutFunctionBeep) {
    edit({Key::of(SpecialKey::up), Key::of(SpecialKey::down), Key::of(SpecialKey::pageUp),
          Key::of(SpecialKey::pageDown), Key::of(SpecialKey::f1), Key::of(SpecialKey::left, false,
          false, true), "1"});
    EXPECT_EQ(screen.beeps, 4);
}

TEST_F(LineEditor, EveryCharacterTypedAloneIsShownAtOnce) {
    edit({"abc"});
    auto waits = screen.waits();
    // One wait comes before the first key and one after each of the three letters. The check is an
    // ASSERT because the lines below index into the list.
    ASSERT_EQ(waits.size(), 4u);
    EXPECT_EQ(waits[1].rows[1], padded("? a"));
    EXPECT_EQ(waits[2].rows[1], padded("? ab"));
    EXPECT_EQ(waits[3].rows[1], padded("? abc"));
}

// The prompt fills columns 1 and 2 and the a column 3, so the two control codes are expected in
// cells 4 and 5 with their codes unchanged.
TEST_F(LineEditor, ControlCodesShowAsGlyphs) {
    edit({"a", ctrl('a'), Key::character(26)});
    EXPECT_EQ(console().cell(1, 4).code, 1);
    EXPECT_EQ(console().cell(1, 5).code, 26);
    EXPECT_EQ(console().cursorRow(), 1);  // nothing obeyed: no line end, no move
}

// ---- the 255-character limit and gathered runs -----------------------------------

std::string sample(std::size_t n, char first = 'a') {
    std::string s;
    for (std::size_t i = 0; i < n; ++i) s.push_back(static_cast<char>(first + i % 26));
    return s;
}

TEST_F(LineEditor, TypedOneAtATimeTheLineStopsAt255AndEachRefusalBeeps) {
    std::string typed = sample(260);
    EXPECT_EQ(edit({typed}), typed.substr(0, 255));
    EXPECT_EQ(screen.beeps, 5);
    auto waits = screen.waits();
    // There are 261 waits, one before the first key and one after each of the 260. Index size - 6
    // is 255, the snapshot taken when the line had just become full.
    EXPECT_EQ(waits[waits.size() - 6].rows, waits.back().rows);  // the refused five change nothing
}

TEST_F(LineEditor, AFullLineCanStillBeOverwrittenButNotInsertedInto) {
    std::string full = sample(255);
    std::string expected = "x" + full.substr(1);
    // The first x replaces a character, so the length stays 255. The y would need a 256th place,
    // and so would the space that Right types at the end.
    EXPECT_EQ(edit({full, kHome, "x", kIns, "y", kEnd, kRight}), expected);
    EXPECT_EQ(screen.beeps, 2);  // the insert and the space of Right
}

// The 17 capitals arrive in one burst and split into A to P and then Q. At length 245 the first
// run would make 261, so none of it enters, not even the ten characters there is room for. Q then
// makes 246.
TEST_F(LineEditor, ARunThatDoesNotFitIsRefusedWholeWithOneBeep) {
    putText("? ");
    keys.type(sample(245)).endBurst().type(sample(17, 'A')).endBurst().press(kEnterKey);
    EXPECT_EQ(editLine().text, sample(245) + "Q");  // the run of 16 is dropped, the 17th fits
    EXPECT_EQ(screen.beeps, 1);
}

// If the Tab were gathered together with its neighbours, the nine characters would make 257 and
// all be refused, and "abc" would be lost. One beep and a surviving "abc" show that three separate
// runs were tried.
TEST_F(LineEditor, TabSpacesAreARunOfTheirOwn) {
    putText("? ");
    keys.type(sample(248)).endBurst().type("ab").press(kTab).type("c").endBurst().press(kEnterKey);
    // "ab" fits (250); the Tab's 6 spaces would make 256 and go alone; "c" fits again.
    EXPECT_EQ(editLine().text, sample(248) + "abc");
    EXPECT_EQ(screen.beeps, 1);
}

// The number of redraws is typedAhead divided by 16 and rounded up, so 16 keys need one, 17 need
// two and 33 need three.
struct RunCase {
    std::size_t typedAhead;
    int redraws;
};

TEST_F(LineEditor, KeysTypedAheadArriveInRunsOf16WithOneRedrawEach) {
    for (RunCase c : {RunCase{1, 1}, RunCase{16, 1}, RunCase{17, 2}, RunCase{32, 2},
                      RunCase{33, 3}}) {
        SCOPED_TRACE(c.typedAhead);
        SetUp();
        putText("? ");
        keys.type(sample(c.typedAhead)).endBurst().press(kEnterKey);
        EXPECT_EQ(editLine().text, sample(c.typedAhead));
        // one present before the first key, then one after every run
        EXPECT_EQ(static_cast<int>(screen.presents.size()), 1 + c.redraws);
        // With a second run still to come, the present after the first run happens while keys are
        // waiting. With a single run there is no such moment to check.
        if (c.redraws > 1) {
            EXPECT_FALSE(screen.presents[1].visible);  // keys waiting: no cursor
        }
        TearDown();
    }
}

// ---- layout over rows --------------------------------------------------------------

const std::string kPrompt60(60, 'P');

// The prompt takes 62 columns, so the edit line starts in column 63 and has 18 cells on its first
// row. The 18th letter fills column 80 and the cursor goes to row 2 at once, without waiting for a
// 19th.
TEST_F(LineEditor, TheCharacterThatFillsColumn80MovesTheCursorToTheNextRow) {
    putText(kPrompt60 + "? ");
    keys.typeEach(sample(19)).press(kLeft).endBurst().press(kLeft).endBurst().press(kEnterKey);
    editLine();
    auto waits = screen.waits();
    const Snapshot& after18 = waits[18];
    // No padding is needed, as 60 + 2 + 18 is exactly the 80 columns of a row.
    EXPECT_EQ(after18.rows[1], kPrompt60 + "? " + sample(18));
    EXPECT_EQ(after18.row, 2);
    EXPECT_EQ(after18.column, 1);
    const Snapshot& after19 = waits[19];
    EXPECT_EQ(after19.rows[2], padded(sample(19).substr(18)));
    EXPECT_EQ(after19.column, 2);
    EXPECT_EQ(waits[20].row, 2);  // Left to column 1 of the row
    EXPECT_EQ(waits[20].column, 1);
    EXPECT_EQ(waits[21].row, 1);  // Left from column 1 to column 80 of the row above
    EXPECT_EQ(waits[21].column, 80);
}

// The prompt starts on row 24, the last row that scrolls. After 17 letters the cursor is still in
// column 80. The 18th pushes it off the row, so everything moves up by one, "above" from 23 to 22
// and the edit line from 24 to 23, and row 24 is empty for the next letter.
TEST_F(LineEditor, OnTheBottomRowTheTextAreaScrollsWhenTheCursorLeavesIt) {
    console().setCursor(23, 1);
    putText("above");
    console().lineEnd();
    putText(kPrompt60 + "? ");
    keys.typeEach(sample(19)).press(kEnterKey);
    editLine();
    auto waits = screen.waits();
    EXPECT_EQ(waits[17].rows[24], kPrompt60 + "? " + sample(17) + " ");
    EXPECT_EQ(waits[17].column, 80);
    const Snapshot& after18 = waits[18];
    EXPECT_EQ(after18.rows[22], padded("above"));
    EXPECT_EQ(after18.rows[23], kPrompt60 + "? " + sample(18));
    EXPECT_EQ(after18.rows[24], padded(""));
    EXPECT_EQ(after18.row, 24);
    EXPECT_EQ(after18.column, 1);
    EXPECT_EQ(waits[19].rows[24], padded("s"));
    EXPECT_EQ(waits[19].rows[23], after18.rows[23]);  // no second scroll
}

// Of the 100 letters 78 stand on row 1 after the prompt and 22 on row 2, so blanking only the
// cursor's row would leave text behind.
TEST_F(LineEditor, EscErasesEveryRowTheLineCovered) {
    putText("? ");
    keys.type(sample(100)).endBurst().press(kEsc).endBurst().press(kEnterKey);
    editLine();
    const Snapshot& before = screen.lastWait();
    EXPECT_EQ(before.rows[1], padded("? "));
    EXPECT_EQ(before.rows[2], padded(""));
    EXPECT_EQ(before.row, 1);
    EXPECT_EQ(before.column, 3);
}

// The line begins on row 24 and its 79th letter needs another row, so the scroll carries its start
// to row 23. The editor has to move its remembered start along with the text, or Esc would blank
// the wrong rows and leave the cursor one row too low.
TEST_F(LineEditor, EscAfterScrollingErasesTheRowsTheLineMovedTo) {
    console().setCursor(23, 1);
    putText("above");
    console().lineEnd();
    putText("? ");
    keys.type(sample(100)).endBurst().press(kEsc).endBurst().press(kEnterKey);
    editLine();
    const Snapshot& before = screen.lastWait();
    EXPECT_EQ(before.rows[22], padded("above"));
    EXPECT_EQ(before.rows[23], padded("? "));
    EXPECT_EQ(before.rows[24], padded(""));
    EXPECT_EQ(before.row, 23);
    EXPECT_EQ(before.column, 3);
}

// After Del 99 letters remain, 78 on row 1 and 21 on row 2. The first letter of row 2 has to move
// up to column 80, and padded requires the 22nd cell of row 2 to be blank again.
TEST_F(LineEditor, ADeletionRedrawsTheRestOverRowsAndBlanksTheFreedCell) {
    putText("? ");
    std::string typed = sample(100);
    keys.type(typed).endBurst().press(kHome).endBurst().press(kDel).endBurst().press(kEnterKey);
    EXPECT_EQ(editLine().text, typed.substr(1));
    const Snapshot& before = screen.lastWait();
    EXPECT_EQ(before.rows[1], "? " + typed.substr(1, 78));
    EXPECT_EQ(before.rows[2], padded(typed.substr(79)));
}

// ---- function-key line, cursor shape and visibility ---------------------------------

TEST_F(LineEditor, CtrlTShowsTheFunctionKeyLineUntilItIsSwitchedOff) {
    // Each label takes 8 columns, so the numbers start in columns 1, 9, 17 and so on up to 73.
    const std::string labels = padded(
        "1       2       3       4       5       6       7       8       9       10");
    putText("? ");
    keys.typeEach("12").press(ctrl('t')).endBurst().press(kEnterKey);
    EXPECT_EQ(editLine().text, "12");
    const Snapshot& before = screen.lastWait();
    EXPECT_EQ(before.rows[25], labels);
    EXPECT_EQ(before.row, 1);  // the cursor is back on the line
    EXPECT_EQ(before.column, 5);

    // The switch outlives the edit that set it: the labels are still there after clearing the
    // screen, and Ctrl+T in a later edit turns them off.
    console().clearScreen();
    EXPECT_EQ(console().rowText(25), labels);

    putText("? ");
    keys.press(ctrl('t')).endBurst().press(kEnterKey);
    editLine();
    EXPECT_EQ(console().rowText(25), padded(""));
}

// The console starts with the half block on purpose, so that the underline at the first wait
// proves that the editor sets the shape from its own mode. Waits 1 and 2 follow the two letters, 3
// follows Ins and 4 follows Left.
TEST_F(LineEditor, TheCursorShowsTheModeOnlyWhileWaiting) {
    console().setCursorShape(CursorShape::halfBlock);
    putText("? ");
    keys.typeEach("ab").press(kIns).endBurst().press(kLeft).endBurst().press(kEnterKey);
    editLine();
    auto waits = screen.waits();
    ASSERT_EQ(waits.size(), 5u);
    EXPECT_EQ(waits[0].shape, CursorShape::underline);  // insert is off at the start
    EXPECT_EQ(waits[3].shape, CursorShape::halfBlock);
    EXPECT_EQ(waits[4].shape, CursorShape::underline);  // Left ended insert mode
    EXPECT_FALSE(console().cursorVisible());
}

// Home puts the cursor at the start before Enter, yet all 100 letters count. The cursor ends
// behind the last one, which is the 22nd on row 2, hence column 23.
TEST_F(LineEditor, EnterRecordsTheWholeLineAndLeavesTheCursorAfterIt) {
    putText("? ");
    std::string typed = sample(100);
    keys.type(typed).endBurst().press(kHome).endBurst().press(kEnterKey);
    EXPECT_EQ(editLine().text, typed);
    EXPECT_EQ(screen.typedLines, std::vector<std::string>{typed});
    EXPECT_EQ(console().cursorRow(), 2);
    EXPECT_EQ(console().cursorColumn(), 23);
}

// ---- break and end of input ----------------------------------------------------------

struct StopCase {
    const char* name;
    Script script;
    std::string row1;
};

TEST_F(LineEditor, BreakWritesBreakAfterTheTypedText) {
    const StopCase cases[] = {
        {"Ctrl+C", {"12", kCtrlC}, "? 12*Break*"},
        {"Ctrl+Break", {"12", kCtrlBreak}, "? 12*Break*"},
        {"cursor inside the line", {"1234", kHome, kRight, kCtrlC}, "? 1234*Break*"},
        {"in insert mode", {"1234", kHome, kIns, kCtrlC}, "? 1234*Break*"},
    };
    for (const StopCase& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        // Sends the program's output to the console as well, so that *Break* can be looked for on
        // row 1 behind the typed text.
        host.outputConsole = true;
        putText("? ");
        play(c.script);
        // editLine only reports how the line ended, and stopForLineEnding turns a break into the
        // ProgramEnded exception. Both calls stay inside the macro so that it sees the exception.
        EXPECT_THROW(stopForLineEnding(editLine().ending), ProgramEnded);
        EXPECT_EQ(console().rowText(1), padded(c.row1));
        EXPECT_EQ(screen.typedLines.size(), 1u);
        TearDown();
    }
}

// The letters and Ctrl+C share one burst. The run "12" must be entered before the break is acted
// on, or the recorded line would be empty.
TEST_F(LineEditor, BreakTypedAheadFollowsTheRunBeforeIt) {
    putText("? ");
    keys.type("12").press(kCtrlC);
    EXPECT_THROW(stopForLineEnding(editLine().ending), ProgramEnded);
    EXPECT_EQ(host.output, "*Break*");
    EXPECT_EQ(screen.typedLines, std::vector<std::string>{"12"});
}

// No Enter is queued, so the keys run out during the edit. The cursor is at the start at that
// moment, and the message still has to begin on row 3, below both rows of text.
TEST_F(LineEditor, EndOfInputReportsAfterTheTypedText) {
    host.outputConsole = true;
    putText("? ");
    std::string typed = sample(100);
    keys.type(typed).endBurst().press(kHome);
    try {
        stopForLineEnding(editLine().ending);
    } catch (const ProgramEnded& ended) {
        EXPECT_EQ(ended.errorNumber, kInputPastEndOfFile);
    }
    EXPECT_EQ(console().rowText(2), padded(typed.substr(78)));  // the text is not written over
    // Searching backwards from position 0 can match only at the very start, so this tests a prefix
    // and leaves the address after it open.
    EXPECT_EQ(console().rowText(3).rfind("Input past end of file in module PIPEVAL  at address ", 0),
              0u);
    EXPECT_EQ(screen.typedLines, std::vector<std::string>{typed});
}

}  // namespace
}  // namespace pipeval
