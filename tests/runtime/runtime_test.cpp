#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "console/console.h"
#include "support/scripted_keyboard.h"
#include "support/recording_host.h"
#include "runtime/runtime.h"

namespace pipeval {
namespace {

class RuntimeTest : public ::testing::Test {
protected:
    void SetUp() override {
        installRuntimeHost(host);
        installKeyboard(keys);
        console().reset();
        console().setScreenMode(0, 0, 0, std::nullopt);
        console().setColours(14, 1, 0);
        console().clearScreen();
    }
    int endWith(void (*how)()) {
        try {
            how();
        } catch (const ProgramEnded& e) {
            return e.errorNumber;
        }
        ADD_FAILURE() << "the program did not end";
        return -1;
    }
    static std::string padded(std::string s) {
        s.resize(kScreenColumns, ' ');
        return s;
    }
    RecordingHost host;
    ScriptedKeyboard keys;
};

TEST(ErrorMessages, TableAndUnprintable) {
    EXPECT_EQ(errorMessage(5), "Illegal function call");
    EXPECT_EQ(errorMessage(6), "Overflow");
    EXPECT_EQ(errorMessage(11), "Division by zero");
    EXPECT_EQ(errorMessage(13), "Type mismatch");
    EXPECT_EQ(errorMessage(62), "Input past end of file");
    EXPECT_EQ(errorMessage(0), "Unprintable error");
    EXPECT_EQ(errorMessage(7), "Unprintable error");
}

TEST_F(RuntimeTest, RedirectedReportIsOneCrLfLineWithNameAndAddress) {
    EXPECT_EQ(endWith([] { runtimeError(kDivisionByZero, {0x1A60, 0x0042}); }), kDivisionByZero);
    std::regex report("\r\nDivision by zero in module PIPEVAL  at address [0-9A-F]{4}:[0-9A-F]{4}\r\n");
    EXPECT_TRUE(std::regex_match(host.output, report)) << host.output;
    EXPECT_EQ(keys.keysRead(), 0);  // no key wait with redirected streams
    EXPECT_EQ(host.pauses, 0);
}

std::string reportFrom(void (*fail)()) {
    RecordingHost h;
    installRuntimeHost(h);
    try {
        fail();
    } catch (const ProgramEnded&) {
    }
    return h.output;
}

void failHere() { runtimeError(kOverflow, {0x1A60, 0x0042}); }
void failThere() { runtimeError(kOverflow, {0x1C08, 0x0318}); }

TEST_F(RuntimeTest, LocationIsStableAndDiffersBetweenSteps) {
    std::string first = reportFrom(failHere);
    EXPECT_EQ(first, reportFrom(failHere));
    EXPECT_NE(first, reportFrom(failThere));
    installRuntimeHost(host);
}

TEST_F(RuntimeTest, KeysTypedBeforeThePauseEndsDoNotEndTheWait) {
    host.inputConsole = host.outputConsole = true;
    keys.type("early");   // already waiting when the report is written
    keys.endBurst().type("k");
    endWith([] { runtimeError(kDivisionByZero, {0x1A60, 0x0042}); });
    EXPECT_EQ(host.pauses, 1);
    EXPECT_EQ(keys.discards(), 1);
    EXPECT_EQ(keys.keysRead(), 1);
    EXPECT_EQ(keys.remaining(), 0u);
    EXPECT_TRUE(host.output.empty());  // the report went to the screen
}

// Keeps every row as it stood when the key wait began.
class SnapshotAtKeyWait : public ScriptedKeyboard {
public:
    std::optional<Key> nextKey() override {
        for (int row = 1; row <= kScreenRows; ++row) rows[row] = console().rowText(row);
        cursorRow = console().cursorRow();
        cursorColumn = console().cursorColumn();
        return ScriptedKeyboard::nextKey();
    }
    std::string rows[kScreenRows + 1];
    int cursorRow = 0, cursorColumn = 0;
};

TEST_F(RuntimeTest, ConsoleReportLayoutBeforeTheKeyWait) {
    SnapshotAtKeyWait snap;
    snap.endBurst().type("x");
    installKeyboard(snap);
    host.inputConsole = host.outputConsole = true;
    console().printText("WITH CORR.LNGTH.", ItemEnd::withLineEnd);
    endWith([] { runtimeError(kDivisionByZero, {0x1A60, 0x0042}); });
    EXPECT_EQ(snap.rows[2], padded(""));
    EXPECT_TRUE(std::regex_match(snap.rows[3], std::regex("Division by zero in module PIPEVAL  at address "
                                                          "[0-9A-F]{4}:[0-9A-F]{4} *")));
    EXPECT_EQ(snap.rows[4], padded(""));
    EXPECT_EQ(snap.rows[5], padded("Hit any key to return to system"));
    EXPECT_EQ(snap.cursorRow, 5);
    EXPECT_EQ(snap.cursorColumn, 32);
    installKeyboard(keys);
}

TEST_F(RuntimeTest, BreakWritesAtTheCursorThenHitAnyKeyOnTheNextRow) {
    SnapshotAtKeyWait snap;
    snap.endBurst().type("q");
    installKeyboard(snap);
    host.inputConsole = host.outputConsole = true;
    console().printText("PROMPT? 12", ItemEnd::noLineEnd);
    endWith(breakStop);
    EXPECT_EQ(snap.rows[1], padded("PROMPT? 12*Break*"));
    EXPECT_EQ(snap.rows[2], padded("Hit any key to return to system"));
    installKeyboard(keys);
}

TEST_F(RuntimeTest, RedirectedBreakGoesToStandardOutputWithoutKeyWait) {
    keys.type("abc");
    EXPECT_NE(endWith(breakStop), 0);
    EXPECT_EQ(host.output, "*Break*");
    EXPECT_EQ(keys.remaining(), 0u);  // pending keys discarded
}

TEST_F(RuntimeTest, EndingGivesTheDisplayBack) {
    console().setFunctionKeyLine(true);
    endWith([] { runtimeError(kOverflow, {0x1A60, 0x0042}); });
    EXPECT_EQ(console().attribute(), 0x07);
    EXPECT_EQ(console().cell(1, 1), (Cell{' ', 0x07}));
    EXPECT_FALSE(console().functionKeyLine());
    EXPECT_TRUE(console().cursorVisible());
}

}  // namespace
}  // namespace pipeval
