/*
 * Checks the rows an evaluation prints and how the run ends when its arithmetic fails. The base
 * fixture types pipe and defect in one go and compares rows of the last screen; the whole-screen
 * test and the table of cases use it directly. The failure tests have their own way to run,
 * because evaluate expects the input to run out at a prompt, while a failed calculation ends with
 * its own code and a closing key wait. The answers given must match the prompts a case brings up,
 * or later lines land on the wrong prompt.
 */
#include <regex>

#include "support/dialogue_fixture.h"
#include "support/worked_example.h"

namespace pipeval::testing {
namespace {

using Rows = std::vector<std::pair<int, std::string>>;


class ResultScreen : public DialogueTest {
protected:
    // Types the pipe, the defect and any acknowledge answers; the input then runs
    // out at the menu prompt.
    void evaluate(std::vector<std::string> pipe, std::vector<std::string> defect) {
        pipe.insert(pipe.end(), defect.begin(), defect.end());
        typeLines(pipe);
        EXPECT_EQ(runProgram(), kInputPastEndOfFile);
    }
    // Rows that are not listed are not compared, so an empty text is what asserts that a row is
    // blank.
    void expectRows(const Rows& rows) {
        for (const auto& [number, text] : rows)
            EXPECT_EQ(lastScreen().rows[number], row(text)) << "row " << number;
    }
};

TEST_F(ResultScreen, WorkedExampleWholeScreen) {
    evaluate(workedPipe(), {".1", "6"});
    const ScreenShot& s = lastScreen();
    std::vector<std::string> expected = workedExampleResultRows();
    expected.insert(expected.begin(), "");  // counted from row 1
    // Rows below the example's last one become empty strings, so the loop checks them as blank and
    // stays inside the vector.
    expected.resize(kScreenRows + 1);
    for (int r = 1; r <= kScreenRows; ++r) {
        EXPECT_EQ(s.rows[r], row(expected[r])) << "row " << r;
        EXPECT_EQ(s.attributes[r], std::string(kScreenColumns, '\x1E')) << "row " << r;
    }
    EXPECT_EQ(s.cursorRow, 20);
    EXPECT_EQ(s.cursorColumn, 60);
}

struct Case {
    // Also used as the test name suffix, so it must be unique and hold only letters, digits and
    // underscores.
    const char* name;
    std::vector<std::string> pipe;
    // A depth of at most a tenth of the wall, or above .8 of it, needs a third answer: .03 against
    // .0375, .05 against .05, .3000001 against .3. The depth .3 needs none. A missing answer would
    // leave the run at the acknowledge prompt; a surplus one would answer the menu and replace the
    // result screen.
    std::vector<std::string> defect;  // d, L and any acknowledge answers
    Rows rows;
};

// GoogleTest finds this by argument type, so it must stay in the namespace of Case. Without it a
// failure would print the raw bytes of the struct.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class WorkedVariants : public ResultScreen, public ::testing::WithParamInterface<Case> {};

TEST_P(WorkedVariants, RowsAsQuoted) {
    evaluate(GetParam().pipe, GetParam().defect);
    expectRows(GetParam().rows);
}

// For the worked pipe P = 2 * 52000 * .375 / 24 * .72 = 1170. In LongDefect A = .893 * 20 / 3 =
// 5.953, where 3 is the root of 24 * .375. In ShallowDefectHasInfiniteLength P' is held to P. A
// MAOP equal to P brings no variance row; 1010 against 1000 does. For the negative length,
// truncation goes down to -1.788, not toward zero.
INSTANTIATE_TEST_SUITE_P(
    Defects, WorkedVariants,
    ::testing::Values(
        Case{"LongDefect", workedPipe(), {".1", "20"},
             {{11, "                  INTERMEDIATE FACTOR  (A)=  5.953"},
              {13, "  DESIGN PRESS.(P)= 1170 PSI SAFE PRESS.(P') = 944 PSI"},
              {15, "REDUCE OPERATING PRESSURE SO IT WILL NOT EXCEED 944 PSI, SO THAT PIPE"},
              {16, "WILL OPERATE LEGEALLY AND SAFELY."},
              {17, "WITH CORR.LNGTH. 20 In., MAX.DEPTH IS 0.0840 Inch.  A =   5.953"},
              {18, "WITH CORR.DEPTH .1 In., MAX. LENGTH IS  13.440 In. A =   4.000"},
              {19, ""}}},
        Case{"DeepShortDefect", workedPipe(), {".3", "6"},
             {{13, "  DESIGN PRESS.(P)= 1170 PSI SAFE PRESS.(P') = 812 PSI"},
              {15, "REDUCE OPERATING PRESSURE SO IT WILL NOT EXCEED 812 PSI, SO THAT PIPE"},
              {16, "WILL OPERATE LEGEALLY AND SAFELY."},
              {17, "WITH CORR.LNGTH. 6 In., MAXIMUM DEPTH IS 0.2020 In.   A =  1.786"},
              {18, "WITH CORR.DEPTH .3 In., MAX. LENGTH IS   2.973 In. A =   0.885"},
              {19, ""}}},
        Case{"ShallowDefectHasInfiniteLength", workedPipe(), {".03", "6", ""},
             {{13, "  DESIGN PRESS.(P)= 1170 PSI SAFE PRESS.(P') = 1170 PSI"},
              {15, "PIPE MAY BE OPERATED SAFELY AT MAOP, 1000 PSI"},
              {16, "WITH CORR.LNGTH. 6 In., MAXIMUM DEPTH IS 0.2020 In.   A =  1.786"},
              {17, ""},
              {18, "  WITH CORR.DEPTH .03 In., MAX. LENGTH IS INFINITY.  A = "},
              {19, "  5.000"},
              {20, ""},
              {21, std::string(kMenuRow1)}}},
        Case{"DepthAboveEightyPercent", workedPipe(), {".3000001", "6", ""},
             {{4, "WALL THICKNESS(t) = .375 In.   MAX.COR.DPTH(d) = .3000001 In."},
              {15, "REPAIR OF REPLACE PIPE BECAUSE CORROSION DEPTH EXCEEDS .8t."},
              {16, "REDUCE OPERATING PRESSURE SO IT WILL NOT EXCEED 812 PSI, SO THAT PIPE"},
              {17, "WILL OPERATE LEGEALLY AND SAFELY."},
              {18, "WITH CORR.LNGTH. 6 In., MAXIMUM DEPTH IS 0.2020 In.   A =  1.786"},
              {19, "WITH CORR.DEPTH .3000001 In., MAX. LENGTH IS   2.973 In. A =   0.885"},
              {20, "!!! BUT .3000001  Inch EXCEEDS ALLOWABLE CORROSION DEPTH !!!"},
              {21, ""}}},
        Case{"FractionalMaopJustAboveSafePressure", {"1159.5", "24", ".375", "52000", ".72"}, {".1", "6"},
             {{7, "                          MAOP  = 1159.5 PSI"},
              {15, "REDUCE OPERATING PRESSURE SO IT WILL NOT EXCEED 1159 PSI, SO THAT PIPE"},
              {16, "WILL OPERATE LEGEALLY AND SAFELY."}}},
        Case{"MaopAboveDesignPressure", {"1010", "36", ".5", "50000", ".72"}, {".05", "6", ""},
             {{13, "  DESIGN PRESS.(P)= 1000 PSI SAFE PRESS.(P') = 1000 PSI"},
              {15, "MAOP EXCEEDS DESIGN PRESSURE (P). VERIFY THAT THIS VARIANCE IS VALID."},
              {16, "REDUCE OPERATING PRESSURE SO IT WILL NOT EXCEED 1000 PSI, SO THAT PIPE"},
              {17, "WILL OPERATE LEGEALLY AND SAFELY."},
              {19, "WITH CORR.DEPTH .05 In., MAX. LENGTH IS  18.598 In. A =   3.914"}}},
        Case{"NegativeLengthRoundsTheDepthLinesFactor", workedPipe(), {".1", "-6"},
             {{11, "                  INTERMEDIATE FACTOR  (A)= -1.788"},  // truncated: -1.7870000848...
              {16, "WITH CORR.LNGTH.-6 In., MAXIMUM DEPTH IS 0.2020 In.   A = -1.787"}}},  // rounded
        Case{"MaopEqualToDesignPressureIsNotAboveIt", {"1170", "24", ".375", "52000", ".72"}, {".1", "6"},
             {{13, "  DESIGN PRESS.(P)= 1170 PSI SAFE PRESS.(P') = 1159 PSI"},
              {15, "REDUCE OPERATING PRESSURE SO IT WILL NOT EXCEED 1159 PSI, SO THAT PIPE"},
              {16, "WILL OPERATE LEGEALLY AND SAFELY."},
              {17, "WITH CORR.LNGTH. 6 In., MAXIMUM DEPTH IS 0.0910 In.   A =  1.786"},
              {18, "WITH CORR.DEPTH .1 In., MAX. LENGTH IS   5.271 In. A =   1.569"}}}),
    [](const auto& info) { return std::string(info.param.name); });

// A failing calculation ends the program right after what was printed before it.
class FailingCalculation : public ResultScreen {
protected:
    int run(std::vector<std::string> lines) {
        // The report and the key prompt are looked for on the screen, so both sides are set as
        // consoles before the run.
        host.inputConsole = host.outputConsole = true;
        typeLines(lines);
        keys.endBurst().type("k");  // the key that ends the closing wait
        return runProgram();
    }
    // The depth line is the last line before the report, which follows on a line of its own.
    void expectReportAfterDepthLine(const std::string& depthLineStart, const char* message) {
        const ScreenShot& s = lastScreen();
        int depthRow = 0;
        for (int r = 1; r <= kScreenRows; ++r)
            if (s.rows[r].rfind(depthLineStart, 0) == 0) depthRow = r;
        ASSERT_GT(depthRow, 0) << "no depth line";
        // Keeps depthRow + 4, the key prompt's row, within the screen.
        ASSERT_LE(depthRow, kScreenRows - 4);
        EXPECT_EQ(s.rows[depthRow + 1], row(""));
        // The match must cover the whole row, so the pattern ends with blanks for the padding. The
        // message goes in unescaped and must hold no regex signs.
        std::regex report(std::string(message) +
                          " in module PIPEVAL  at address [0-9A-F]{4}:[0-9A-F]{4} *");
        EXPECT_TRUE(std::regex_match(s.rows[depthRow + 2], report)) << s.rows[depthRow + 2];
        EXPECT_EQ(s.rows[depthRow + 3], row(""));
        EXPECT_EQ(s.rows[depthRow + 4], row("Hit any key to return to system"));
    }
};

TEST_F(FailingCalculation, MaopAboveDesignWithNoDepthFailsInTheLengthCalculation) {
    // MAOP 1200 is above P, which is 1170. The final empty line acknowledges the prompt that a
    // depth of 0 brings up.
    EXPECT_EQ(run({"1200", "24", ".375", "52000", ".72", "0", "6", ""}), kIllegalFunctionCall);
    expectReportAfterDepthLine("WITH CORR.LNGTH. 6 In., MAXIMUM DEPTH IS ", "Illegal function call");
}

TEST_F(FailingCalculation, MaopAboveFlowStressPressureFailsInTheLengthCalculation) {
    // P is only 2 * 35000 * .25 / 20 * .72 = 630. The depth is 40% of the wall, so no acknowledge
    // answer is needed.
    EXPECT_EQ(run({"1200", "20", ".25", "35000", ".72", ".1", "2"}), kIllegalFunctionCall);
    expectReportAfterDepthLine("WITH CORR.LNGTH. 2 In., MAXIMUM DEPTH IS ", "Illegal function call");
}

TEST_F(FailingCalculation, ZeroDiameterDividesByZeroBeforeTheResultScreen) {
    EXPECT_EQ(run({"1000", "0", ".375", "52000", ".72", ".1", "6"}), kDivisionByZero);
    const ScreenShot& s = lastScreen();
    // The 66 characters are the prompt's 62, the typed 6 and three blanks. This row still standing
    // shows that the result screen had not yet replaced the prompts.
    EXPECT_EQ(s.rows[7].substr(0, 66),
              "MAXIMUM LOGITUDINAL LENGTH OF CORRODED AREA (L) INCHES      ? 6   ");
    EXPECT_EQ(s.rows[8], row(""));  // the blank line of the screening step
    EXPECT_EQ(s.rows[9], row(""));  // the report's own line end
    EXPECT_EQ(s.rows[10].rfind("Division by zero in module PIPEVAL  at address ", 0), 0u);
    EXPECT_EQ(s.rows[12], row("Hit any key to return to system"));
}

TEST_F(FailingCalculation, ZeroDiameterAndYieldStrengthIsOverflow) {
    // Zero over zero reports Overflow, not Division by zero. As the yield strength alone changes
    // the report, the division it enters must run before the factor.
    EXPECT_EQ(run({"1000", "0", ".375", "0", ".72", ".1", "6"}), kOverflow);
    EXPECT_EQ(lastScreen().rows[10].rfind("Overflow in module PIPEVAL  at address ", 0), 0u);
}

TEST_F(FailingCalculation, NegativeDiameterIsIllegalFunctionCallInTheFactor) {
    // Dividing by -24 succeeds; the failure comes at the root of -24 * .375 = -9.
    EXPECT_EQ(run({"1000", "-24", ".375", "52000", ".72", ".1", "6"}), kIllegalFunctionCall);
}

TEST_F(FailingCalculation, NegativeWallShowsBothPromptsThenFailsInTheFactor) {
    // d is above K_DEEP*t and not above K_SHALLOW*t: the blank line, both
    // acknowledge prompts in order, then the root of D*t < 0 fails.
    EXPECT_EQ(run({"1000", "24", "-.375", "52000", ".72", "-.3", "6", "7", ""}), kIllegalFunctionCall);
    std::string screen;
    // Joined without breaks, index 8 * kScreenColumns is the first column of row 9.
    for (int r = 1; r <= kScreenRows; ++r) screen += lastScreen().rows[r];
    std::size_t deep = screen.find("DEPTH OF CORROSION EXCEEDS 80% OF PIPEWALL.");
    std::size_t shallow = screen.find("CORROSION DEPTH IS LESS THAN 10% OF PIPE WALL.");
    std::size_t report = screen.find("Illegal function call in module PIPEVAL  at address ");
    EXPECT_EQ(deep, 8u * kScreenColumns) << "right after the blank line";
    EXPECT_LT(deep, shallow);
    EXPECT_LT(shallow, report);
    // A missing report gives npos, the largest value, which would pass the comparison above.
    EXPECT_NE(report, std::string::npos);
    // The 7 went to the deep prompt and the empty line to the shallow one, so 0 confirms their
    // order.
    EXPECT_EQ(session.record.answer, 0);  // the last prompt's answer
}

TEST_F(FailingCalculation, FactorTooLargeToPrintFailsAfterItsLabel) {
    // A stored just below the largest double: its truncation for the screen
    // goes past it, after the label of the factor.
    EXPECT_EQ(run({"1000", "1", ".25", "52000", ".72", ".1", "1.0065470287949164e308"}), kOverflow);
    const ScreenShot& s = lastScreen();
    EXPECT_EQ(s.rows[11], row("                  INTERMEDIATE FACTOR  (A)= "));
    // The label leaves its line open, so the report's own line end only closes row 11 and no blank
    // row comes between.
    EXPECT_EQ(s.rows[12].rfind("Overflow in module PIPEVAL  at address 1A60:0315", 0), 0u);
}

}  // namespace
}  // namespace pipeval::testing
