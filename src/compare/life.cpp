/*
 * Works out how many years a growing defect lasts before it is too deep or its safe pressure drops
 * below MAOP, and converts between calendar dates and day counts. remainingLife takes the depth
 * limit from a direct formula and the pressure limit from a search over whole hundredths of a
 * year, then keeps the smaller. With a constant length the search first solves for the crossing
 * depth and confirms it with two engine calls. Otherwise, or when they disagree, it bisects, which
 * needs a pressure that stays below MAOP once it has dropped there.
 */
#include "compare/life.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>

#include "engine/depth_at_maop.h"
#include "engine/double_formulas.h"

namespace pipeval::compare {

namespace {

Years failedWith(const Failure& f) { return {Years::Kind::failed, 0, f}; }

Years t80Of(const Inputs& in, double rate, double horizon) {
    if (reachesDeepLimit(in.d, in.t)) return Years::of(0);
    // Written as a negation so that a NaN rate also ends as none. The deep check comes first, so a
    // defect already too deep gets 0 even when it does not grow.
    if (!(rate > 0)) return {};
    const std::optional<double> years = yearsToDeepLimit(in.d, in.t, rate);
    if (!years) return {};
    return *years <= horizon ? Years::of(*years) : Years{};
}

// The safe pressure at the k-th hundredth of a year.
class Probe {
public:
    // The cap is the starting depth when that exceeds the wall, so the clamp in below() does not
    // make such a defect shallower.
    Probe(const Inputs& in, double rate, double lengthRate)
        : in_(in), rate_(rate), lengthRate_(lengthRate), cap_(std::max(in.t, in.d)) {}

    static double yearsAt(long k) { return static_cast<double>(k) / 100; }
    double depthAt(long k) const { return in_.d + rate_ * yearsAt(k); }
    bool reachesWall(long k) const { return depthAt(k) >= cap_; }

    // Psafe < MAOP at step k; nullopt once the pressures have failed.
    std::optional<bool> below(long k) {
        Inputs x = in_;
        x.d = std::min(depthAt(k), cap_);
        x.L = in_.L + lengthRate_ * yearsAt(k);
        const SafePressure s = safePressureOf(x);
        if (!s.ok) {
            // The empty result says only that the engine failed; the reason stays here for the
            // caller to read straight after.
            failure = s.failure;
            return std::nullopt;
        }
        return s.Psafe < in_.MAOP;
    }

    Failure failure;

private:
    // A reference, so the inputs must outlive the probe.
    const Inputs& in_;
    double rate_, lengthRate_, cap_;
};

// The least step k in [1, last] whose depth reaches `depth`, or none: the
// step from the crossing depth without the engine, exact in doubles.
std::optional<long> firstStepReaching(const Probe& probe, double depth, double rate, long last) {
    if (probe.depthAt(last) < depth) return std::nullopt;
    // From 0.10 to 0.15 at 0.01 a year: 0.05 / 0.01 * 100 = 500 steps, or 5 years.
    const double estimate = std::ceil((depth - probe.depthAt(0)) / rate * 100);
    // Infinity cannot be converted to long, so last stands in for it. Rounding can leave the
    // estimate a step off; the loops below settle it with the same depthAt that the engine is
    // given.
    long k = std::clamp(std::isfinite(estimate) ? static_cast<long>(estimate) : last, 1L, last);
    while (k > 1 && probe.depthAt(k - 1) >= depth) --k;
    while (k < last && probe.depthAt(k) < depth) ++k;
    return k;
}

Years tMAOPOf(const Inputs& in, double rate, double lengthRate, long last, bool& holdsThroughWall) {
    Probe probe(in, rate, lengthRate);
    if (lengthRate == 0) {
        const DepthAtMAOP crossing = depthAtMAOP(in, in.d);
        if (crossing.kind == DepthAtMAOP::Kind::failed) return failedWith(crossing.failure);
        if (crossing.kind == DepthAtMAOP::Kind::holds) {
            holdsThroughWall = true;
            return {};
        }
        // The crossing is at the starting depth, so the life is 0 whatever the rate.
        if (crossing.depth == in.d) return Years::of(0);
        if (!(rate > 0)) return {};
        const auto k = firstStepReaching(probe, crossing.depth, rate, last);
        if (!k) return {};
        // The engine itself at the step and the one before it.
        const auto at = probe.below(*k), before = probe.below(*k - 1);
        // Accepted only if the pressure is below MAOP at k and not at k - 1. A failure or a
        // disagreement here is not reported but left to the bisection.
        if (at && before && *at && !*before) return Years::of(Probe::yearsAt(*k));
    }

    // Bisection on the steps, with the engine at each.
    const auto now = probe.below(0);
    if (!now) return failedWith(probe.failure);
    if (*now) return Years::of(0);
    if (!(rate > 0) && !(lengthRate > 0)) return {};
    const auto atLast = probe.below(last);
    if (!atLast) return failedWith(probe.failure);
    if (!*atLast) {
        holdsThroughWall = probe.reachesWall(last);
        return {};
    }
    // Throughout, the pressure holds at lo and is below MAOP at hi, so hi is the answer once they
    // are neighbours. 10,000 steps take about 14 engine calls.
    long lo = 0, hi = last;
    while (hi - lo > 1) {
        const long mid = lo + (hi - lo) / 2;
        const auto b = probe.below(mid);
        if (!b) return failedWith(probe.failure);
        (*b ? hi : lo) = mid;
    }
    return Years::of(Probe::yearsAt(hi));
}

Years smaller(const Years& a, const Years& b) {
    // Only b is tested for failure because t80Of never returns one.
    if (b.kind == Years::Kind::failed) return b;
    if (a.kind == Years::Kind::none) return b;
    if (b.kind == Years::Kind::none) return a;
    return a.value <= b.value ? a : b;
}

}  // namespace

Life remainingLife(const Inputs& inputs, double rate, double lengthRate, const LifeOptions& options) {
    Life life;
    // The hundredths of a year to the horizon, no more than a double counts
    // exactly in years (a horizon of 10^13 years is beyond every life).
    constexpr double kMostSteps = 1e15;
    // The small addition saves the last step where the product falls just short: 0.29 * 100 is
    // 28.999999999999996 in doubles.
    const double steps = std::floor(options.horizon * 100 + 1e-7);
    const long last = static_cast<long>(std::min(steps, kMostSteps));
    life.t80 = t80Of(inputs, rate, options.horizon);
    life.tMAOP = tMAOPOf(inputs, rate, lengthRate, last, life.holdsThroughWall);
    life.remaining = smaller(life.t80, life.tMAOP);
    return life;
}

std::optional<int> parseDate(std::string_view s) {
    if (s.size() != 10 || s[4] != '-' || s[7] != '-') return std::nullopt;
    int parts[3] = {0, 0, 0};
    const std::size_t starts[3] = {0, 5, 8}, lengths[3] = {4, 2, 2};
    for (int p = 0; p < 3; ++p)
        for (std::size_t i = starts[p]; i < starts[p] + lengths[p]; ++i) {
            if (s[i] < '0' || s[i] > '9') return std::nullopt;
            parts[p] = parts[p] * 10 + (s[i] - '0');
        }
    using namespace std::chrono;
    const year_month_day date{year{parts[0]}, month{static_cast<unsigned>(parts[1])},
                              day{static_cast<unsigned>(parts[2])}};
    // Digits alone do not make a date: 2023-02-29 gets this far and is refused here.
    if (!date.ok()) return std::nullopt;
    return static_cast<int>(sys_days(date).time_since_epoch().count());
}

std::string dateText(int days) {
    using namespace std::chrono;
    const year_month_day date{sys_days{std::chrono::days{days}}};
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()));
    return text;
}

double yearsBetween(int fromDays, int toDays) { return static_cast<double>(toDays - fromDays) / 365.25; }

std::optional<int> daysAfter(int days, double years) {
    constexpr int kLastDay = 2932896;  // 9999-12-31
    // 1.5 years are 547.875 days, counted as 547.
    const double after = static_cast<double>(days) + std::floor(years * 365.25);
    // Compared as a double before the cast, so a huge or NaN result gives none instead of
    // overflowing int.
    if (!(after <= kLastDay)) return std::nullopt;
    return static_cast<int>(after);
}

}  // namespace pipeval::compare
