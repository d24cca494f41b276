// The pressures calculation on its own, and the depth at which its safe
// pressure falls below MAOP, searched on the calculation itself.
#include "engine/depth_at_maop.h"

#include <bit>
#include <cmath>
#include <optional>

#include "engine/calculations.h"
#include "engine/constants.h"
#include "engine/steps.h"

namespace pipeval {

namespace {

struct Pressures {
    SafePressure safe;
    double A = 0;
};

Pressures pressuresOf(const Inputs& inputs) {
    Record r(inputs);
    Pressures out;
    try {
        evaluatePressures(r);
    } catch (const StepFailed& failed) {
        out.safe.failure = {failed.step, failed.errorNumber};
        return out;
    }
    out.safe = {true, r.P, r.Psafe, {}};
    out.A = r.A;
    return out;
}

// Doubles in their order as unsigned keys, so that a bisection can halve
// the number of doubles between two depths.
std::uint64_t orderKey(double x) {
    const auto bits = std::bit_cast<std::uint64_t>(x);
    return (bits >> 63) != 0 ? ~bits : bits | (1ULL << 63);
}
double fromOrderKey(std::uint64_t key) {
    return std::bit_cast<double>((key >> 63) != 0 ? key & ~(1ULL << 63) : ~key);
}

class Search {
public:
    explicit Search(const Inputs& inputs) : inputs_(inputs) {}

    // Psafe < MAOP at the depth; nullopt once the calculation has failed.
    std::optional<bool> below(double depth) {
        inputs_.d = depth;
        const Pressures p = pressuresOf(inputs_);
        if (!p.safe.ok) {
            failure_ = p.safe.failure;
            return std::nullopt;
        }
        P_ = p.safe.P;
        A_ = p.A;
        return p.safe.Psafe < inputs_.MAOP;
    }

    // The depth at which the unrounded safe pressure meets the threshold of
    // the whole-number rounding, ceil(MAOP) - 0.5: a start for the search,
    // NaN when the formula gives none.
    double guess() const {
        const double threshold = std::ceil(inputs_.MAOP) - 0.5;
        const double KP = K_FLOW * P_;
        const double t = inputs_.t;
        if (A_ > K_A_LIMIT) return t * (1 - threshold / KP);
        const double S = std::sqrt(A_ * A_ + 1);
        return (KP - threshold) / (KP * (2 / (3 * t)) - threshold * (K_TWO_THIRDS / (S * t)));
    }

    const Failure& failure() const { return failure_; }

private:
    Inputs inputs_;
    double P_ = 0, A_ = 0;
    Failure failure_;
};

DepthAtMAOP failedWith(const Failure& f) { return {DepthAtMAOP::Kind::failed, 0, f}; }
DepthAtMAOP foundAt(double depth) { return {DepthAtMAOP::Kind::depth, depth, {}}; }

}  // namespace

SafePressure safePressureOf(const Inputs& inputs) { return pressuresOf(inputs).safe; }

DepthAtMAOP depthAtMAOP(const Inputs& inputs, double from) {
    Search search(inputs);
    const auto atFrom = search.below(from);
    if (!atFrom) return failedWith(search.failure());
    if (*atFrom) return foundAt(from);
    const double wall = inputs.t;
    if (!(from < wall)) return {};

    // A bracket: below is false at lo and true at hi. The guess is good to a
    // few units in the last place; the steps away from it grow sixteen-fold.
    double lo = from;
    std::optional<double> hi;
    const double g = search.guess();
    if (std::isfinite(g) && g > lo && g < wall) {
        const auto atGuess = search.below(g);
        if (!atGuess) return failedWith(search.failure());
        double step = std::abs(g) * 0x1p-50;
        if (*atGuess) {
            hi = g;
            for (double next = g - step; next > lo; step *= 16, next = g - step) {
                const auto b = search.below(next);
                if (!b) return failedWith(search.failure());
                if (!*b) {
                    lo = next;
                    break;
                }
                hi = next;
            }
        } else {
            lo = g;
            for (double next = g + step; next < wall; step *= 16, next = g + step) {
                const auto b = search.below(next);
                if (!b) return failedWith(search.failure());
                if (*b) {
                    hi = next;
                    break;
                }
                lo = next;
            }
        }
    }
    if (!hi) {
        const auto atWall = search.below(wall);
        if (!atWall) return failedWith(search.failure());
        if (!*atWall) return {};
        hi = wall;
    }
    std::uint64_t loKey = orderKey(lo), hiKey = orderKey(*hi);
    while (hiKey - loKey > 1) {
        const std::uint64_t mid = loKey + (hiKey - loKey) / 2;
        const auto b = search.below(fromOrderKey(mid));
        if (!b) return failedWith(search.failure());
        (*b ? hiKey : loKey) = mid;
    }
    return foundAt(fromOrderKey(hiKey));
}

}  // namespace pipeval
