#include "engine/methods/modified.h"

namespace pipeval::methods {

// With n = t - 0.85*d the depth quotient is M*n/(M*t - 0.85*d), and
// M*t - 0.85*d = n + (M - 1)*t, a sum of two terms >= 0: no cancellation for
// a short defect (M near 1) or a deep one. n itself is (t - d) + 0.15*d, whose
// terms are >= 0 up to d = t, and t - d is exact from d = t/2 on.
MethodResult modifiedMethod(const MethodInputs& inputs) {
    const Inputs& in = inputs.in;
    if (const auto bad = badDefectInput(in); !bad.empty()) return invalid(bad);

    const double S = in.SMYS + kFlowStressAddition;
    if (!usable(S)) return invalid("the flow stress SMYS + 10000 is negative");
    const double z = (in.L * in.L) / (in.D * in.t);
    if (!usable(z)) return invalid("z = L^2/(D*t) is not finite");
    const BulgingFactor bf = bulgingFactor(z);
    if (!usable(bf.M)) return invalid("M is not finite");

    const double n = (in.t - in.d) + 0.15 * in.d;
    const double denominator = n + bf.MminusOne * in.t;
    if (!(denominator > 0)) return invalid("1 - 0.85*(d/t)/M is zero");
    const double Pf = (((2 * S) * in.t) / in.D) * ((bf.M * n) / denominator);
    return figuresOf(Pf, in.F, kUnsafe, bf.M, in.d <= kModifiedDepthLimit * in.t ? "" : "d > 0.8t");
}

}  // namespace pipeval::methods
