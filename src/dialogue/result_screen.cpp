/*
 * Draws the result screen from a finished outcome: the inputs, the calculated figures, then the
 * verdicts chosen by the outcome's flags. The helpers share the console's cursor, and each one
 * ends its last line, so the next block starts on a fresh row. The design and safe pressures are
 * printed without a stage check here, so the caller must check the pressures stage before calling.
 */
#include "dialogue/result_screen.h"

#include <string_view>

#include "dialogue/item_ends.h"
#include "dialogue/statements.h"
#include "runtime/session.h"

namespace pipeval {

namespace {

// Shared by the data rows and the pressures row, so their second halves start at the same tab
// position.
constexpr std::int16_t kSecondColumn = 30;

void blankLine() { session().console.printText("", done); }

// A data row: label, value, unit, tab to column 30, then the second label and value.
void dataRow(std::string_view label, double value, std::string_view unit,
             std::string_view label2, double value2, std::string_view unit2) {
    Console& screen = session().console;
    screen.printText(label, more);
    screen.printNumber(value, more);
    screen.printText(unit, more);
    screen.printTab(kSecondColumn);
    screen.printText(label2, more);
    // Without a second unit the number is the last item and must end the line itself; the design
    // factor row relies on this.
    if (unit2.empty()) {
        screen.printNumber(value2, done);
    } else {
        screen.printNumber(value2, more);
        screen.printText(unit2, done);
    }
}

void inputtedData(const Inputs& a) {
    Console& screen = session().console;
    screen.printText("                     ---INPUTTED DATA---", done);
    blankLine();
    dataRow("PIPE DIAMETER  (D)=", a.D, "In.", "  DESIGN FACTOR(F)=", a.F, "");
    dataRow("WALL THICKNESS(t) =", a.t, "In.", "  MAX.COR.DPTH(d) =", a.d, "In.");
    dataRow("SMYS              =", a.SMYS, "PSI", "  MAX COR.LGTH(L) =", a.L, "In.");
    blankLine();
    screen.printText("                          MAOP  =", more);
    screen.printNumber(a.MAOP, more);
    screen.printText("PSI", done);
    blankLine();
}

void calculatedData(const Outcome& o) {
    Console& screen = session().console;
    screen.printText("                       ---CALCULATED DATA---", done);
    blankLine();
    screen.printText("                  INTERMEDIATE FACTOR  (A)= ", more);
    screen.setTemplate("##.###");
    // Sits after the label, so a failure at this stage stops with the label printed and no number
    // beside it.
    stopIfFailedAt(o, Stage::shownA);
    screen.printNumber(o.shownA, done);
    blankLine();
    screen.printText("  DESIGN PRESS.(P)=", more);
    screen.printNumber(o.P.value, more);
    screen.printText("PSI", more);
    screen.printTab(kSecondColumn);
    screen.printText("SAFE PRESS.(P') =", more);
    screen.printNumber(o.Psafe.value, more);
    screen.printText("PSI", done);
    blankLine();
}

void verdictLines(const Outcome& o) {
    Console& screen = session().console;
    // The four tests are independent: several verdicts can appear together, in this order, or none
    // at all.
    if (o.depthOver80) screen.printText("REPAIR OF REPLACE PIPE BECAUSE CORROSION DEPTH EXCEEDS .8t.", done);
    if (o.safeAtMAOP) {
        screen.printText("PIPE MAY BE OPERATED SAFELY AT MAOP,", more);
        screen.printNumber(o.inputs.MAOP, more);
        screen.printText("PSI", done);
    }
    if (o.maopAboveP)
        screen.printText("MAOP EXCEEDS DESIGN PRESSURE (P). VERIFY THAT THIS VARIANCE IS VALID.", done);
    // Repeats the safe pressure shown among the calculated data, from the same field, so the two
    // figures agree. The sentence is split by hand over two lines.
    if (o.reduce) {
        screen.printText("REDUCE OPERATING PRESSURE SO IT WILL NOT EXCEED", more);
        screen.printNumber(o.Psafe.value, more);
        screen.printText("PSI, SO THAT PIPE", done);
        screen.printText("WILL OPERATE LEGEALLY AND SAFELY.", done);
    }
}

}  // namespace

void showResultScreen(const Outcome& outcome) {
    // Removes the prompts and typed answers first, so the report starts on an empty screen.
    session().console.clearScreen();
    inputtedData(outcome.inputs);
    calculatedData(outcome);
    verdictLines(outcome);
}

}  // namespace pipeval
