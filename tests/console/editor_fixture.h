#pragma once
// A fresh console, keyboard and host for tests of the line editor and the input
// statement, with a recorder of what the screen showed at every wait for a key.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "console/input.h"
#include "console/key.h"
#include "console/line_editor.h"
#include "support/recording_host.h"
#include "support/scripted_keyboard.h"
#include "support/test_session.h"

namespace pipeval::testing_support {

// The screen and cursor at one present().
struct Snapshot {
    std::array<std::string, kScreenRows + 1> rows;  // rows[1] to rows[25]
    int row = 0;
    int column = 0;
    bool visible = false;
    CursorShape shape = CursorShape::underline;
};

class ScreenRecorder : public ConsoleObserver {
public:
    const Console* model = nullptr;
    std::vector<Snapshot> presents;
    std::vector<std::string> typedLines;
    std::vector<std::string> events;  // "typed:<line>" and "lineEnd", in order
    int beeps = 0;

    void present() override {
        const Console& c = *model;
        Snapshot s;
        for (int row = 1; row <= kScreenRows; ++row) s.rows[row] = c.rowText(row);
        s.row = c.cursorRow();
        s.column = c.cursorColumn();
        s.visible = c.cursorVisible();
        s.shape = c.cursorShape();
        presents.push_back(s);
    }
    void bell() override { ++beeps; }
    void lineTyped(std::string_view text, int /*startColumn*/) override {
        typedLines.emplace_back(text);
        events.push_back("typed:" + std::string(text));
    }
    void lineEnded() override { events.emplace_back("lineEnd"); }

    // The screen as the operator last saw it while the editor waited for a key.
    const Snapshot& lastWait() const {
        for (auto it = presents.rbegin(); it != presents.rend(); ++it)
            if (it->visible) return *it;
        ADD_FAILURE() << "the cursor was never shown";
        return presents.back();
    }
    std::vector<Snapshot> waits() const {
        std::vector<Snapshot> shown;
        for (const Snapshot& s : presents)
            if (s.visible) shown.push_back(s);
        return shown;
    }
};

inline std::string padded(std::string_view text) {
    std::string row(text);
    row.resize(kScreenColumns, ' ');
    return row;
}

inline Key ctrl(char letter) { return Key::character(static_cast<std::uint8_t>(letter - 'a' + 1)); }

inline const Key kEnterKey = Key::character(13);
inline const Key kBackspace = Key::character(8);
inline const Key kTab = Key::character(9);
inline const Key kEsc = Key::character(27);
inline const Key kCtrlC = Key::character(3);
inline const Key kLeft = Key::of(SpecialKey::left);
inline const Key kRight = Key::of(SpecialKey::right);
inline const Key kHome = Key::of(SpecialKey::home);
inline const Key kEnd = Key::of(SpecialKey::end);
inline const Key kIns = Key::of(SpecialKey::insert);
inline const Key kDel = Key::of(SpecialKey::del);
inline const Key kCtrlLeft = Key::of(SpecialKey::left, false, true);
inline const Key kCtrlRight = Key::of(SpecialKey::right, false, true);
inline const Key kCtrlEnd = Key::of(SpecialKey::end, false, true);
inline const Key kCtrlBreak = Key::of(SpecialKey::ctrlBreak);

// One step of a key script: a text typed one character at a time, or one key.
struct Stroke {
    Stroke(const char* text) : text(text) {}
    Stroke(std::string text) : text(std::move(text)) {}
    Stroke(Key key) : key(key), isKey(true) {}
    std::string text;
    Key key;
    bool isKey = false;
};
using Script = std::vector<Stroke>;

// The line editor and the input statement on a session of the test's own.
class EditorTest : public ::testing::Test {
protected:
    // Also called again inside a test that runs a table of cases.
    void SetUp() override {
        keys = ScriptedKeyboard();
        keys.endBurst();  // the prompt is shown before the first key arrives
        host = RecordingHost();
        screen = ScreenRecorder();
        screen.model = &console();
        console().reset();
        console().attach(&screen);
    }

    Console& console() { return session.session.console; }
    void putText(std::string_view text) {
        for (char c : text) console().putChar(static_cast<std::uint8_t>(c));
    }
    EditedLine editLine() { return pipeval::editLine(console(), keys); }
    LineEnding inputNumber(std::string_view prompt, double& field, LineReader read = readNumber) {
        return pipeval::inputNumber(console(), keys, prompt, field, read);
    }

    // Each stroke arrives on its own, after the editor has shown the last one.
    void play(const Script& script) {
        for (const Stroke& s : script) {
            if (s.isKey) {
                keys.press(s.key).endBurst();
            } else {
                keys.typeEach(s.text);
            }
        }
    }

    TestSession<> session;
    ScriptedKeyboard& keys = session.keys;
    RecordingHost& host = session.host;
    ScreenRecorder screen;
};

}  // namespace pipeval::testing_support
