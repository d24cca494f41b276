// The input statement on the cell model, driven by any key sequence.
//
// Input bytes: [prompt length] [start row] [flags] then keys:
//   0xFF s m  special key s (modulo the number of special keys), modifiers m
//   0xFE c m  character c with modifiers m (bit 0 Shift, bit 1 Ctrl, bit 2 Alt)
//   0xFD      the keys after it arrive later (ends a burst of typed-ahead keys)
//   any other byte: that character
// Flags: bit 0 the function-key line on at the start; bit 1 all keys typed
// ahead in bursts (0xFD separates them), otherwise each key on its own.
//
// A model of the screen (the text rows, the bottom row and the cursor) follows
// the keys with the editor's rules; at every wait for a key the console must
// show exactly the model: the edit line where it belongs, nothing else changed,
// the cursor on the edit cursor (never line-full), the shape of the mode, the
// bell rung as often. Every line stays within 255 characters, every accepted
// line stores the reader's value, and the statement ends only by acceptance,
// the break key or the end of the keys.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "console/console.h"
#include "dialogue/statements.h"
#include "console/input.h"
#include "console/line_editor.h"
#include "numeric/number_reader.h"
#include "support/scripted_keyboard.h"
#include "fuzz/fuzz_check.h"
#include "support/recording_host.h"
#include "runtime/runtime.h"
#include "runtime/session.h"

namespace {

using namespace pipeval;

constexpr std::size_t kMaxKeyBytes = 4096;
constexpr int kSpecialKeys = static_cast<int>(SpecialKey::printScreen);  // up .. printScreen

struct KeyScript {
    ScriptedKeyboard keys;
    std::size_t count = 0;
};

Key withModifiers(Key key, std::uint8_t m) {
    key.shift = (m & 1) != 0;
    key.ctrl = (m & 2) != 0;
    key.alt = (m & 4) != 0;
    return key;
}

void decodeKeys(const std::uint8_t* data, std::size_t size, bool bursts, KeyScript& script) {
    auto press = [&](Key key) {
        script.keys.press(key);
        ++script.count;
        if (!bursts) script.keys.endBurst();
    };
    for (std::size_t i = 0; i < size; ++i) {
        std::uint8_t b = data[i];
        if (b == 0xFF && i + 2 < size) {
            auto s = static_cast<SpecialKey>(1 + data[i + 1] % kSpecialKeys);
            press(withModifiers(Key::of(s), data[i + 2]));
            i += 2;
        } else if (b == 0xFE && i + 2 < size) {
            press(withModifiers(Key::character(data[i + 1]), data[i + 2]));
            i += 2;
        } else if (b == 0xFD) {
            script.keys.endBurst();
        } else {
            press(Key::character(b));
        }
    }
}

// ---- the model of the screen ----------------------------------------------------

struct ScreenModel {
    std::array<std::string, kTextAreaRows + 1> rows;  // rows[1] to rows[24]
    int row = 1;
    int column = 1;
    bool functionKeys = false;

    ScreenModel() {
        for (auto& r : rows) r.assign(kScreenColumns, ' ');
    }
    void scroll() {
        for (int r = 1; r < kTextAreaRows; ++r) rows[r] = rows[r + 1];
        rows[kTextAreaRows].assign(kScreenColumns, ' ');
    }
    void lineEnd() {
        column = 1;
        if (row == kTextAreaRows) scroll();
        else ++row;
    }
    void put(char c) {
        if (column == kLineFullColumn) lineEnd();
        rows[row][column - 1] = c;
        ++column;
    }
    void putText(std::string_view text) {
        for (char c : text) put(c);
    }
    std::string bottomRow() const {
        std::string r(kScreenColumns, ' ');
        if (functionKeys)
            for (int n = 1; n <= 10; ++n) {
                std::string label = std::to_string(n);
                r.replace(8 * (n - 1), label.size(), label);
            }
        return r;
    }
};

bool rowShows(int row, const std::string& expected) {
    for (int column = 1; column <= kScreenColumns; ++column)
        if (pipeval::session().console.cell(row, column).code != static_cast<std::uint8_t>(expected[column - 1])) return false;
    return true;
}

bool isWord(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

// The edit line of one statement, laid out from where the prompt ended.
struct LineModel {
    ScreenModel& screen;
    std::string text;
    std::size_t cursor = 0;
    bool insert = false;
    std::size_t shown = 0;
    int startRow;
    int startColumn;
    int beeps = 0;

    LineModel(ScreenModel& s, int beepsSoFar)
        : screen(s), startRow(s.row), startColumn(s.column), beeps(beepsSoFar) {}

    std::pair<int, int> at(std::size_t p) const {
        int offset = startColumn - 1 + static_cast<int>(p);
        return {startRow + offset / kScreenColumns, offset % kScreenColumns + 1};
    }
    void fit() {
        int last = at(cursor).first;
        if (!text.empty()) last = std::max(last, at(text.size() - 1).first);
        for (; last > kTextAreaRows; --last) {
            screen.scroll();
            --startRow;
        }
    }
    void show() {
        fit();
        for (std::size_t p = 0; p < std::max(text.size(), shown); ++p) {
            auto [r, c] = at(p);
            if (r >= 1) screen.rows[r][c - 1] = p < text.size() ? text[p] : ' ';
        }
        shown = text.size();
    }
    void typeRun(const std::string& run) {
        std::size_t length = insert ? text.size() + run.size() : std::max(text.size(), cursor + run.size());
        if (length > kMaxLineLength) {
            ++beeps;
            return;
        }
        if (insert) text.insert(cursor, run);
        else text.replace(cursor, std::min(run.size(), text.size() - cursor), run);
        cursor += run.size();
        show();
    }
    void key(const Key& k) {
        EditAction action = editActionFor(k);
        if (endsInsertMode(action)) insert = false;
        switch (action) {
            case EditAction::type: typeRun(std::string(1, static_cast<char>(k.code))); break;
            case EditAction::enter:
            case EditAction::breakKey: cursor = text.size(); break;
            case EditAction::backspace:
                if (!text.empty()) {
                    if (cursor > 0) --cursor;
                    text.erase(cursor, 1);
                }
                break;
            case EditAction::deleteChar:
                if (cursor < text.size()) text.erase(cursor, 1);
                break;
            case EditAction::eraseLine: cursor = 0; text.clear(); break;
            case EditAction::eraseToEnd: text.erase(cursor); break;
            case EditAction::left: if (cursor > 0) --cursor; break;
            case EditAction::right:
                if (cursor == text.size()) typeRun(" ");
                else ++cursor;
                break;
            case EditAction::home: cursor = 0; break;
            case EditAction::end: cursor = text.size(); break;
            case EditAction::wordLeft:
                while (cursor > 0 && !isWord(text[cursor - 1])) --cursor;
                while (cursor > 0 && isWord(text[cursor - 1])) --cursor;
                break;
            case EditAction::wordRight:
                while (cursor < text.size() && isWord(text[cursor])) ++cursor;
                while (cursor < text.size() && !isWord(text[cursor])) ++cursor;
                break;
            case EditAction::toggleInsert: insert = !insert; break;
            case EditAction::tab: typeRun(std::string(8 - cursor % 8, ' ')); break;
            case EditAction::functionKeys: screen.functionKeys = !screen.functionKeys; break;
            case EditAction::beep: ++beeps; break;
            case EditAction::nothing:
            case EditAction::ignore: break;
        }
        show();
    }
    // The statement's line end starts from the edit cursor's row.
    void leave() {
        auto [r, c] = at(cursor);
        screen.row = r;
        screen.column = c;
        screen.lineEnd();
    }
};

// ---- the run --------------------------------------------------------------------

struct Bell : ConsoleObserver {
    int rings = 0;
    std::vector<std::string> lines;
    void bell() override { ++rings; }
    void lineTyped(std::string_view text, int /*startColumn*/) override { lines.emplace_back(text); }
};

class StatementModel;

// Hands out the script's keys and has the session check the screen whenever
// the editor waits for a key with none typed ahead.
class WatchedKeyboard : public Keyboard {
public:
    WatchedKeyboard(ScriptedKeyboard& keys, StatementModel& session) : keys_(keys), session_(session) {}
    bool keyWaiting() override { return keys_.keyWaiting(); }
    std::optional<Key> nextKey() override;
    void discardPending() override { keys_.discardPending(); }

private:
    ScriptedKeyboard& keys_;
    StatementModel& session_;
};

class StatementModel {
public:
    StatementModel(std::string prompt, Bell& bell) : prompt_(std::move(prompt)), bell_(bell) {}

    ScreenModel screen;
    bool ended = false;     // the keys ran out
    bool broke = false;     // the break key
    std::string expectedField;

    void startStatement() {
        screen.putText(prompt_);
        screen.putText("? ");
        if (screen.column == kLineFullColumn) screen.lineEnd();
        const int beepsSoFar = line_ ? line_->beeps : 0;
        line_.emplace(screen, beepsSoFar);
    }

    void checkWait() {
        const Console& c = pipeval::session().console;
        const LineModel& m = *line_;
        FUZZ_CHECK(c.cursorVisible(), "cursor hidden while waiting");
        FUZZ_CHECK(c.cursorColumn() >= 1 && c.cursorColumn() <= kScreenColumns, "cursor in column %d",
                   c.cursorColumn());
        auto [r, col] = m.at(m.cursor);
        FUZZ_CHECK(c.cursorRow() == r && c.cursorColumn() == col, "cursor at %d,%d, edit cursor at %d,%d",
                   c.cursorRow(), c.cursorColumn(), r, col);
        FUZZ_CHECK(c.cursorShape() == (m.insert ? CursorShape::halfBlock : CursorShape::underline), "cursor shape");
        FUZZ_CHECK(m.text.size() <= kMaxLineLength, "line of %zu", m.text.size());
        for (int row = 1; row <= kTextAreaRows; ++row)
            FUZZ_CHECK(rowShows(row, screen.rows[row]), "row %d shows\n  '%s'\n  expected\n  '%s'", row,
                       c.rowText(row).c_str(), screen.rows[row].c_str());
        FUZZ_CHECK(c.rowText(kBottomRow) == screen.bottomRow(), "bottom row '%s'", c.rowText(kBottomRow).c_str());
        FUZZ_CHECK(bell_.rings == m.beeps, "%d bells, expected %d", bell_.rings, m.beeps);
        checkTypedLines();
    }

    // The lines the editor reported as typed are the model's, in order.
    void checkTypedLines() const {
        FUZZ_CHECK(bell_.lines == expectedLines, "%zu lines recorded, %zu expected; last '%s'", bell_.lines.size(),
                   expectedLines.size(), bell_.lines.empty() ? "" : bell_.lines.back().c_str());
    }

    // A key handed to the editor; `more` is whether a further key is already waiting.
    void handed(const Key& key, bool more) {
        LineModel& m = *line_;
        if (editActionFor(key) == EditAction::type) {
            run_.push_back(static_cast<char>(key.code));
            if (run_.size() == kRunLength || !more) flushRun();
            return;
        }
        flushRun();
        m.key(key);
        EditAction action = editActionFor(key);
        if (action == EditAction::breakKey) {
            broke = true;
            expectedLines.push_back(m.text);
        }
        if (action == EditAction::enter) endLine();
    }

    void keysEnded() {
        flushRun();
        line_->cursor = line_->text.size();
        line_->show();
        expectedLines.push_back(line_->text);
        ended = true;
    }

    const LineModel& line() const { return *line_; }
    std::optional<double> accepted;  // the value of the last accepted line
    std::vector<std::string> expectedLines;

private:
    void flushRun() {
        if (run_.empty()) return;
        line_->typeRun(run_);
        run_.clear();
    }

    // Enter: the line is read; a refused one brings the messages and the prompt again,
    // an accepted one the next statement (the run asks again at once).
    void endLine() {
        LineModel& m = *line_;
        expectedLines.push_back(m.text);
        m.leave();
        NumberReading reading = readNumber(m.text);
        accepted.reset();
        if (reading.outcome == NumberReading::Outcome::accepted) {
            accepted = reading.value;
        } else {
            screen.lineEnd();
            if (reading.outcome == NumberReading::Outcome::overflow) {
                screen.putText("Overflow");
                screen.lineEnd();
            } else if (reading.outcome == NumberReading::Outcome::typeMismatch) {
                screen.putText("Type mismatch");
                screen.lineEnd();
            }
            screen.putText("Redo from start");
            screen.lineEnd();
        }
        startStatement();
    }

    std::string prompt_;
    Bell& bell_;
    std::optional<LineModel> line_;
    std::string run_;
};

std::optional<Key> WatchedKeyboard::nextKey() {
    if (!keys_.keyWaiting()) session_.checkWait();
    std::optional<Key> key = keys_.nextKey();
    if (key) session_.handed(*key, keys_.keyWaiting());
    else session_.keysEnded();
    return key;
}

std::string promptOf(std::size_t length) {
    std::string prompt;
    for (std::size_t i = 0; i < length; ++i) prompt.push_back(static_cast<char>('A' + i % 26));
    return prompt;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3) return 0;
    const std::size_t promptLength = data[0] % 170;
    const int startRow = 1 + data[1] % kTextAreaRows;
    const bool functionKeys = (data[2] & 1) != 0;
    const bool bursts = (data[2] & 2) != 0;

    KeyScript script;
    script.keys.endBurst();  // the prompt is shown before the first key arrives
    decodeKeys(data + 3, std::min(size - 3, kMaxKeyBytes), bursts, script);

    Bell bell;
    StatementModel session(promptOf(promptLength), bell);
    RecordingHost host;
    WatchedKeyboard keyboard(script.keys, session);
    pipeval::Session program(keyboard, host);
    SessionScope installed(program);
    Console& c = program.console;
    c.attach(&bell);

    if (functionKeys) c.setFunctionKeyLine(true);
    session.screen.functionKeys = functionKeys;
    for (int row = 1; row < startRow; ++row) {
        std::string marker = "marker of row " + std::to_string(row) + std::string(row, '~');
        c.printText(marker, ItemEnd::withLineEnd);
        session.screen.putText(marker);
        session.screen.lineEnd();
    }
    session.startStatement();

    bool endedProgram = false;
    try {
        for (;;) {
            double field = -1.0;
            LineEnding ending = inputNumber(c, keyboard, promptOf(promptLength), field);
            if (ending != LineEnding::enter) stopForLineEnding(ending);
            FUZZ_CHECK(session.accepted.has_value(), "a statement returned for a refused line");
            FUZZ_CHECK(std::memcmp(&field, &*session.accepted, sizeof field) == 0, "stored %a, read %a", field,
                       *session.accepted);
        }
    } catch (const ProgramEnded&) {
        endedProgram = true;
    }
    FUZZ_CHECK(endedProgram, "the statement did not end the program");
    FUZZ_CHECK(session.broke != session.ended, "ended by break %d, by end of keys %d", session.broke, session.ended);
    if (session.broke) {
        FUZZ_CHECK(host.output == "*Break*", "break wrote '%s'", host.output.c_str());
    } else {
        FUZZ_CHECK(host.output.find("\r\nInput past end of file in module PIPEVAL  at address ") == 0,
                   "end of keys wrote '%s'", host.output.c_str());
    }
    session.checkTypedLines();
    FUZZ_CHECK(bell.rings == session.line().beeps, "%d bells, expected %d", bell.rings, session.line().beeps);

    return 0;
}
