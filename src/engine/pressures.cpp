// Screening of the depth and the pressures of one defect: the blank line, the
// 80 % and 10 % acknowledge prompts, the design pressure P, the factor A and
// the safe pressure Psafe. Every formula is written in the grouping it is
// evaluated in; each statement is one step with its own error location.
#include <string_view>

#include "console/console.h"
#include "console/input.h"
#include "engine/assessment.h"
#include "engine/constants.h"
#include "engine/engine.h"
#include "engine/steps.h"

namespace pipeval {

namespace {

constexpr std::string_view kDeepPrompt =
    "DEPTH OF CORROSION EXCEEDS 80% OF PIPEWALL. PIPE MUST BE REPLACED.  "
    "PRESS <ENTER> FOR FURTHER EVALUATION.";
constexpr std::string_view kShallowPrompt =
    "CORROSION DEPTH IS LESS THAN 10% OF PIPE WALL. NO RESTRICTINS ON OPERATION.  "
    "PRESS <ENTER> FOR FURTHER EVALUTION ";
static_assert(kDeepPrompt.size() == 105);
static_assert(kShallowPrompt.size() == 113);

void screenDepth() {
    Assessment& a = assessment();
    const Field t{a.t}, d{a.d};
    if (holds(d > K_DEEP * t)) inputNumber(kDeepPrompt, a.answer);
    if (holds(d <= K_SHALLOW * t)) inputNumber(kShallowPrompt, a.answer);
}

void designPressureAndFactor() {
    Assessment& a = assessment();
    const Field D{a.D}, t{a.t}, SMYS{a.SMYS}, F{a.F}, L{a.L}, P{a.P}, A{a.A};
    assign(P, floor(((((2 * SMYS) * t) * F) / D) + 0.5));
    assign(A, (K_A_COEFF / power(D * t, 0.5)) * L);
    assign(A, floor(K_THOUSAND * A) * K_MILLI);
}

void safePressure() {
    Assessment& a = assessment();
    const Field t{a.t}, d{a.d}, P{a.P}, A{a.A}, Psafe{a.Psafe};
    if (holds(A <= K_A_LIMIT)) {
        const Working N = compute(1 - ((2 / (t * 3)) * d));
        const Working S = compute(power(power(A, 2) + 1, 0.5));
        const Working Q = compute(1 - ((K_TWO_THIRDS / (S * t)) * d));
        assign(Psafe, floor((((N / Q) * K_FLOW) * P) + 0.5));
    }
    if (holds(A > K_A_LIMIT)) assign(Psafe, floor((((1 - (d / t)) * K_FLOW) * P) + 0.5));
    if (holds(Psafe > P)) assign(Psafe, P);
}

}  // namespace

void evaluatePressures() {
    console().printText("", ItemEnd::withLineEnd);
    screenDepth();
    designPressureAndFactor();
    safePressure();
}

bool depthExceedsDeepLimit() {
    Assessment& a = assessment();
    const Field t{a.t}, d{a.d};
    return holds(d > K_DEEP * t);
}

}  // namespace pipeval
