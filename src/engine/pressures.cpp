// Screening of the depth and the pressures of one defect: the design pressure
// P, the factor A and the safe pressure Psafe. Every formula is written in the
// grouping it is evaluated in; each statement is one step with its own name.
#include "engine/calculations.h"
#include "engine/constants.h"
#include "engine/repeated_roots.h"
#include "engine/steps.h"

namespace pipeval {

namespace {

void designPressureAndFactor(Record& r) {
    const Field D{r.D}, t{r.t}, SMYS{r.SMYS}, F{r.F}, L{r.L}, P{r.P}, A{r.A};
    assign(P, floor(((((2 * SMYS) * t) * F) / D) + 0.5), Step::designPressure);
    assign(A, (K_A_COEFF / rootOfProduct(D.value(), t.value())) * L, Step::factorA);
    assign(A, floor(K_THOUSAND * A) * K_MILLI, Step::factorATruncated);
}

void safePressure(Record& r) {
    const Field t{r.t}, d{r.d}, P{r.P}, A{r.A}, Psafe{r.Psafe};
    if (holds(A <= K_A_LIMIT, Step::shortN)) {
        const Working N = compute(1 - ((2 / (t * 3)) * d), Step::shortN);
        const Working S = compute(rootOfSquarePlusOne(A.value()), Step::shortS);
        const Working Q = compute(1 - ((K_TWO_THIRDS / (S * t)) * d), Step::shortQ);
        assign(Psafe, floor((((N / Q) * K_FLOW) * P) + 0.5), Step::shortSafePressure);
    }
    if (holds(A > K_A_LIMIT, Step::longSafePressure))
        assign(Psafe, floor((((1 - (d / t)) * K_FLOW) * P) + 0.5), Step::longSafePressure);
    if (holds(Psafe > P, Step::safePressureCap)) assign(Psafe, P, Step::safePressureCap);
}

}  // namespace

bool depthExceedsDeepLimit(Record& r) {
    const Field t{r.t}, d{r.d};
    return holds(d > K_DEEP * t, Step::designPressure);
}

bool depthWithinShallowLimit(Record& r) {
    const Field t{r.t}, d{r.d};
    return holds(d <= K_SHALLOW * t, Step::designPressure);
}

void evaluatePressures(Record& r) {
    designPressureAndFactor(r);
    safePressure(r);
}

}  // namespace pipeval
