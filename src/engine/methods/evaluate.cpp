#include "engine/methods/evaluate.h"

#include <bit>
#include <cmath>
#include <cstdint>

#include "engine/methods/dnv.h"
#include "engine/methods/modified.h"
#include "engine/methods/pcorrc.h"

namespace pipeval::methods {

MethodResult evaluateMethod(Method m, const MethodInputs& inputs, std::span<const Station> profile) {
    switch (m) {
    case Method::modified: return modifiedMethod(inputs);
    case Method::effectiveArea: return effectiveAreaMethod(inputs, profile);
    case Method::dnv: return dnvMethod(inputs);
    case Method::pcorrc: return pcorrcMethod(inputs);
    case Method::classic: break;
    }
    return invalid("the classic method is the engine's assessment");
}

namespace {

// The method's safe pressure for the depth d and length L, when it has one.
std::optional<double> safePressureAt(Method m, MethodInputs inputs, double d, double L) {
    inputs.in.d = d;
    inputs.in.L = L;
    const MethodResult r = m == Method::effectiveArea ? rectangleMethod(inputs, d, L) : evaluateMethod(m, inputs);
    if (!r.computed()) return std::nullopt;
    return r.Psafe;
}

double depthLimit(Method m, double t) {
    switch (m) {
    case Method::dnv: return kDnvDepthLimit * t;
    case Method::pcorrc: return std::nextafter(t, 0.0);
    default: return kModifiedDepthLimit * t;
    }
}

}  // namespace

// Non-negative doubles are ordered as their bit patterns, so bisecting the
// patterns ends within 64 steps on two neighbouring doubles.
std::optional<AllowableDepth> methodAllowableDepth(Method m, const MethodInputs& pipe, double L) {
    const double MAOP = pipe.in.MAOP;
    const auto holds = [&](double d) {
        const auto Psafe = safePressureAt(m, pipe, d, L);
        return Psafe && *Psafe >= MAOP;
    };
    if (m == Method::classic || !(pipe.in.t > 0) || !holds(0)) return std::nullopt;
    const double limit = depthLimit(m, pipe.in.t);
    if (holds(limit)) return AllowableDepth{limit, true};

    std::uint64_t low = 0;  // the pattern of 0, which holds
    std::uint64_t high = std::bit_cast<std::uint64_t>(limit);
    while (high - low > 1) {
        const std::uint64_t middle = low + (high - low) / 2;
        if (holds(std::bit_cast<double>(middle))) low = middle;
        else high = middle;
    }
    return AllowableDepth{std::bit_cast<double>(low), false};
}

}  // namespace pipeval::methods
