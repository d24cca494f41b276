/*
 * Prints the allowable-defect lines through the session's console. The depth line comes first,
 * then the length lines for an infinite or a finite length, then the warning if the depth is
 * flagged. The stage checks sit between the prints, just ahead of the values they cover, so a
 * failed outcome stops the report at the point where its value would have appeared.
 */
#include "dialogue/allowable_lines.h"

#include "dialogue/item_ends.h"
#include "dialogue/statements.h"
#include "runtime/session.h"

namespace pipeval {

namespace {

void depthLine(const Outcome& o) {
    Console& screen = session().console;
    screen.printText("WITH CORR.LNGTH.", more);
    screen.printNumber(o.inputs.L, more);
    screen.printText(o.shortDefect ? "In., MAXIMUM DEPTH IS " : "In., MAX.DEPTH IS ", more);
    screen.setTemplate("#.####");
    stopIfFailedAt(o, Stage::shownDepth);
    screen.printNumber(o.depthAllowed.value, more);
    // The unit text must not go through "#.####": a text item that meets a numeric field is
    // refused as a type mismatch, so the templated print is ended first.
    screen.endPrint();
    screen.printText(o.shortDefect ? " In.   A = " : " Inch.  A = ", more);
    screen.setTemplate(o.shortDefect ? "##.###" : "###.###");
    stopIfFailedAt(o, Stage::shownDepthA);
    screen.printNumber(o.depthAllowedA.value, done);
}

void infiniteLengthLines(const Outcome& o) {
    Console& screen = session().console;
    screen.printText("", done);
    screen.printText("  WITH CORR.DEPTH", more);
    screen.printNumber(o.inputs.d, more);
    screen.printText("In., MAX. LENGTH IS INFINITY.  A = ", done);
    screen.setTemplate("###.###");
    screen.printNumber(o.aAllow, done);
}

void finiteLengthLine(const Outcome& o) {
    Console& screen = session().console;
    screen.printText("WITH CORR.DEPTH", more);
    screen.printNumber(o.inputs.d, more);
    screen.printText("In., MAX. LENGTH IS ", more);
    screen.setTemplate("###.###");
    stopIfFailedAt(o, Stage::shownLength);
    screen.printNumber(o.lengthAllowed.value, more);
    screen.endPrint();
    screen.printText(" In. A = ", more);
    screen.setTemplate("###.###");
    stopIfFailedAt(o, Stage::shownLengthA);
    screen.printNumber(o.lengthAllowedA.value, done);
}

void excessDepthLine(const Outcome& o) {
    Console& screen = session().console;
    screen.printText("!!! BUT", more);
    screen.printNumber(o.inputs.d, more);
    screen.printText(" Inch EXCEEDS ALLOWABLE CORROSION DEPTH !!!", done);
}

}  // namespace

void printAllowableDefectLines(const Outcome& outcome) {
    stopIfFailedAt(outcome, Stage::allowableDepth);
    depthLine(outcome);
    // Checked after the depth line, so a failed length still leaves the depth result on the
    // screen.
    stopIfFailedAt(outcome, Stage::allowableLength);
    if (outcome.lengthInfinite)
        infiniteLengthLines(outcome);
    else
        finiteLengthLine(outcome);
    // Independent of the length branch: the warning can follow either form.
    if (outcome.depthOver80) excessDepthLine(outcome);
}

}  // namespace pipeval
