#pragma once
#include <cstdint>
#include <string_view>

#include "numeric/run_time_errors.h"
#include "numeric/short_text.h"

namespace pipeval {

// One pipe and one defect, as typed: inches and psi.
struct Inputs {
    double MAOP = 0;  // maximum allowable operating pressure, psi
    double D = 0;     // outside diameter, in
    double t = 0;     // wall thickness, in
    double SMYS = 0;  // specified minimum yield strength, psi
    double F = 0;     // design factor
    double d = 0;     // maximum corrosion depth, in
    double L = 0;     // maximum longitudinal length of the corroded area, in
    bool operator==(const Inputs&) const = default;
};

// The calculations of one assessment, in the order they run.
enum class Calculation : std::uint8_t { pressures, allowableDepth, allowableLength };

// Where the screens show a computed value or stop at a failure: each
// calculation, then the values printed from its results.
enum class Stage : std::uint8_t {
    pressures,        // P, A and Psafe
    shownA,           // A on the result screen, through "##.###"
    allowableDepth,   // dAllow
    shownDepth,       // the depth line's depth, through "#.####"
    shownDepthA,      // the depth line's factor
    allowableLength,  // aAllow and the check pressures
    shownLength,      // the length line's length, through "###.###"
    shownLengthA,     // the length line's factor
    complete,         // nothing failed
};

// Every statement of the calculations that can fail. Each has a fixed report
// address (errorLocationOf) and belongs to one stage (stageOf).
enum class Step : std::uint8_t {
    designPressure, factorA, factorATruncated, shortN, shortS, shortQ, shortSafePressure,
    longSafePressure, safePressureCap, shownA,
    depthS, shortDepth, shortDepthTruncated, shortDepthCap, longDepth, longDepthCap,
    shownDepth, shownDepthA,
    infiniteFactor, infiniteSafePressure, infiniteSafePressureCap, depthTerm, lengthR, lengthQ,
    lengthFactor, lengthFactorRounded, checkPressure, checkPressureCap, lengthFactorCap,
    shownLength, shownLengthA,
    count
};

Stage stageOf(Step step);
Calculation calculationOf(Stage stage);
ErrorLocation errorLocationOf(Step step);
std::string_view calculationName(Calculation c);  // "pressures", "allowable depth", "allowable length"

struct Failure {
    Step step = Step::designPressure;
    int errorNumber = 0;  // kIllegalFunctionCall, kOverflow or kDivisionByZero
    bool operator==(const Failure&) const = default;
};

// A figure as the screens show it: the value printed, and its text (free
// format or template, without the spaces around it).
struct Figure {
    double value = 0;
    NumberString text;
    bool operator==(const Figure&) const = default;
};

// Everything one assessment shows, in the order the screens show it. A value
// is set only when its stage was reached: when a step fails, `failedAt` is
// the stage of that step, and the values of the earlier stages are those the
// screens show before the report.
struct Outcome {
    Inputs inputs;
    // The depth screening: always made, before anything can fail.
    bool depthOver80 = false;   // d > K_DEEP*t
    bool depthUnder10 = false;  // d <= K_SHALLOW*t

    // The result screen, set when reached(Stage::shownA): the screen prints
    // the factor before the pressures.
    Figure P, Psafe;     // whole psi, free format
    Figure A;            // A.value the stored factor; A.text as printed through "##.###"
    double shownA = 0;   // the truncated A that the result screen prints
    bool shortDefect = false;  // A <= K_A_LIMIT
    bool safeAtMAOP = false;   // Psafe >= MAOP
    bool reduce = false;       // MAOP > Psafe: reduce the pressure to Psafe
    bool maopAboveP = false;   // MAOP > P

    // The depth line: the allowable depth for the length L (set when
    // reached(Stage::shownDepth)) and the factor it prints (shownDepthA).
    double dAllow = 0;
    Figure depthAllowed, depthAllowedA;

    // The length line(s): the allowable length for the depth d (set when
    // reached(Stage::shownLength), or infinite) and its factor (shownLengthA,
    // or with an infinite length as soon as reached(Stage::allowableLength)).
    bool lengthInfinite = false;
    double aAllow = 0;
    Figure lengthAllowed;  // unset when the length is infinite
    Figure lengthAllowedA;

    Stage failedAt = Stage::complete;
    Failure failure;  // when failedAt is not complete

    bool ok() const { return failedAt == Stage::complete; }
    // True when the stage's values were computed (the screens show them).
    bool reached(Stage stage) const { return stage < failedAt; }
    bool failsAt(Stage stage) const { return failedAt == stage; }
    // Field for field (a field added later is compared too).
    bool operator==(const Outcome&) const = default;
};

// Assesses one pipe and one defect: pure, no I/O, no shared state, safe to
// call from many threads at once. The working-format arithmetic must be set
// up in the calling thread (setUpArithmetic in engine/arithmetic_setup.h).
Outcome assess(const Inputs& inputs);

}  // namespace pipeval
