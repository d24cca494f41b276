#pragma once
#include "engine/methods/method.h"

namespace pipeval::methods {

// DNV-RP-F101, a single longitudinal defect, allowable-stress format.
// In:  D, t, d, L, SMTS, F (in, psi) and the modelling factor F1.
// Out: Q = sqrt(1 + 0.31*(L/sqrt(D*t))^2);
//      Pf = 2*t*SMTS*(1 - d/t) / ((D - t)*(1 - (d/t)/Q)), the capacity;
//      Psafe = F1*F*Pf (the design factor as usage factor);
//      factor = Q; within limits when d <= 0.85*t.
//      Not applicable without SMTS; invalid when an input is out of range or
//      an intermediate negative.
MethodResult dnvMethod(const MethodInputs& inputs);

inline constexpr double kDnvDepthLimit = 0.85;  // times t

}  // namespace pipeval::methods
