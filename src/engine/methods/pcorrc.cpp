#include "engine/methods/pcorrc.h"

#include <cmath>

namespace pipeval::methods {

// 1 - (d/t)*(1 - e) = ((t - d) + d*e)/t with e = exp(-x): two terms >= 0, so
// Pf = 2*SMTS*((t - d) + d*e)/D loses nothing for a deep defect or a short one
// (e near 1).
MethodResult pcorrcMethod(const MethodInputs& inputs) {
    const Inputs& in = inputs.in;
    if (!inputs.SMTS) return notApplicable("no SMTS");
    if (const auto bad = badDefectInput(in); !bad.empty()) return invalid(bad);
    const double SMTS = *inputs.SMTS;
    if (!usable(SMTS)) return invalid("SMTS is negative");

    const double g = in.t - in.d;
    const double root = std::sqrt((in.D / 2) * g);
    if (!(root > 0)) return invalid("t - d is zero: a division by zero");
    const double x = (0.157 * in.L) / root;
    if (!usable(x)) return invalid("0.157*L/sqrt((D/2)*(t - d)) is not finite");
    const double e = std::exp(-x);
    const double Pf = ((2 * SMTS) * (g + in.d * e)) / in.D;
    return figuresOf(Pf, in.F, kUnsafe, 0, "");  // d < t here, the method's limit
}

}  // namespace pipeval::methods
