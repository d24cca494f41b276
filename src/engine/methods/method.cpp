/*
 * Holds what the strength methods share: their names, the input check, the bulging factor and the
 * final step to a result. The modified and PCORRC methods refuse bad input before they form Pf,
 * then hand it to figuresOf, which returns either computed figures or an invalid result.
 */
#include "engine/methods/method.h"

#include <cmath>

namespace pipeval::methods {

namespace {

// In the order of the Method enumerators, whose values index it.
constexpr std::array<std::string_view, kMethodCount> kNames = {"classic", "modified", "effective-area", "dnv",
                                                               "pcorrc"};

}  // namespace

std::string_view methodName(Method m) { return kNames[static_cast<std::size_t>(m)]; }

std::optional<Method> methodNamed(std::string_view name) {
    for (Method m : kMethods)
        if (methodName(m) == name) return m;
    return std::nullopt;
}

std::string_view badDefectInput(const Inputs& in) {
    // The negated tests also catch NaN, so d and t are real numbers by the time they are compared.
    if (!(in.D > 0)) return "D is not positive";
    if (!(in.t > 0)) return "t is not positive";
    if (!(in.d >= 0)) return "d is negative";
    if (in.d > in.t) return "d is deeper than the wall: t - d is negative";
    if (!(in.L >= 0)) return "L is negative";
    return {};
}

MethodResult figuresOf(double Pf, double usage, std::string_view unsafe, double factor,
                       std::string_view limitBroken) {
    if (!usable(Pf)) return invalid("Pf is not finite");
    const double Psafe = usage * Pf;
    // A usable Pf can still give a negative or overflowing product.
    if (!usable(Psafe)) return invalid(unsafe);
    MethodResult r;
    r.state = MethodState::computed;
    r.Pf = Pf;
    r.Psafe = Psafe;
    r.factor = factor;
    r.withinLimits = limitBroken.empty();
    r.limit = limitBroken;
    return r;
}

// Below the branch, M^2 - 1 = z*(0.6275 - 0.003375*z): both factors are
// positive for 0 <= z <= 50, so M - 1 = (M^2 - 1)/(M + 1) keeps its
// precision when M is close to 1 (a short defect).
BulgingFactor bulgingFactor(double z) {
    // At z = 50 this gives M = sqrt(23.9375), about 4.893, against 4.9 from the straight line, so
    // M steps up slightly there.
    if (z <= kBulgingBranchZ) {
        const double MsquaredMinusOne = z * (0.6275 - 0.003375 * z);
        const double M = std::sqrt(1 + MsquaredMinusOne);
        return {M, MsquaredMinusOne / (M + 1)};
    }
    return {0.032 * z + 3.3, 0.032 * z + 2.3};
}

}  // namespace pipeval::methods
