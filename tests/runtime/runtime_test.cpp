/*
 * Checks how the program ends: the text of an error or break report, where it is written, and
 * which typed keys survive until the closing key wait. The fixture installs a session with a
 * scripted keyboard and a recording host, and the keyboard copies the screen whenever a key is
 * asked for. An ending arrives as a ProgramEnded exception, so a test can look at host, keys and
 * console afterwards. The last tests cover how sessions nest and what happens when none is
 * installed.
 */
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "console/console.h"
#include "runtime/runtime.h"
#include "support/test_session.h"

namespace pipeval {
namespace {

// A scripted keyboard that keeps every row as it stood when the key wait began.
class SnapshotAtKeyWait : public ScriptedKeyboard {
public:
    std::optional<Key> nextKey() override {
        // Each key request overwrites the copy, so a test sees the screen of the last one. Rows
        // count from 1 and rows[0] stays empty; model must be set before the first request.
        for (int row = 1; row <= kScreenRows; ++row) rows[row] = model->rowText(row);
        cursorRow = model->cursorRow();
        cursorColumn = model->cursorColumn();
        return ScriptedKeyboard::nextKey();
    }
    const Console* model = nullptr;
    std::string rows[kScreenRows + 1];
    int cursorRow = 0, cursorColumn = 0;
};

class RuntimeTest : public ::testing::Test {
protected:
    void SetUp() override {
        keys.model = &console();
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
        // Reached only when how() returns normally; the -1 then goes back beside the recorded
        // failure.
        ADD_FAILURE() << "the program did not end";
        return -1;
    }
    static std::string padded(std::string s) {
        s.resize(kScreenColumns, ' ');
        return s;
    }
    Console& console() { return session.console(); }
    // The report of a failure on a host of its own.
    std::string reportFrom(void (*fail)()) {
        RecordingHost h;
        // Output goes to the fresh host h, so a report is compared without earlier text. The
        // pointer is put back before h goes out of scope.
        session.session.host = &h;
        try {
            fail();
        } catch (const ProgramEnded&) {
        }
        session.session.host = &host;
        return h.output;
    }

    // Declared first because the two references below bind to its members.
    testing_support::TestSession<SnapshotAtKeyWait> session;
    RecordingHost& host = session.host;
    SnapshotAtKeyWait& keys = session.keys;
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
    // regex_match must cover the whole output, so extra text before or after the line fails too.
    EXPECT_TRUE(std::regex_match(host.output, report)) << host.output;
    EXPECT_EQ(keys.keysRead(), 0);  // no key wait with redirected streams
    EXPECT_EQ(host.pauses, 0);
}

// Same error number, different address: only the location can make the two reports differ.
void failHere() { runtimeError(kOverflow, {0x1A60, 0x0042}); }
void failThere() { runtimeError(kOverflow, {0x1C08, 0x0318}); }

TEST_F(RuntimeTest, LocationIsStableAndDiffersBetweenSteps) {
    std::string first = reportFrom(failHere);
    EXPECT_EQ(first, reportFrom(failHere));
    EXPECT_NE(first, reportFrom(failThere));
}

TEST_F(RuntimeTest, KeysTypedBeforeThePauseEndsDoNotEndTheWait) {
    host.inputConsole = host.outputConsole = true;
    // Burst 0 is the keyboard's current burst from the start, so these five keys count as waiting
    // and are discarded without raising keysRead(). The "k" sits in burst 1, survives the discard
    // and is the one key read.
    keys.type("early");   // already waiting when the report is written
    keys.endBurst().type("k");
    endWith([] { runtimeError(kDivisionByZero, {0x1A60, 0x0042}); });
    EXPECT_EQ(host.pauses, 1);
    EXPECT_EQ(keys.discards(), 1);
    EXPECT_EQ(keys.keysRead(), 1);
    EXPECT_EQ(keys.remaining(), 0u);
    EXPECT_TRUE(host.output.empty());  // the report went to the screen
}

TEST_F(RuntimeTest, ConsoleReportLayoutBeforeTheKeyWait) {
    SnapshotAtKeyWait& snap = keys;
    snap.endBurst().type("x");
    host.inputConsole = host.outputConsole = true;
    // This text takes row 1 and its line end moves the cursor to row 2. The report's leading CR LF
    // then leaves row 2 blank and puts the message on row 3.
    console().printText("WITH CORR.LNGTH.", ItemEnd::withLineEnd);
    endWith([] { runtimeError(kDivisionByZero, {0x1A60, 0x0042}); });
    EXPECT_EQ(snap.rows[2], padded(""));
    EXPECT_TRUE(std::regex_match(snap.rows[3], std::regex("Division by zero in module PIPEVAL  at address "
                                                          "[0-9A-F]{4}:[0-9A-F]{4} *")));
    EXPECT_EQ(snap.rows[4], padded(""));
    EXPECT_EQ(snap.rows[5], padded("Hit any key to return to system"));
    EXPECT_EQ(snap.cursorRow, 5);
    // The prompt has 31 characters, so the cursor waits in column 32.
    EXPECT_EQ(snap.cursorColumn, 32);
}

TEST_F(RuntimeTest, BreakWritesAtTheCursorThenHitAnyKeyOnTheNextRow) {
    SnapshotAtKeyWait& snap = keys;
    snap.endBurst().type("q");
    host.inputConsole = host.outputConsole = true;
    console().printText("PROMPT? 12", ItemEnd::noLineEnd);
    endWith(breakStop);
    EXPECT_EQ(snap.rows[1], padded("PROMPT? 12*Break*"));
    EXPECT_EQ(snap.rows[2], padded("Hit any key to return to system"));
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
    // SetUp chose colours 14 on 1, so 0x07 here has to come from the ending.
    EXPECT_EQ(console().attribute(), 0x07);
    EXPECT_EQ(console().cell(1, 1), (Cell{' ', 0x07}));
    EXPECT_FALSE(console().functionKeyLine());
    EXPECT_TRUE(console().cursorVisible());
}

}  // namespace
}  // namespace pipeval

namespace pipeval {
namespace {

TEST(SessionScope, PutsBackTheSessionBeforeIt) {
    testing_support::TestSession<> outer;
    {
        testing_support::TestSession<> inner;
        EXPECT_EQ(&session(), &inner.session);
    }
    EXPECT_EQ(&session(), &outer.session);
}

TEST(SessionScope, UsingNoneAbortsWithAMessage) {
    EXPECT_DEATH(session(), "no session installed");
}

// The console's refusals are reported by the frame of the console's session.
TEST(SessionScope, TheConsoleOfASessionReportsItsRefusals) {
    testing_support::TestSession<> quiet;
    EXPECT_THROW(quiet.console().setScreenMode(1, std::nullopt, std::nullopt, std::nullopt), ProgramEnded);
    // A find() result of 0 means the output starts with this text; the address digits after it are
    // left open.
    EXPECT_EQ(quiet.host.output.find("\r\nIllegal function call in module PIPEVAL  at address "), 0u)
        << quiet.host.output;
}

}  // namespace
}  // namespace pipeval
