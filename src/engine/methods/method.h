#pragma once
#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>

#include "engine/outcome.h"

// The remaining-strength methods beside the classic one of the screens. Each
// is a pure function of one pipe and one defect, in IEEE double arithmetic:
// no working format, no state, safe on many threads. Inputs are inches and
// psi; every formula is evaluated in a form equal to the method's own
// equation that keeps the rounding errors small (each file says which).
namespace pipeval::methods {

enum class Method : std::uint8_t { classic, modified, effectiveArea, dnv, pcorrc };
inline constexpr std::size_t kMethodCount = 5;
inline constexpr std::array<Method, kMethodCount> kMethods = {
    Method::classic, Method::modified, Method::effectiveArea, Method::dnv, Method::pcorrc};

// "classic", "modified", "effective-area", "dnv", "pcorrc"; and back.
std::string_view methodName(Method m);
std::optional<Method> methodNamed(std::string_view name);

// The DNV modelling factor of the allowable-stress format.
inline constexpr double kDnvModelFactor = 0.9;

// One pipe and one defect as a method takes them: the seven values of the
// screens, the specified minimum tensile strength when known, and the DNV
// modelling factor.
struct MethodInputs {
    Inputs in;
    std::optional<double> SMTS;  // psi
    double dnvModelFactor = kDnvModelFactor;
};

enum class MethodState : std::uint8_t {
    computed,       // figures set
    notApplicable,  // the method lacks an input (SMTS, a profile): `reason`
    invalid,        // an intermediate is negative or not finite: `reason`
};

// What one method gives for one record. The texts are static.
struct MethodResult {
    MethodState state = MethodState::notApplicable;
    std::string_view reason;  // why not applicable or invalid

    // Set when computed: failure pressure, safe pressure (psi), and the
    // method's length factor (M of the modified and effective-area methods,
    // Q of dnv; 0 for pcorrc).
    double Pf = 0;
    double Psafe = 0;
    double factor = 0;
    // Within the method's limits; `limit` names the one broken ("d > 0.8t").
    bool withinLimits = false;
    std::string_view limit;

    // Effective area: the governing sub-length [start, end] (in), its
    // length (in) and its metal-loss area (in^2).
    double eaStart = 0, eaEnd = 0, eaLength = 0, eaArea = 0;

    bool computed() const { return state == MethodState::computed; }
    // MAOP above the safe pressure: reduce the pressure to it.
    bool reduce(double MAOP) const { return computed() && MAOP > Psafe; }
};

inline MethodResult notApplicable(std::string_view reason) {
    MethodResult r;
    r.state = MethodState::notApplicable;
    r.reason = reason;
    return r;
}

inline MethodResult invalid(std::string_view reason) {
    MethodResult r;
    r.state = MethodState::invalid;
    r.reason = reason;
    return r;
}

// The figures of a method from its failure pressure: Psafe = usage*Pf
// (usage F, or F1*F), both finite and >= 0 or the result is invalid
// (`unsafe` names the product); `limitBroken` empty when within the limits.
inline constexpr std::string_view kUnsafe = "the safe pressure F*Pf is negative or not finite";
MethodResult figuresOf(double Pf, double usage, std::string_view unsafe, double factor,
                       std::string_view limitBroken);

// An intermediate a formula goes on with: finite and not negative.
inline bool usable(double v) { return v >= 0 && v <= std::numeric_limits<double>::max(); }

// The first input that no method takes (D or t not positive, d or L
// negative, d above t: the wall left is negative), or empty.
std::string_view badDefectInput(const Inputs& in);

// Flow stress of the modified and effective-area methods: SMYS + 10 000 psi.
inline constexpr double kFlowStressAddition = 10000;

// The bulging factor of the modified and effective-area methods for
// z = L^2/(D*t) >= 0: M = sqrt(1 + 0.6275*z - 0.003375*z^2) for z <= 50,
// M = 0.032*z + 3.3 above; with M - 1 formed without cancellation.
struct BulgingFactor {
    double M = 1;
    double MminusOne = 0;
};
BulgingFactor bulgingFactor(double z);
inline constexpr double kBulgingBranchZ = 50;

}  // namespace pipeval::methods
