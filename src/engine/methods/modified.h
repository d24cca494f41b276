#pragma once
#include "engine/methods/method.h"

namespace pipeval::methods {

// The modified method (the "0.85 dL" method).
// In:  D, t, d, L, SMYS, F (in, psi).
// Out: flow stress S = SMYS + 10 000 psi; z = L^2/(D*t); M (bulgingFactor);
//      Pf = (2*S*t/D) * (1 - 0.85*d/t) / (1 - 0.85*(d/t)/M); Psafe = F*Pf;
//      factor = M; within limits when d <= 0.8*t.
//      Invalid when an input is out of range or an intermediate negative.
MethodResult modifiedMethod(const MethodInputs& inputs);

inline constexpr double kModifiedDepthLimit = 0.8;  // times t

}  // namespace pipeval::methods
