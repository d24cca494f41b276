#include "console/line_editor.h"

#include <algorithm>
#include <optional>
#include <string_view>

#include "console/console.h"
#include "console/keyboard.h"

namespace pipeval {

// ---- the key table ------------------------------------------------------------

namespace {

constexpr std::uint8_t kEnter = 13;
constexpr std::uint8_t kEsc = 27;

EditAction actionForControlCode(std::uint8_t code) {
    switch (code) {
        case 0: return EditAction::beep;  // Ctrl+2
        case 1: case 4: case 15: case 16: case 17: case 19:
        case 22: case 23: case 24: case 25: case 26:
            return EditAction::type;  // Ctrl+A, D, O, P, Q, S, V, W, X, Y, Z enter as glyphs
        case 2: return EditAction::wordLeft;       // Ctrl+B
        case 3: return EditAction::breakKey;       // Ctrl+C
        case 5: return EditAction::eraseToEnd;     // Ctrl+E
        case 6: return EditAction::wordRight;      // Ctrl+F
        case 7: return EditAction::beep;           // Ctrl+G
        case 8: return EditAction::backspace;      // Backspace, Ctrl+H
        case 9: return EditAction::tab;            // Tab, Ctrl+I
        case 10: return EditAction::nothing;       // Ctrl+J
        case 11: return EditAction::home;          // Ctrl+K
        case 12: return EditAction::beep;          // Ctrl+L
        case kEnter: return EditAction::enter;     // Enter, Ctrl+M
        case 14: return EditAction::end;           // Ctrl+N
        case 18: return EditAction::toggleInsert;  // Ctrl+R
        case 20: return EditAction::functionKeys;  // Ctrl+T
        case 21: return EditAction::eraseLine;     // Ctrl+U
        case kEsc: return EditAction::eraseLine;
        case 28: return EditAction::right;         // Ctrl+backslash
        case 29: return EditAction::left;          // Ctrl+]
        default: return EditAction::beep;          // Ctrl+^, Ctrl+_
    }
}

bool altBeeps(std::uint8_t code) {
    return isWordCharacter(static_cast<char>(code)) || code == '-' || code == '=';
}

EditAction actionForCharacter(const Key& key) {
    if (key.code == 3) return EditAction::breakKey;  // Ctrl+C, whatever else is held
    if (key.alt) return altBeeps(key.code) ? EditAction::beep : EditAction::ignore;
    if (key.code == 9 && key.shift) return EditAction::beep;  // back tab
    if (key.code < 32) return actionForControlCode(key.code);
    return EditAction::type;
}

bool isFunctionKey(SpecialKey s) { return s >= SpecialKey::f1 && s <= SpecialKey::f12; }

// Special keys held with Ctrl.
EditAction actionForCtrlSpecial(SpecialKey s) {
    switch (s) {
        case SpecialKey::left: return EditAction::wordLeft;
        case SpecialKey::right: return EditAction::wordRight;
        case SpecialKey::end: return EditAction::eraseToEnd;
        case SpecialKey::home:
        case SpecialKey::pageUp:
        case SpecialKey::pageDown: return EditAction::beep;
        default: return EditAction::ignore;
    }
}

// Special keys alone or with Shift, which does not change them.
EditAction actionForPlainSpecial(SpecialKey s) {
    switch (s) {
        case SpecialKey::up:
        case SpecialKey::down:
        case SpecialKey::pageUp:
        case SpecialKey::pageDown: return EditAction::beep;
        case SpecialKey::left: return EditAction::left;
        case SpecialKey::right: return EditAction::right;
        case SpecialKey::home: return EditAction::home;
        case SpecialKey::end: return EditAction::end;
        case SpecialKey::insert: return EditAction::toggleInsert;
        case SpecialKey::del: return EditAction::deleteChar;
        default: return EditAction::ignore;
    }
}

EditAction actionForSpecial(const Key& key) {
    SpecialKey s = key.special;
    if (s == SpecialKey::ctrlBreak) return EditAction::breakKey;
    if (s == SpecialKey::shiftTab || s == SpecialKey::printScreen) return EditAction::beep;
    if (isFunctionKey(s)) {
        return key.shift || key.ctrl || key.alt ? EditAction::beep : EditAction::ignore;
    }
    if (key.alt) return EditAction::ignore;
    if (key.ctrl) return actionForCtrlSpecial(s);
    return actionForPlainSpecial(s);
}

}  // namespace

bool isWordCharacter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

EditAction editActionFor(const Key& key) {
    return key.isCharacter() ? actionForCharacter(key) : actionForSpecial(key);
}

bool endsInsertMode(EditAction action) {
    switch (action) {
        case EditAction::enter:
        case EditAction::eraseLine:
        case EditAction::eraseToEnd:
        case EditAction::left:
        case EditAction::right:
        case EditAction::home:
        case EditAction::end:
        case EditAction::wordLeft:
        case EditAction::wordRight:
        case EditAction::nothing:
        case EditAction::breakKey: return true;
        default: return false;
    }
}

// ---- the edit line on the screen ----------------------------------------------

namespace {

struct EditState {
    EditState(Console& screen, Keyboard& keys) : screen(screen), keys(keys) {}
    Console& screen;
    Keyboard& keys;
    std::string text;
    std::size_t cursor = 0;  // 0 (before the first character) to text.size()
    bool insert = false;
    int startRow = 1;        // where line position 0 stands; moves up when the text area scrolls
    int startColumn = 1;
    std::size_t shown = 0;   // characters of the line now on the screen
    bool finished = false;
    LineEnding ending = LineEnding::enter;
};

constexpr std::size_t kNothingChanged = static_cast<std::size_t>(-1);

struct ScreenPosition {
    int row;
    int column;
};

// The line runs on from its start over as many rows as it needs; a position
// after column 80 is column 1 of the next row, so the cursor is never line-full.
ScreenPosition positionOf(const EditState& s, std::size_t p) {
    int offset = s.startColumn - 1 + static_cast<int>(p);
    return {s.startRow + offset / kScreenColumns, offset % kScreenColumns + 1};
}

int lastRowNeeded(const EditState& s) {
    int row = positionOf(s, s.cursor).row;
    if (!s.text.empty()) row = std::max(row, positionOf(s, s.text.size() - 1).row);
    return row;
}

void scrollToFit(EditState& s) {
    for (int last = lastRowNeeded(s); last > kTextAreaRows; --last) {
        s.screen.scrollTextArea();
        --s.startRow;
    }
}

// Shows the line from `from` to its end and blanks the cells a shorter line has freed.
void redraw(EditState& s, std::size_t from) {
    std::size_t end = std::max(s.text.size(), s.shown);
    for (std::size_t p = from; p < end; ++p) {
        ScreenPosition at = positionOf(s, p);
        if (at.row < 1) continue;  // scrolled off the top
        auto code = p < s.text.size() ? static_cast<std::uint8_t>(s.text[p]) : std::uint8_t{' '};
        s.screen.writeCell(at.row, at.column, code);
    }
    s.shown = s.text.size();
}

void placeCursor(const EditState& s) {
    ScreenPosition at = positionOf(s, s.cursor);
    s.screen.setCursor(at.row, at.column);
    s.screen.setCursorShape(s.insert ? CursorShape::halfBlock : CursorShape::underline);
}

// Every verb ends here: the screen shows the line from the first changed position on.
void refresh(EditState& s, std::size_t firstChanged = kNothingChanged) {
    scrollToFit(s);
    if (firstChanged != kNothingChanged) redraw(s, firstChanged);
    placeCursor(s);
}

// ---- the verbs ------------------------------------------------------------------

void sound(EditState& s) {
    s.screen.beep();
    refresh(s);
}

void typeRun(EditState& s, std::string_view run) {
    std::size_t newLength =
        s.insert ? s.text.size() + run.size() : std::max(s.text.size(), s.cursor + run.size());
    if (newLength > kMaxLineLength) return sound(s);
    std::size_t from = s.cursor;
    if (s.insert) {
        s.text.insert(s.cursor, run);
    } else {
        s.text.replace(s.cursor, std::min(run.size(), s.text.size() - s.cursor), run);
    }
    s.cursor += run.size();
    refresh(s, from);
}

void backspace(EditState& s) {
    if (s.text.empty()) return refresh(s);
    if (s.cursor > 0) --s.cursor;
    s.text.erase(s.cursor, 1);
    refresh(s, s.cursor);
}

void deleteChar(EditState& s) {
    if (s.cursor == s.text.size()) return refresh(s);
    s.text.erase(s.cursor, 1);
    refresh(s, s.cursor);
}

void eraseToEnd(EditState& s) {
    s.text.erase(s.cursor);
    refresh(s, s.cursor);
}

void eraseLine(EditState& s) {
    s.cursor = 0;
    eraseToEnd(s);
}

void moveTo(EditState& s, std::size_t position) {
    s.cursor = position;
    refresh(s);
}

void moveLeft(EditState& s) { moveTo(s, s.cursor > 0 ? s.cursor - 1 : 0); }

void moveRight(EditState& s) {
    if (s.cursor == s.text.size()) return typeRun(s, " ");
    moveTo(s, s.cursor + 1);
}

void wordLeft(EditState& s) {
    std::size_t p = s.cursor;
    while (p > 0 && !isWordCharacter(s.text[p - 1])) --p;
    while (p > 0 && isWordCharacter(s.text[p - 1])) --p;
    moveTo(s, p);
}

void wordRight(EditState& s) {
    std::size_t p = s.cursor;
    while (p < s.text.size() && isWordCharacter(s.text[p])) ++p;
    while (p < s.text.size() && !isWordCharacter(s.text[p])) ++p;
    moveTo(s, p);
}

void toggleInsert(EditState& s) {
    s.insert = !s.insert;
    refresh(s);
}

void tab(EditState& s) { typeRun(s, std::string(8 - s.cursor % 8, ' ')); }

void toggleFunctionKeys(EditState& s) {
    s.screen.setFunctionKeyLine(!s.screen.functionKeyLine());
    refresh(s);
}

// Enter with the cursor inside the line moves it past the typed text first, so
// that the output after the line never writes over the rest of it.
void finish(EditState& s) {
    s.cursor = s.text.size();
    refresh(s, s.cursor);
    s.screen.recordTypedLine(s.text, s.startColumn);
    s.finished = true;
}

// The break key and the end of the input leave the typed text where it
// stands; the caller ends the program.
void stopLine(EditState& s, LineEnding ending) {
    s.cursor = s.text.size();
    refresh(s);
    s.screen.recordTypedLine(s.text, s.startColumn);
    s.finished = true;
    s.ending = ending;
}

void handleKey(EditState& s, const Key& key) {
    EditAction action = editActionFor(key);
    if (endsInsertMode(action)) s.insert = false;
    switch (action) {
        case EditAction::type: return typeRun(s, std::string(1, static_cast<char>(key.code)));
        case EditAction::enter: return finish(s);
        case EditAction::backspace: return backspace(s);
        case EditAction::deleteChar: return deleteChar(s);
        case EditAction::eraseLine: return eraseLine(s);
        case EditAction::eraseToEnd: return eraseToEnd(s);
        case EditAction::left: return moveLeft(s);
        case EditAction::right: return moveRight(s);
        case EditAction::home: return moveTo(s, 0);
        case EditAction::end: return moveTo(s, s.text.size());
        case EditAction::wordLeft: return wordLeft(s);
        case EditAction::wordRight: return wordRight(s);
        case EditAction::toggleInsert: return toggleInsert(s);
        case EditAction::tab: return tab(s);
        case EditAction::functionKeys: return toggleFunctionKeys(s);
        case EditAction::breakKey: return stopLine(s, LineEnding::breakKey);
        case EditAction::beep: return sound(s);
        case EditAction::nothing:
        case EditAction::ignore: return refresh(s);
    }
}

// ---- reading keys -----------------------------------------------------------------

// The screen is complete, and the cursor shown, before the editor waits; while
// keys are typed ahead the cursor stays hidden.
std::optional<Key> awaitKey(EditState& s) {
    s.screen.setCursorVisible(!s.keys.keyWaiting());
    s.screen.present();
    std::optional<Key> key = s.keys.nextKey();
    s.screen.setCursorVisible(false);
    return key;
}

// What the editor handles next: typed characters gathered while further keys
// are waiting (up to a full run), then the key that ended the gathering, if any.
struct EditStep {
    std::string run;
    std::optional<Key> key;
    bool inputEnded = false;
};

bool isTyped(const Key& key) { return editActionFor(key) == EditAction::type; }

EditStep nextStep(EditState& s) {
    EditStep step;
    std::optional<Key> key = awaitKey(s);
    while (key && isTyped(*key)) {
        step.run.push_back(static_cast<char>(key->code));
        if (step.run.size() == kRunLength || !s.keys.keyWaiting()) return step;
        key = s.keys.nextKey();
    }
    step.key = key;
    step.inputEnded = !key;
    return step;
}

EditState startState(Console& screen, Keyboard& keys) {
    if (screen.cursorColumn() == kLineFullColumn) screen.lineEnd();
    EditState s(screen, keys);
    s.startRow = screen.cursorRow();
    s.startColumn = screen.cursorColumn();
    return s;
}

}  // namespace

EditedLine editLine(Console& screen, Keyboard& keys) {
    EditState s = startState(screen, keys);
    refresh(s);
    while (!s.finished) {
        EditStep step = nextStep(s);
        if (!step.run.empty()) typeRun(s, step.run);
        if (step.inputEnded) {
            stopLine(s, LineEnding::endOfInput);
        } else if (step.key) {
            handleKey(s, *step.key);
        }
    }
    screen.setCursorVisible(false);
    return {std::move(s.text), s.ending};
}

}  // namespace pipeval
