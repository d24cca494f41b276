// The evaluation dialogue of the real program in a pseudo-terminal: its screens
// row for row, their colours and the cursor, the menu, the break key and the
// fatal error report.
#include <regex>

#include <gtest/gtest.h>

#include "e2e/program_e2e.h"

namespace pipeval::e2e {
namespace {

// The rows of prompts 1 to `count` as the worked example types them, the
// cursor waiting on the next row's prompt.
Screen workedPromptsScreen(std::size_t count) {
    std::vector<std::string> rows = workedPromptRows();
    rows.resize(count);
    if (count < dataPrompts().size()) rows.emplace_back(dataPrompts()[count]);
    return {screenRows(rows), static_cast<int>(count) + 1, kTypingColumn};
}

TEST(Dialogue, FirstScreenIsBlueWithPromptOneAndTheCursorWhereTypingStarts) {
    PtyTerminal t({kProgramUnderTest});
    ASSERT_TRUE(waitForScreen(t, firstScreen())) << t.screenText();
    expectScreen(t, firstScreen());
    expectColours(t, kYellowOnBlue);
    EXPECT_TRUE(t.altScreen());
}

TEST(Dialogue, WorkedExampleOneValueARowThenTheWholeResultScreen) {
    PtyTerminal t({kProgramUnderTest});
    ASSERT_TRUE(waitForScreen(t, firstScreen())) << t.screenText();
    std::vector<std::string> lines = workedLines();
    for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
        SCOPED_TRACE(lines[i]);
        typeLines(t, {lines[i]});
        ASSERT_TRUE(waitForScreen(t, workedPromptsScreen(i + 1))) << t.screenText();
        expectColours(t, kYellowOnBlue);
    }
    t.type(lines.back());  // L typed, not yet entered: all seven rows stand
    Screen seven{screenRows(workedPromptRows()), 7, kTypingColumn + 1};
    ASSERT_TRUE(waitForScreen(t, seven)) << t.screenText();

    t.type("\r");
    ASSERT_TRUE(waitForScreen(t, workedResultScreen())) << t.screenText();
    expectScreen(t, workedResultScreen());
    expectColours(t, kYellowOnBlue);
}

// At 80x24 the program shows rows 1-24 of its screen, the text area, where
// all its dialogue stands.
TEST(Dialogue, WorkedExampleOnATerminalOfTwentyFourRows) {
    PtyTerminal::Options options;
    options.rows = 24;
    PtyTerminal t({kProgramUnderTest}, options);
    const Screen expected = workedResultScreen();
    auto showsTextArea = [&] {
        for (int row = 1; row <= kRows - 1; ++row)
            if (t.rowText(row) != expected.rows[row - 1]) return false;
        return t.cursor().visible && t.cursor().row == expected.cursorRow &&
               t.cursor().column == expected.cursorColumn;
    };
    ASSERT_TRUE(t.waitForText(1, kPrompt1)) << t.screenText();
    typeLines(t, workedLines());
    ASSERT_TRUE(t.waitUntil(showsTextArea)) << t.screenText();
    EXPECT_EQ(t.screenText().find("enlarge it"), std::string::npos);
}

struct Refused {
    const char* typed;
    const char* message;  // nullptr: "Redo from start" alone
};

TEST(Dialogue, RefusedLineGetsAnEmptyRowTheMessageRedoAndThePromptAgain) {
    for (Refused r : {Refused{"Y", nullptr}, Refused{"1,2", nullptr}, Refused{"40000%", "Type mismatch"},
                      Refused{"1E400", "Overflow"}}) {
        SCOPED_TRACE(r.typed);
        PtyTerminal t({kProgramUnderTest});
        ASSERT_TRUE(waitForScreen(t, firstScreen())) << t.screenText();
        typeLines(t, {r.typed});
        std::vector<std::string> rows = {std::string(kPrompt1) + r.typed, ""};
        if (r.message) rows.emplace_back(r.message);
        rows.emplace_back("Redo from start");
        rows.emplace_back(kPrompt1);
        Screen again{screenRows(rows), static_cast<int>(rows.size()), kTypingColumn};
        ASSERT_TRUE(waitForScreen(t, again)) << t.screenText();
        expectColours(t, kYellowOnBlue);

        // The prompt asked again takes a good line: the dialogue goes on below it.
        typeLines(t, {"1000"});
        rows.back() += "1000";
        rows.emplace_back(kPrompt2);
        ASSERT_TRUE(waitForScreen(t, {screenRows(rows), static_cast<int>(rows.size()), kTypingColumn}))
            << t.screenText();
    }
}

// Types the worked example at prompt 1 and waits for its result screen at the
// menu prompt. Keys are typed once the program reads its terminal: typed
// before, the terminal's own line mode turns Enter into a line feed.
void reachWorkedResult(PtyTerminal& t) {
    ASSERT_TRUE(waitForScreen(t, firstScreen())) << t.screenText();
    typeLines(t, workedLines());
    ASSERT_TRUE(waitForScreen(t, workedResultScreen())) << t.screenText();
}

TEST(Dialogue, MenuAnswersOfOneShowTheRecapAndPromptSix) {
    PtyTerminal t({kProgramUnderTest});
    reachWorkedResult(t);
    for (const char* answer : {"1", "1.0", "+1", "01", "1E0", "1#", "0.1E1"}) {
        SCOPED_TRACE(answer);
        typeLines(t, {answer});
        ASSERT_TRUE(waitForScreen(t, workedRecapScreen())) << t.screenText();
        expectColours(t, kYellowOnBlue);
        typeLines(t, {".1", "6"});  // the same defect of the same pipe: the same result screen
        ASSERT_TRUE(waitForScreen(t, workedResultScreen())) << t.screenText();
    }
}

TEST(Dialogue, OtherMenuAnswersStartAFreshScreenWithPromptOne) {
    PtyTerminal t({kProgramUnderTest});
    reachWorkedResult(t);
    for (const char* answer : {"2", "0", "-1", "1.5", "11", ""}) {
        SCOPED_TRACE(std::string("answer \"") + answer + "\"");
        typeLines(t, {answer});
        ASSERT_TRUE(waitForScreen(t, firstScreen())) << t.screenText();
        expectColours(t, kYellowOnBlue);
        reachWorkedResult(t);
    }
}

TEST(Dialogue, MenuLineThatIsNoNumberIsAskedAgain) {
    PtyTerminal t({kProgramUnderTest});
    reachWorkedResult(t);
    typeLines(t, {"Y"});
    // The menu's second row keeps the typed Y; below it the empty row, "Redo
    // from start" and the menu prompt again on the last two rows of the text area.
    std::vector<std::string> rows = workedResultScreen().rows;
    rows[19] = padded(std::string(kMenuRow2) + "Y");
    rows[21] = padded("Redo from start");
    rows[22] = padded(kMenuRow1);
    rows[23] = padded(kMenuRow2);
    Screen again{rows, 24, kMenuTypingColumn};
    ASSERT_TRUE(waitForScreen(t, again)) << t.screenText();
    typeLines(t, {"1"});
    ASSERT_TRUE(waitForScreen(t, workedRecapScreen())) << t.screenText();
}

TEST(Dialogue, BreakAfterTypingShowsBreakThenWaitsForAKeyAndGivesTheTerminalBack) {
    PtyTerminal t({kProgramUnderTest});
    ASSERT_TRUE(waitForScreen(t, firstScreen())) << t.screenText();
    t.type("12");
    ASSERT_TRUE(waitForScreen(t, {screenRows({std::string(kPrompt1) + "12"}), 1, kTypingColumn + 2}));
    t.type("\x03");
    std::vector<std::string> broken = screenRows({std::string(kPrompt1) + "12*Break*", std::string(kHitAnyKey)});
    ASSERT_TRUE(t.waitUntil([&] { return t.rowText(1) == broken[0] && t.rowText(2) == broken[1]; }))
        << t.screenText();
    for (int row = 1; row <= kRows; ++row) EXPECT_EQ(t.rowText(row), broken[row - 1]) << "row " << row;
    expectColours(t, kYellowOnBlue);
    EXPECT_TRUE(t.running());

    ASSERT_TRUE(endKeyWait(t)) << t.screenText();
    EXPECT_EQ(t.exitCode(), 0);
    expectTerminalAsFound(t);
}

TEST(Dialogue, BreakAtTheMenuPrompt) {
    PtyTerminal t({kProgramUnderTest});
    reachWorkedResult(t);
    t.type("2\x03");
    ASSERT_TRUE(t.waitForText(21, std::string(kHitAnyKey))) << t.screenText();
    EXPECT_EQ(t.rowText(20), padded(std::string(kMenuRow2) + "2*Break*"));
    ASSERT_TRUE(endKeyWait(t)) << t.screenText();
    EXPECT_EQ(t.exitCode(), 0);
    expectTerminalAsFound(t);
}

// "<message> in module PIPEVAL  at address XXXX:XXXX", padded to the row.
bool isReportRow(const std::string& row, const std::string& message) {
    static const std::string address = " in module PIPEVAL  at address [0-9A-F]{4}:[0-9A-F]{4} *";
    return std::regex_match(row, std::regex(message + address)) && row.size() == static_cast<std::size_t>(kColumns);
}

// Waits for the report of `message` on `reportRow` with the key wait below it
// and checks the rows from the report's own line end down.
void expectReportAndKeyWait(PtyTerminal& t, int reportRow, const std::string& message) {
    ASSERT_TRUE(t.waitUntil([&] { return t.rowText(reportRow + 2) == padded(kHitAnyKey); })) << t.screenText();
    EXPECT_EQ(t.rowText(reportRow - 1), padded(""));
    EXPECT_TRUE(isReportRow(t.rowText(reportRow), message)) << t.rowText(reportRow);
    EXPECT_EQ(t.rowText(reportRow + 1), padded(""));
    for (int row = reportRow + 3; row <= kRows; ++row) EXPECT_EQ(t.rowText(row), padded("")) << "row " << row;
    expectColours(t, kYellowOnBlue);
}

TEST(Dialogue, ZeroDiameterEndsWithTheDivisionByZeroReport) {
    PtyTerminal t({kProgramUnderTest});
    ASSERT_TRUE(waitForScreen(t, firstScreen())) << t.screenText();
    std::vector<std::string> lines = workedLines();
    lines[1] = "0";
    typeLines(t, lines);
    expectReportAndKeyWait(t, 10, "Division by zero");
    std::vector<std::string> rows = workedPromptRows();
    rows[1] = std::string(kPrompt2) + "0";
    for (int row = 1; row <= 7; ++row) EXPECT_EQ(t.rowText(row), padded(rows[row - 1])) << "row " << row;
    EXPECT_EQ(t.rowText(8), padded(""));  // the empty row before the evaluation

    ASSERT_TRUE(endKeyWait(t)) << t.screenText();
    EXPECT_EQ(t.exitCode(), 0);
    expectTerminalAsFound(t);
}

TEST(Dialogue, NoDepthWithMaopAboveDesignFailsRightAfterTheDepthLine) {
    PtyTerminal t({kProgramUnderTest});
    ASSERT_TRUE(waitForScreen(t, firstScreen())) << t.screenText();
    typeLines(t, {"1200", "24", ".375", "52000", ".72", "0", "6"});
    std::vector<std::string> prompts = {"1200", "24", ".375", "52000", ".72", "0", "6"};
    for (std::size_t i = 0; i < prompts.size(); ++i) prompts[i] = std::string(dataPrompts()[i]) + prompts[i];
    prompts.emplace_back("");
    prompts.emplace_back("CORROSION DEPTH IS LESS THAN 10% OF PIPE WALL. NO RESTRICTINS ON OPERATION.  PRE");
    prompts.emplace_back("SS <ENTER> FOR FURTHER EVALUTION ? ");
    ASSERT_TRUE(waitForScreen(t, {screenRows(prompts), 10, 36})) << t.screenText();
    t.type("\r");  // acknowledged
    expectReportAndKeyWait(t, 20, "Illegal function call");
    std::vector<std::string> rows = {
        "                     ---INPUTTED DATA---",
        "",
        "PIPE DIAMETER  (D)= 24 In.     DESIGN FACTOR(F)= .72 ",
        "WALL THICKNESS(t) = .375 In.   MAX.COR.DPTH(d) = 0 In.",
        "SMYS              = 52000 PSI  MAX COR.LGTH(L) = 6 In.",
        "",
        "                          MAOP  = 1200 PSI",
        "",
        "                       ---CALCULATED DATA---",
        "",
        "                  INTERMEDIATE FACTOR  (A)=  1.786",
        "",
        "  DESIGN PRESS.(P)= 1170 PSI SAFE PRESS.(P') = 1170 PSI",
        "",
        "MAOP EXCEEDS DESIGN PRESSURE (P). VERIFY THAT THIS VARIANCE IS VALID.",
        "REDUCE OPERATING PRESSURE SO IT WILL NOT EXCEED 1170 PSI, SO THAT PIPE",
        "WILL OPERATE LEGEALLY AND SAFELY.",
        "WITH CORR.LNGTH. 6 In., MAXIMUM DEPTH IS 0.0690 In.   A =  1.786",
    };
    for (int row = 1; row <= 18; ++row) EXPECT_EQ(t.rowText(row), padded(rows[row - 1])) << "row " << row;

    ASSERT_TRUE(endKeyWait(t)) << t.screenText();
    EXPECT_EQ(t.exitCode(), 0);
    expectTerminalAsFound(t);
}

}  // namespace
}  // namespace pipeval::e2e
