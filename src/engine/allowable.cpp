// The allowable depth for the length L and the allowable length for the
// depth d, and the values the allowable-defect lines print. Every formula is
// written in the grouping it is evaluated in; each statement is one step with
// its own error location.
#include "engine/assessment.h"
#include "engine/constants.h"
#include "engine/engine.h"
#include "engine/steps.h"

namespace pipeval {

void calculateAllowableDepth() {
    Assessment& a = assessment();
    const Field MAOP{a.MAOP}, t{a.t}, P{a.P}, A{a.A}, dAllow{a.dAllow};
    if (holds(A <= K_A_LIMIT)) {
        const Working S = compute(power(power(A, 2) + 1, 0.5));
        assign(dAllow, ((((MAOP - (K_FLOW * P)) * S) / ((MAOP - ((S * K_FLOW) * P)) * 2)) * t) * 3);
        assign(dAllow, floor(K_THOUSAND * dAllow) * K_MILLI);
        if (holds(dAllow > K_DEEP * t)) assign(dAllow, K_DEEP * t);
    } else {
        assign(dAllow, (1 - (MAOP / (P * K_FLOW))) * t);
        if (holds(dAllow > K_DEEP * t)) assign(dAllow, K_DEEP * t);
    }
}

bool calculateAllowableLength() {
    Assessment& a = assessment();
    const Field MAOP{a.MAOP}, t{a.t}, d{a.d}, P{a.P}, Psafe{a.Psafe}, aAllow{a.aAllow};

    // The safe pressure of an infinitely long defect.
    assign(aAllow, K_A_INFINITE);
    assign(Psafe, floor((((1 - (d / t)) * K_FLOW) * P) + 0.5));
    if (holds(Psafe > P)) assign(Psafe, P);
    if (holds(MAOP <= Psafe)) return true;

    // The factor at which the short-defect safe pressure comes down to MAOP.
    double depthTermValue = 0;  // a double: its rounding is part of the result
    const Field depthTerm{depthTermValue};
    assign(depthTerm, (2 / (t * 3)) * d);
    const Working R = compute(1 - ((((1 - depthTerm) * K_FLOW) * P) / MAOP));
    const Working q = compute(depthTerm / R);
    assign(aAllow, power(power(q, 2) - 1, 0.5));
    assign(aAllow, floor((K_THOUSAND * aAllow) + 0.5) * K_MILLI);

    // Check pressure at that factor; a factor that does not hold MAOP, or a
    // long defect, is capped.
    assign(Psafe, floor(((((1 - depthTerm) / (1 - ((K_TWO_THIRDS / (power(power(aAllow, 2) + 1, 0.5) * t)) * d)))
                          * K_FLOW) * P) + 0.5));
    if (holds(Psafe > P)) assign(Psafe, P);
    if (holds(Psafe > MAOP) || holds(aAllow > K_A_LIMIT)) assign(aAllow, K_A_LIMIT);
    return false;
}

double allowableLength() {
    Assessment& a = assessment();
    const Field D{a.D}, t{a.t}, aAllow{a.aAllow};
    return forPrint(floor((power(D * t, 0.5) * K_LEN_MILLI) * aAllow) * K_MILLI);
}

double truncatedThousandths(double x) {
    const Field X{x};
    return forPrint(floor(K_THOUSAND * X) * K_MILLI);
}

double roundedThousandths(double x) {
    const Field X{x};
    return forPrint(floor((K_THOUSAND * X) + 0.5) * K_MILLI);
}

}  // namespace pipeval
