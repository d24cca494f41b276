// The allowable depth for the length L and the allowable length for the
// depth d, and the values the allowable-defect lines print. Every formula is
// written in the grouping it is evaluated in; each statement is one step with
// its own name.
#include "engine/calculations.h"
#include "engine/constants.h"
#include "engine/repeated_roots.h"
#include "engine/steps.h"

namespace pipeval {

void calculateAllowableDepth(Record& r) {
    const Field MAOP{r.MAOP}, t{r.t}, P{r.P}, A{r.A}, dAllow{r.dAllow};
    if (holds(A <= K_A_LIMIT, Step::depthS)) {
        const Working S = compute(rootOfSquarePlusOne(A.value()), Step::depthS);
        assign(dAllow, ((((MAOP - (K_FLOW * P)) * S) / ((MAOP - ((S * K_FLOW) * P)) * 2)) * t) * 3,
               Step::shortDepth);
        assign(dAllow, floor(K_THOUSAND * dAllow) * K_MILLI, Step::shortDepthTruncated);
        if (holds(dAllow > K_DEEP * t, Step::shortDepthCap)) assign(dAllow, K_DEEP * t, Step::shortDepthCap);
    } else {
        assign(dAllow, (1 - (MAOP / (P * K_FLOW))) * t, Step::longDepth);
        if (holds(dAllow > K_DEEP * t, Step::longDepthCap)) assign(dAllow, K_DEEP * t, Step::longDepthCap);
    }
}

bool calculateAllowableLength(Record& r) {
    const Field MAOP{r.MAOP}, t{r.t}, d{r.d}, P{r.P}, Psafe{r.Psafe}, aAllow{r.aAllow};

    // The safe pressure of an infinitely long defect.
    assign(aAllow, K_A_INFINITE, Step::infiniteFactor);
    assign(Psafe, floor((((1 - (d / t)) * K_FLOW) * P) + 0.5), Step::infiniteSafePressure);
    if (holds(Psafe > P, Step::infiniteSafePressureCap)) assign(Psafe, P, Step::infiniteSafePressureCap);
    if (holds(MAOP <= Psafe, Step::infiniteSafePressureCap)) return true;

    // The factor at which the short-defect safe pressure comes down to MAOP.
    double depthTermValue = 0;  // a double: its rounding is part of the result
    const Field depthTerm{depthTermValue};
    assign(depthTerm, (2 / (t * 3)) * d, Step::depthTerm);
    const Working R = compute(1 - ((((1 - depthTerm) * K_FLOW) * P) / MAOP), Step::lengthR);
    const Working q = compute(depthTerm / R, Step::lengthQ);
    assign(aAllow, power(power(q, 2) - 1, 0.5), Step::lengthFactor);
    assign(aAllow, floor((K_THOUSAND * aAllow) + 0.5) * K_MILLI, Step::lengthFactorRounded);

    // Check pressure at that factor; a factor that does not hold MAOP, or a
    // long defect, is capped.
    assign(Psafe, floor(((((1 - depthTerm) / (1 - ((K_TWO_THIRDS / (rootOfSquarePlusOne(aAllow.value()) * t)) * d)))
                          * K_FLOW) * P) + 0.5),
           Step::checkPressure);
    if (holds(Psafe > P, Step::checkPressureCap)) assign(Psafe, P, Step::checkPressureCap);
    if (holds(Psafe > MAOP, Step::lengthFactorCap) || holds(aAllow > K_A_LIMIT, Step::lengthFactorCap))
        assign(aAllow, K_A_LIMIT, Step::lengthFactorCap);
    return false;
}

double allowableLength(Record& r) {
    const Field D{r.D}, t{r.t}, aAllow{r.aAllow};
    return forPrint(floor((rootOfProduct(D.value(), t.value()) * K_LEN_MILLI) * aAllow) * K_MILLI, Step::shownLength);
}

double truncatedThousandths(double x, Step step) {
    const Field X{x};
    return forPrint(floor(K_THOUSAND * X) * K_MILLI, step);
}

double roundedThousandths(double x, Step step) {
    const Field X{x};
    return forPrint(floor((K_THOUSAND * X) + 0.5) * K_MILLI, step);
}

}  // namespace pipeval
