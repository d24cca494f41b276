/*
 * Runs the evaluation dialogue on scripted keys and checks its screens and stored record on the
 * way from the prompts to the menu and round again. A test queues its lines first, then runs the
 * program in a single call, and only afterwards reads the shots and the record. The script usually
 * runs out while the program waits at a prompt, so kInputPastEndOfFile is the expected end and the
 * last shot shows that prompt. A menu answer equal to 1 keeps the pipe and asks for a new defect;
 * the other tested answers start from prompt one.
 */
#include "support/dialogue_fixture.h"

namespace pipeval::testing {
namespace {

constexpr const char* kPrompt1 = "MAXIMUM ALLOWABLE PRESSURE (MAOP) #/SQ. IN.                 ? ";
constexpr const char* kPrompt6 = "ENTER MAXIMUM CORROSION DEPTH (d) INCH                      ? ";

// The first list is taken by value, so the extra lines go onto a copy and the caller's list stays
// as it was.
std::vector<std::string> withLines(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

class Cycle : public DialogueTest {};

TEST_F(Cycle, FirstScreenIsBlueWithPromptOneOnRowOne) {
    EXPECT_EQ(runProgram(), kInputPastEndOfFile);
    const ScreenShot& s = keys.shots.front();
    EXPECT_EQ(s.rows[1], row(kPrompt1));
    for (int r = 2; r <= kScreenRows; ++r) EXPECT_EQ(s.rows[r], row("")) << "row " << r;
    for (int r = 1; r <= kScreenRows; ++r)
        EXPECT_EQ(s.attributes[r], std::string(kScreenColumns, '\x1E')) << "row " << r;
    EXPECT_EQ(s.cursorRow, 1);
    // The prompt is 62 characters long with its trailing blank, so typing starts in column 63.
    EXPECT_EQ(s.cursorColumn, 63);
}

TEST_F(Cycle, SevenValuesOneARow) {
    typeLines(withLines(workedPipe(), {".1"}));
    keys.type("6");  // the input ends before Enter
    EXPECT_EQ(runProgram(), kInputPastEndOfFile);
    const ScreenShot& s = lastScreen();
    const char* expected[] = {
        "MAXIMUM ALLOWABLE PRESSURE (MAOP) #/SQ. IN.                 ? 1000",
        "ENTER OUTSIDE DIAMETER OF PIPE (D) INCHES                   ? 24",
        "ENTER PIPE WALL THICKNESS (t) INCH(ES)                      ? .375",
        "ENTER SPEC.MIN YIELD STRENGTH OF STEEL PIPE (SMYS)  #/SQ.IN.? 52000",
        "ENTER DESIGN FACTOR (F) (.72, .60, .50, .40)                ? .72",
        "ENTER MAXIMUM CORROSION DEPTH (d) INCH                      ? .1",
        "MAXIMUM LOGITUDINAL LENGTH OF CORRODED AREA (L) INCHES      ? 6",
    };
    for (int r = 1; r <= 7; ++r) EXPECT_EQ(s.rows[r], row(expected[r - 1])) << "row " << r;
    EXPECT_EQ(s.rows[8], row(""));
    EXPECT_EQ(session.record.d, 0.1);
    EXPECT_EQ(session.record.L, 0.0);  // its line was never accepted
}

struct Refused {
    const char* typed;
    const char* message;  // nullptr: "Redo from start" only
};

class RefusedLine : public DialogueTest, public ::testing::WithParamInterface<Refused> {};

TEST_P(RefusedLine, EmptyRowMessageRedoAndThePromptAgain) {
    typeLines({GetParam().typed});
    EXPECT_EQ(runProgram(), kInputPastEndOfFile);
    const ScreenShot& s = lastScreen();
    EXPECT_EQ(s.rows[1], row(std::string(kPrompt1) + GetParam().typed));
    EXPECT_EQ(s.rows[2], row(""));
    // Without a message, as for Y, the redo line takes row 3 and the new prompt row 4. With one,
    // as for 1E400, they move down to rows 4 and 5.
    int next = 3;
    if (GetParam().message) {
        EXPECT_EQ(s.rows[next++], row(GetParam().message));
    }
    EXPECT_EQ(s.rows[next++], row("Redo from start"));
    EXPECT_EQ(s.rows[next], row(kPrompt1));
    EXPECT_EQ(s.cursorRow, next);
    EXPECT_EQ(session.record.MAOP, 0.0);
}

INSTANTIATE_TEST_SUITE_P(Lines, RefusedLine,
                         ::testing::Values(Refused{"Y", nullptr}, Refused{"1,2", nullptr},
                                           Refused{"40000%", "Type mismatch"},
                                           Refused{"1E400", "Overflow"}));

std::vector<std::string> oneEvaluation() { return withLines(workedPipe(), {".1", "6"}); }

class InnerCycleAnswer : public DialogueTest, public ::testing::WithParamInterface<const char*> {};

// The spellings all have the value 1, so the menu must compare numbers, not text. Prompt six
// follows the five recap rows because only the defect is asked for again.
TEST_P(InnerCycleAnswer, ShowsTheRecapThenPromptSix) {
    typeLines(withLines(oneEvaluation(), {GetParam()}));
    EXPECT_EQ(runProgram(), kInputPastEndOfFile);
    EXPECT_EQ(session.record.answer, 1.0);
    const ScreenShot& s = lastScreen();
    EXPECT_EQ(s.rows[1], row("MAXIMUM ALLOWABLE OPERATING PRESSURE (MAOP) =  1000 #/sq.in."));
    EXPECT_EQ(s.rows[2], row("OUTSIDE DIAMETER OF PIPE (D) =                         24 Inches"));
    EXPECT_EQ(s.rows[3], row("PIPE WALL THICKNESS (t) =                               .375 Inch"));
    EXPECT_EQ(s.rows[4], row("SPECIFIED MIN.YIELD STRENGTH OF PIPE (SMYS)  =           52000 #/sq.in."));
    EXPECT_EQ(s.rows[5], row("DESIGN FACTOR (F) =                                       .72 "));
    EXPECT_EQ(s.rows[6], row(kPrompt6));
    EXPECT_EQ(s.attributes[25], std::string(kScreenColumns, '\x1E'));
}

INSTANTIATE_TEST_SUITE_P(Answers, InnerCycleAnswer,
                         ::testing::Values("1", "1.0", "+1", "01", "1E0", "1#", "0.1E1"));

class OuterCycleAnswer : public DialogueTest, public ::testing::WithParamInterface<const char*> {};

// 1.5 must not be rounded to 1, nor 11 judged by its first digit, and an empty line must not count
// as 1.
TEST_P(OuterCycleAnswer, StartsAFreshScreenWithPromptOne) {
    typeLines(withLines(oneEvaluation(), {GetParam()}));
    EXPECT_EQ(runProgram(), kInputPastEndOfFile);
    EXPECT_NE(session.record.answer, 1.0);
    const ScreenShot& s = lastScreen();
    EXPECT_EQ(s.rows[1], row(kPrompt1));
    for (int r = 2; r <= kScreenRows; ++r) EXPECT_EQ(s.rows[r], row("")) << "row " << r;
}

INSTANTIATE_TEST_SUITE_P(Answers, OuterCycleAnswer,
                         ::testing::Values("2", "0", "-1", "1.5", "11", "3", ""));

TEST_F(Cycle, InnerCycleComputesWithTheKeptPipe) {
    // After the menu answer only d and L are typed. The expected P' of 1.1 * 1170 * (1 - .1 /
    // .375) = 943.8, shown as 944, needs the wall and design pressure kept from the first round.
    typeLines(withLines(oneEvaluation(), {"1", ".1", "20"}));
    EXPECT_EQ(runProgram(), kInputPastEndOfFile);
    // The long defect of the same pipe, on the second result screen.
    EXPECT_EQ(lastScreen().rows[13], row("  DESIGN PRESS.(P)= 1170 PSI SAFE PRESS.(P') = 944 PSI"));
}

TEST_F(Cycle, RecapShowsStoredValuesNotTypedText) {
    // The typed 24.0 must come back as 24.
    typeLines({"1000", "24.0", ".375", "52000", ".72", ".1", "6", "1"});
    EXPECT_EQ(runProgram(), kInputPastEndOfFile);
    EXPECT_EQ(lastScreen().rows[2], row("OUTSIDE DIAMETER OF PIPE (D) =                         24 Inches"));
}

TEST_F(Cycle, EnterAloneAtTheDiameterPromptStoresZeroAndDividesByZero) {
    // The empty line is accepted as 0 instead of being refused, so the remaining prompts still run
    // and the failure comes only in the calculation.
    typeLines({"1000", "", ".375", "52000", ".72", ".1", "6"});
    EXPECT_EQ(runProgram(), kDivisionByZero);
    EXPECT_NE(host.output.find("Division by zero in module PIPEVAL  at address "), std::string::npos);
}

}  // namespace
}  // namespace pipeval::testing
