#pragma once
#include <optional>
#include <span>

#include "engine/methods/effective_area.h"
#include "engine/methods/method.h"

namespace pipeval::methods {

// One of the methods beside the classic one (m is not Method::classic) for
// one record; `profile` is read by the effective-area method only.
MethodResult evaluateMethod(Method m, const MethodInputs& inputs, std::span<const Station> profile = {});

// The largest depth whose safe pressure is at least MAOP for a defect of
// length L (the effective-area method: the flat profile over L), found by
// bisection on the method's own function to the last bit, between 0 and the
// method's depth limit (0.8t; dnv 0.85t; pcorrc the largest double below t).
// atLimit when the limit itself holds MAOP. nullopt when d = 0 does not
// hold MAOP, or the method has no figure for the pipe (no SMTS, invalid).
struct AllowableDepth {
    double depth = 0;
    bool atLimit = false;
};
std::optional<AllowableDepth> methodAllowableDepth(Method m, const MethodInputs& pipe, double L);

}  // namespace pipeval::methods
