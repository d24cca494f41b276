// Faults done to the real program in a pseudo-terminal: ending signals and a
// closed terminal while typing, while result screens print and during the
// final key wait; storms of window changes and a window too small, while typing.
// Whatever happens, the terminal is given back as found: modes, main screen,
// visible cursor.
#include <csignal>
#include <string>
#include <vector>
#include <gtest/gtest.h>

#include "console/console.h"
#include "e2e/pty_terminal.h"
#include "support/program_under_test.h"

namespace pipeval::e2e {
namespace {

using pipeval::testing::kProgramUnderTest;

using Strings = std::vector<std::string>;

constexpr std::string_view kFirstPrompt = "MAXIMUM ALLOWABLE PRESSURE (MAOP) #/SQ. IN.";
constexpr std::string_view kMenuEnd = "<CTRL+Break> TO QUIT.?";
// The worked example: a pipe and one defect, up to the menu prompt.
constexpr std::string_view kWorkedExample = "1000\r24\r.375\r52000\r.72\r.1\r6\r";

void expectTerminalGivenBack(const PtyTerminal& t) {
    EXPECT_EQ(termiosDifferences(t.termiosBefore(), t.termiosNow()), Strings{});
    EXPECT_FALSE(t.altScreen());
    EXPECT_TRUE(t.cursor().visible);
}

void startProgram(PtyTerminal& t) {
    ASSERT_TRUE(t.waitForText(1, kFirstPrompt)) << t.screenText();
}

// Many evaluations on the same pipe, typed ahead in one go: result screens
// print one after another for a while.
std::string manyEvaluations(int count) {
    std::string keys(kWorkedExample);
    for (int i = 0; i < count; ++i) keys += "1\r.1\r6\r";
    return keys;
}

// Everything the operator sees: each cell's character and colours, and the cursor.
struct ShownScreen {
    std::vector<std::u32string> rows;
    std::vector<TermColour> foregrounds;
    std::vector<TermColour> backgrounds;
    int cursorRow = 0;
    int cursorColumn = 0;
    bool cursorVisible = false;
    bool operator==(const ShownScreen&) const = default;
};

ShownScreen shownScreen(const PtyTerminal& t) {
    ShownScreen s;
    for (int row = 1; row <= kScreenRows; ++row) {
        s.rows.push_back(t.rowCodePoints(row).substr(0, kScreenColumns));
        for (int column = 1; column <= kScreenColumns; ++column) {
            TermCell c = t.cell(row, column);
            s.foregrounds.push_back(c.codePoint() == U' ' ? TermColour{} : c.foreground);
            s.backgrounds.push_back(c.background);
        }
    }
    // A hidden cursor is nowhere to be seen: only a shown one has a place.
    s.cursorVisible = t.cursor().visible;
    if (s.cursorVisible) {
        s.cursorRow = t.cursor().row;
        s.cursorColumn = t.cursor().column;
    }
    return s;
}

// Where two shown screens differ, for failure messages.
std::string differences(const ShownScreen& a, const ShownScreen& b) {
    std::string out;
    if (a.cursorRow != b.cursorRow || a.cursorColumn != b.cursorColumn || a.cursorVisible != b.cursorVisible)
        out += "cursor " + std::to_string(a.cursorRow) + "," + std::to_string(a.cursorColumn) +
               (a.cursorVisible ? " shown" : " hidden") + " -> " + std::to_string(b.cursorRow) + "," +
               std::to_string(b.cursorColumn) + (b.cursorVisible ? " shown" : " hidden") + "\n";
    for (std::size_t i = 0; i < a.foregrounds.size() && i < b.foregrounds.size(); ++i) {
        const int row = static_cast<int>(i) / kScreenColumns + 1, column = static_cast<int>(i) % kScreenColumns + 1;
        if (a.rows[row - 1][column - 1] != b.rows[row - 1][column - 1] || !(a.foregrounds[i] == b.foregrounds[i]) ||
            !(a.backgrounds[i] == b.backgrounds[i])) {
            out += "first differing cell: row " + std::to_string(row) + " column " + std::to_string(column) +
                   " background " + std::to_string(a.backgrounds[i].index) + " -> " +
                   std::to_string(b.backgrounds[i].index) + "\n";
            break;
        }
    }
    return out;
}

// Ends the program the normal way: the break key, then a key at the wait.
void breakAndLeave(PtyTerminal& t) {
    t.type("\x03");
    ASSERT_TRUE(t.waitForScreenText("Hit any key to return to system")) << t.screenText();
    ASSERT_TRUE(t.waitForKeyWait());
    t.type("x");
    ASSERT_TRUE(t.waitForExit()) << t.screenText();
    EXPECT_EQ(t.exitCode(), 0);
    expectTerminalGivenBack(t);
}

// Sends `sig`: the program must end by it, with the terminal given back.
void expectEndedBySignal(PtyTerminal& t, int sig) {
    t.signal(sig);
    ASSERT_TRUE(t.waitForExit());
    EXPECT_EQ(t.exitSignal(), sig);
    expectTerminalGivenBack(t);
}

// Closes the terminal: the program must end at once, by the hang-up.
void expectEndedByHangUp(PtyTerminal& t) {
    t.hangUp();
    ASSERT_TRUE(t.waitForExit());
    EXPECT_EQ(t.exitSignal(), SIGHUP);
}

// ---- ending signals -------------------------------------------------------------

TEST(Faults, EndingSignalWhileTyping) {
    for (int sig : {SIGTERM, SIGHUP}) {
        SCOPED_TRACE(sig);
        PtyTerminal t({kProgramUnderTest});
        startProgram(t);
        t.type("10");
        ASSERT_TRUE(t.waitForText(1, "? 10")) << t.screenText();
        expectEndedBySignal(t, sig);
    }
}

// A signal ignored when the program starts (as nohup leaves SIGHUP) stays
// ignored: the program goes on.
TEST(Faults, AnEndingSignalIgnoredAtTheStartStaysIgnored) {
    for (int sig : {SIGHUP, SIGTERM}) {
        SCOPED_TRACE(sig);
        PtyTerminal::Options options;
        options.ignoredSignals = {sig};
        PtyTerminal t({kProgramUnderTest}, options);
        startProgram(t);
        t.signal(sig);
        t.type("1000\r");
        ASSERT_TRUE(t.waitForText(2, "ENTER OUTSIDE DIAMETER OF PIPE (D) INCHES")) << t.screenText();
        breakAndLeave(t);
    }
}

TEST(Faults, EndingSignalRightAfterTheLastEnter) {
    for (int sig : {SIGTERM, SIGHUP}) {
        SCOPED_TRACE(sig);
        PtyTerminal t({kProgramUnderTest});
        startProgram(t);
        t.type(kWorkedExample.substr(0, kWorkedExample.size() - 2));
        ASSERT_TRUE(t.waitForScreenText("(L) INCHES      ?")) << t.screenText();
        t.type("6\r");
        expectEndedBySignal(t, sig);
    }
}

TEST(Faults, EndingSignalWhileResultScreensPrint) {
    for (int sig : {SIGTERM, SIGHUP}) {
        SCOPED_TRACE(sig);
        PtyTerminal t({kProgramUnderTest});
        startProgram(t);
        t.type(manyEvaluations(300));
        ASSERT_TRUE(t.waitForTextShown("SAFE PRESS.")) << t.screenText();
        ASSERT_TRUE(t.running());
        expectEndedBySignal(t, sig);
    }
}

TEST(Faults, EndingSignalDuringTheFinalKeyWait) {
    for (int sig : {SIGTERM, SIGHUP}) {
        SCOPED_TRACE(sig);
        PtyTerminal t({kProgramUnderTest});
        startProgram(t);
        t.type("12\x03");
        ASSERT_TRUE(t.waitForText(2, "Hit any key to return to system")) << t.screenText();
        ASSERT_TRUE(t.waitForKeyWait());
        expectEndedBySignal(t, sig);
    }
}

// ---- the terminal closed ----------------------------------------------------------
// Once the terminal is gone there are no modes left to compare: the program
// must end, by the hang-up, at once.

TEST(Faults, TerminalClosedWhileTyping) {
    PtyTerminal t({kProgramUnderTest});
    startProgram(t);
    t.type("10");
    ASSERT_TRUE(t.waitForText(1, "? 10")) << t.screenText();
    expectEndedByHangUp(t);
}

TEST(Faults, TerminalClosedWhileResultScreensPrint) {
    PtyTerminal t({kProgramUnderTest});
    startProgram(t);
    t.type(manyEvaluations(300));
    ASSERT_TRUE(t.waitForTextShown("SAFE PRESS.")) << t.screenText();
    ASSERT_TRUE(t.running());
    expectEndedByHangUp(t);
}

TEST(Faults, TerminalClosedDuringTheFinalKeyWait) {
    PtyTerminal t({kProgramUnderTest});
    startProgram(t);
    t.type("\x03");
    ASSERT_TRUE(t.waitForText(2, "Hit any key to return to system")) << t.screenText();
    ASSERT_TRUE(t.waitForKeyWait());
    expectEndedByHangUp(t);
}

// ---- window changes ------------------------------------------------------------------

TEST(Faults, WindowChangeStormWhileTyping) {
    PtyTerminal t({kProgramUnderTest});
    startProgram(t);
    t.type(kWorkedExample);
    ASSERT_TRUE(t.waitForScreenText(std::string(kMenuEnd))) << t.screenText();
    t.type("1\r.2");
    ASSERT_TRUE(t.waitForScreenText("(d) INCH                      ? .2")) << t.screenText();
    t.settle();
    const ShownScreen before = shownScreen(t);

    const int sizes[][2] = {{30, 100}, {25, 80}, {24, 80}, {25, 79}, {50, 200}, {25, 81}, {26, 80}};
    for (int i = 0; i < 200; ++i) t.resize(sizes[i % 7][0], sizes[i % 7][1]);
    t.resize(25, 80);
    ASSERT_TRUE(t.waitUntil([&] { return shownScreen(t) == before; }))
        << differences(before, shownScreen(t)) << t.screenText();
    t.settle();
    EXPECT_TRUE(shownScreen(t) == before) << t.screenText();

    // Typing goes on where it stood: ".25" is the depth, then the length.
    t.type("5\r");
    ASSERT_TRUE(t.waitForScreenText("? .25")) << t.screenText();
    ASSERT_TRUE(t.waitForScreenText("(L) INCHES      ?")) << t.screenText();
    t.type("6\r");
    ASSERT_TRUE(t.waitForScreenText("MAX.COR.DPTH(d) = .25 In.")) << t.screenText();
    ASSERT_TRUE(t.waitForScreenText(std::string(kMenuEnd))) << t.screenText();
    breakAndLeave(t);
}

TEST(Faults, WindowTooSmallAndBackWhileTyping) {
    PtyTerminal t({kProgramUnderTest});
    startProgram(t);
    t.type("10");
    ASSERT_TRUE(t.waitForText(1, "? 10")) << t.screenText();
    t.settle();
    const ShownScreen before = shownScreen(t);

    for (auto [rows, columns] : {std::pair{23, 80}, std::pair{25, 79}, std::pair{20, 60}}) {
        SCOPED_TRACE(std::to_string(rows) + "x" + std::to_string(columns));
        t.resize(rows, columns);
        ASSERT_TRUE(t.waitForScreenText("enlarge it.")) << t.screenText();
        t.resize(25, 80);
        ASSERT_TRUE(t.waitUntil([&] { return shownScreen(t) == before; }))
        << differences(before, shownScreen(t)) << t.screenText();
    }

    // Keys typed while the window is too small wait, unseen and untaken,
    // until the screen is back; then they count.
    t.resize(20, 60);
    ASSERT_TRUE(t.waitForScreenText("enlarge it.")) << t.screenText();
    t.type("0\r");
    t.settle();
    EXPECT_NE(t.screenText().find("Ctrl+C quits."), std::string::npos) << t.screenText();
    t.resize(25, 80);
    ASSERT_TRUE(t.waitForText(1, "? 100")) << t.screenText();
    ASSERT_TRUE(t.waitForText(2, "ENTER OUTSIDE DIAMETER OF PIPE (D) INCHES")) << t.screenText();
    breakAndLeave(t);
}

// The notice offers Ctrl+C: that one key ends the program (the closing key
// wait, which the notice would hide, is not waited for), with the keys typed
// before it dropped.
TEST(Faults, CtrlCWhileTheWindowIsTooSmallQuits) {
    PtyTerminal t({kProgramUnderTest});
    startProgram(t);
    t.resize(20, 60);
    ASSERT_TRUE(t.waitForScreenText("Ctrl+C quits.")) << t.screenText();
    t.type("12\x03");
    ASSERT_TRUE(t.waitForExit()) << t.screenText();
    EXPECT_EQ(t.exitCode(), 0);
    expectTerminalGivenBack(t);
}

TEST(Faults, WindowChangeDuringTheFinalKeyWait) {
    PtyTerminal t({kProgramUnderTest});
    startProgram(t);
    t.type("7\x03");
    ASSERT_TRUE(t.waitForText(2, "Hit any key to return to system")) << t.screenText();
    ASSERT_TRUE(t.waitForKeyWait());
    const ShownScreen before = shownScreen(t);
    for (int i = 0; i < 50; ++i) t.resize(i % 2 ? 25 : 30, i % 2 ? 80 : 120);
    t.resize(25, 80);
    ASSERT_TRUE(t.waitUntil([&] { return shownScreen(t) == before; }))
        << differences(before, shownScreen(t)) << t.screenText();
    EXPECT_TRUE(t.running());  // a window change is not a key
    t.type("x");
    ASSERT_TRUE(t.waitForExit());
    EXPECT_EQ(t.exitCode(), 0);
    expectTerminalGivenBack(t);
}

// Whatever is typed: random bytes in bursts (escape sequences, UTF-8, control
// codes and all but the break key), then the break key. The program either
// stays at its prompts throughout or ends on its own way with a run-time error
// report and the key wait; either way a key ends it with status 0 and the
// terminal as found.
TEST(Faults, RandomTypingThenBreak) {
    for (unsigned seed : {1u, 2u, 3u}) {
        SCOPED_TRACE(seed);
        PtyTerminal t({kProgramUnderTest});
        startProgram(t);
        unsigned state = seed;
        auto next = [&] { return (state = state * 1103515245u + 12345u) >> 16; };
        for (int burst = 0; burst < 40 && t.running(); ++burst) {
            std::string bytes;
            for (unsigned n = next() % 60; n > 0; --n) {
                unsigned b = next() % 256;
                if (b == 3) b = '7';
                bytes.push_back(static_cast<char>(b));
            }
            t.type(bytes);
            t.settle(5ms);
        }
        t.settle();
        if (t.running() && t.screenText().find("Hit any key to return to system") == std::string::npos) {
            t.type("\x03");
            ASSERT_TRUE(t.waitForScreenText("Hit any key to return to system")) << t.screenText();
        }
        ASSERT_TRUE(t.waitForKeyWait());
        t.type("x");
        ASSERT_TRUE(t.waitForExit()) << t.screenText();
        EXPECT_EQ(t.exitCode(), 0);
        expectTerminalGivenBack(t);
    }
}

// A stop gives the terminal back and a continue takes it again (the program
// here is its own orphaned process group, so the stop itself passes at once).
TEST(Faults, StopAndContinueWhileTyping) {
    PtyTerminal t({kProgramUnderTest});
    startProgram(t);
    t.type("10");
    ASSERT_TRUE(t.waitForText(1, "? 10")) << t.screenText();
    t.settle();
    const ShownScreen before = shownScreen(t);
    for (int i = 0; i < 20; ++i) {
        t.signal(SIGTSTP);
        t.signal(SIGCONT);
    }
    ASSERT_TRUE(t.waitUntil([&] { return t.altScreen() && shownScreen(t) == before; }))
        << differences(before, shownScreen(t)) << t.screenText();
    t.settle();
    EXPECT_TRUE(shownScreen(t) == before) << t.screenText();
    t.type("0\r");
    ASSERT_TRUE(t.waitForText(1, "? 100")) << t.screenText();
    ASSERT_TRUE(t.waitForText(2, "ENTER OUTSIDE DIAMETER OF PIPE (D) INCHES")) << t.screenText();
    breakAndLeave(t);
}

}  // namespace
}  // namespace pipeval::e2e
