/*
 * Runs the dialogue as an endless loop: prompts fill the session's record, the record is assessed,
 * the results are printed, and a menu decides whether the pipe is kept. The record carries the
 * data between these steps, and the recap shows the pipe values still held in it. A new pipe sets
 * up the screen and asks for everything; the same pipe gets a recap and new defect data. The loop
 * has no exit of its own, so the program ends inside a call, such as a failed stage check.
 */
#include "dialogue/cycle.h"

#include <string_view>

#include "dialogue/allowable_lines.h"
#include "dialogue/result_screen.h"
#include "dialogue/statements.h"
#include "engine/outcome.h"
#include "runtime/session.h"

namespace pipeval {

namespace {

// Each data prompt is exactly 60 characters; "? " follows, so the number is typed from column 63.
constexpr std::string_view kPromptMAOP = "MAXIMUM ALLOWABLE PRESSURE (MAOP) #/SQ. IN.                 ";
constexpr std::string_view kPromptD = "ENTER OUTSIDE DIAMETER OF PIPE (D) INCHES                   ";
constexpr std::string_view kPromptT = "ENTER PIPE WALL THICKNESS (t) INCH(ES)                      ";
constexpr std::string_view kPromptSMYS = "ENTER SPEC.MIN YIELD STRENGTH OF STEEL PIPE (SMYS)  #/SQ.IN.";
constexpr std::string_view kPromptF = "ENTER DESIGN FACTOR (F) (.72, .60, .50, .40)                ";
constexpr std::string_view kPromptDepth = "ENTER MAXIMUM CORROSION DEPTH (d) INCH                      ";
constexpr std::string_view kPromptLength = "MAXIMUM LOGITUDINAL LENGTH OF CORRODED AREA (L) INCHES      ";
// The padding is part of the layout: rewording a prompt means adjusting its trailing spaces by the
// same number of characters, or the build stops here.
static_assert(kPromptMAOP.size() == 60 && kPromptD.size() == 60 && kPromptT.size() == 60 &&
              kPromptSMYS.size() == 60 && kPromptF.size() == 60 && kPromptDepth.size() == 60 &&
              kPromptLength.size() == 60);

constexpr std::string_view kMenuPrompt =
    "PRESS<1> FOR MORE CORROSION EVALUATIONS ON SAME PIPE, OR <2> FOR CORROSION       "
    "EVALUATIONS ON DIFFERENT PIPE, OR  <CTRL+Break> TO QUIT.";
static_assert(kMenuPrompt.size() == 137);

constexpr std::string_view kDeepPrompt =
    "DEPTH OF CORROSION EXCEEDS 80% OF PIPEWALL. PIPE MUST BE REPLACED.  "
    "PRESS <ENTER> FOR FURTHER EVALUATION.";
constexpr std::string_view kShallowPrompt =
    "CORROSION DEPTH IS LESS THAN 10% OF PIPE WALL. NO RESTRICTINS ON OPERATION.  "
    "PRESS <ENTER> FOR FURTHER EVALUTION ";
static_assert(kDeepPrompt.size() == 105);
static_assert(kShallowPrompt.size() == 113);

// The clear comes last, after the mode, width and colours it is to work with have been set.
void setUpScreen() {
    Console& screen = session().console;
    screen.setScreenMode(0, 0, 0, std::nullopt);
    screen.setWidth(80, std::nullopt);
    screen.setColours(14, 1, 0);
    screen.clearScreen();
}

void askPipeData() {
    Assessment& a = session().record;
    ask(kPromptMAOP, a.MAOP);
    ask(kPromptD, a.D);
    ask(kPromptT, a.t);
    ask(kPromptSMYS, a.SMYS);
    ask(kPromptF, a.F);
}

// Leaves the five pipe fields untouched, which is what lets a turn on the same pipe reuse them.
void askDefectData() {
    Assessment& a = session().record;
    ask(kPromptDepth, a.d);
    ask(kPromptLength, a.L);
}

void recapRow(std::string_view label, double value, std::string_view unit) {
    Console& screen = session().console;
    screen.printText(label, ItemEnd::noLineEnd);
    // The last item printed ends the line, so a row without a unit, such as the design factor,
    // must end it with the number.
    if (unit.empty()) {
        screen.printNumber(value, ItemEnd::withLineEnd);
    } else {
        screen.printNumber(value, ItemEnd::noLineEnd);
        screen.printText(unit, ItemEnd::withLineEnd);
    }
}

// The inner cycle's screen: the five pipe values kept from the last pipe.
void showRecap() {
    const Assessment& a = session().record;
    session().console.clearScreen();
    recapRow("MAXIMUM ALLOWABLE OPERATING PRESSURE (MAOP) = ", a.MAOP, "#/sq.in.");
    recapRow("OUTSIDE DIAMETER OF PIPE (D) =                        ", a.D, "Inches");
    recapRow("PIPE WALL THICKNESS (t) =                              ", a.t, "Inch");
    recapRow("SPECIFIED MIN.YIELD STRENGTH OF PIPE (SMYS)  =          ", a.SMYS, "#/sq.in.");
    recapRow("DESIGN FACTOR (F) =                                      ", a.F, "");
}

// True for the same pipe again: the answer is exactly 1.
bool askSamePipe() {
    session().console.printText("", ItemEnd::withLineEnd);
    // The menu shares its field with the acknowledge prompts, so the answer is read at once,
    // before a later prompt overwrites it.
    ask(kMenuPrompt, session().record.answer);
    // Other numbers, 2 and 1.5 alike, lead to a different pipe; the menu is not asked again.
    return session().record.answer == 1.0;
}

}  // namespace

// The blank line, then the acknowledge prompts of the depth screening.
void screenDepth(const Outcome& outcome) {
    session().console.printText("", ItemEnd::withLineEnd);
    // The answer is stored but not tested: evaluation goes on whatever number is typed.
    if (outcome.depthOver80) ask(kDeepPrompt, session().record.answer);
    if (outcome.depthUnder10) ask(kShallowPrompt, session().record.answer);
}

void runEvaluationStage() {
    // The whole outcome is worked out before anything is shown. A failure travels inside it and is
    // reported when the checks reach its stage.
    const Outcome outcome = assess(session().record.inputs());
    screenDepth(outcome);
    // Comes after the depth prompts, so the operator still sees those when the pressures have
    // failed, and before the result screen, which prints the pressures without a check.
    stopIfFailedAt(outcome, Stage::pressures);
    showResultScreen(outcome);
    printAllowableDefectLines(outcome);
}

void runEvaluationCycle() {
    // False at first, so the opening turn sets up the screen and asks for the pipe.
    bool samePipe = false;
    for (;;) {
        if (samePipe) {
            showRecap();
        } else {
            setUpScreen();
            askPipeData();
        }
        askDefectData();
        runEvaluationStage();
        samePipe = askSamePipe();
    }
}

}  // namespace pipeval
