#include "engine/methods/dnv.h"

#include <cmath>

namespace pipeval::methods {

// With g = t - d the depth quotient is Q*g/(Q*t - d), and Q*t - d =
// g + (Q - 1)*t with Q - 1 = w/(Q + 1), w = 0.31*L^2/(D*t): terms >= 0, so no
// cancellation for a short defect (Q near 1) or one near the wall's depth.
MethodResult dnvMethod(const MethodInputs& inputs) {
    const Inputs& in = inputs.in;
    if (!inputs.SMTS) return notApplicable("no SMTS");
    if (const auto bad = badDefectInput(in); !bad.empty()) return invalid(bad);
    const double SMTS = *inputs.SMTS;
    if (!usable(SMTS)) return invalid("SMTS is negative");

    const double w = 0.31 * ((in.L * in.L) / (in.D * in.t));
    if (!usable(w)) return invalid("(L/sqrt(D*t))^2 is not finite");
    const double Q = std::sqrt(1 + w);
    const double QminusOne = w / (Q + 1);
    const double wall = in.D - in.t;
    if (!(wall > 0)) return invalid("D - t is not positive");

    const double g = in.t - in.d;
    const double denominator = g + QminusOne * in.t;
    if (!(denominator > 0)) return invalid("1 - (d/t)/Q is zero");
    const double Pf = (((2 * in.t) * SMTS) / wall) * ((Q * g) / denominator);
    return figuresOf(Pf, inputs.dnvModelFactor * in.F, "the safe pressure F1*F*Pf is negative or not finite", Q,
                     in.d <= kDnvDepthLimit * in.t ? "" : "d > 0.85t");
}

}  // namespace pipeval::methods
