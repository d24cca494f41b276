#include "dialogue/allowable_lines.h"

#include "console/console.h"
#include "engine/assessment.h"
#include "engine/engine.h"

namespace pipeval {

namespace {

constexpr auto more = ItemEnd::noLineEnd;
constexpr auto done = ItemEnd::withLineEnd;

void depthLine() {
    const Assessment& a = assessment();
    Console& screen = console();
    bool shortDefect = a.A <= K_A_LIMIT;
    screen.printText("WITH CORR.LNGTH.", more);
    screen.printNumber(a.L, more);
    screen.printText(shortDefect ? "In., MAXIMUM DEPTH IS " : "In., MAX.DEPTH IS ", more);
    screen.setTemplate("#.####");
    screen.printNumber(roundedThousandths(a.dAllow), more);
    screen.endPrint();
    screen.printText(shortDefect ? " In.   A = " : " Inch.  A = ", more);
    screen.setTemplate(shortDefect ? "##.###" : "###.###");
    screen.printNumber(roundedThousandths(a.A), done);
}

void infiniteLengthLines() {
    const Assessment& a = assessment();
    Console& screen = console();
    screen.printText("", done);
    screen.printText("  WITH CORR.DEPTH", more);
    screen.printNumber(a.d, more);
    screen.printText("In., MAX. LENGTH IS INFINITY.  A = ", done);
    screen.setTemplate("###.###");
    screen.printNumber(a.aAllow, done);
}

void finiteLengthLine() {
    const Assessment& a = assessment();
    Console& screen = console();
    screen.printText("WITH CORR.DEPTH", more);
    screen.printNumber(a.d, more);
    screen.printText("In., MAX. LENGTH IS ", more);
    screen.setTemplate("###.###");
    screen.printNumber(allowableLength(), more);
    screen.endPrint();
    screen.printText(" In. A = ", more);
    screen.setTemplate("###.###");
    screen.printNumber(truncatedThousandths(a.aAllow), done);
}

void excessDepthLine() {
    Console& screen = console();
    screen.printText("!!! BUT", more);
    screen.printNumber(assessment().d, more);
    screen.printText(" Inch EXCEEDS ALLOWABLE CORROSION DEPTH !!!", done);
}

}  // namespace

void printAllowableDefectLines() {
    calculateAllowableDepth();
    depthLine();
    if (calculateAllowableLength())
        infiniteLengthLines();
    else
        finiteLengthLine();
    if (depthExceedsDeepLimit()) excessDepthLine();
}

}  // namespace pipeval
