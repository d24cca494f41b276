#pragma once
#include "engine/methods/method.h"

namespace pipeval::methods {

// The PCORRC method.
// In:  D, t, d, L, SMTS, F (in, psi).
// Out: Pf = (2*t*SMTS/D) * (1 - (d/t)*(1 - exp(-0.157*L/sqrt((D/2)*(t - d)))));
//      Psafe = F*Pf; within limits when d < t, where the equation has a
//      value: d = t divides by zero, so it is invalid, as a depth beyond the
//      wall is for every method.
//      Not applicable without SMTS; invalid when an input is out of range or
//      an intermediate negative.
MethodResult pcorrcMethod(const MethodInputs& inputs);

}  // namespace pipeval::methods
