/*
 * Estimates how fast each anomaly of the new run grows, how uncertain that is and where the rate
 * came from. Building a GrowthModel gathers the pairs' depth rates into sorted lists for the
 * percentile option; of() then takes an anomaly's rate from its pair or, without one, from
 * assumptions about its past, and lets the options replace it or lift it to the floor.
 * normalQuantile supplies the z values behind the sigmas and upper bounds. kNone marks an unknown
 * value and is tested with isnan.
 */
#include "compare/growth.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace pipeval::compare {

double normalQuantile(double p) {
    // Written as a negation so that NaN is turned away too, along with 0 and 1, where the quantile
    // is infinite.
    if (!(p > 0 && p < 1)) return kNone;
    // A rational first guess good to about 1e-9, then one Halley step on erfc.
    static constexpr double a[] = {-3.969683028665376e+01, 2.209460984245205e+02, -2.759285104469687e+02,
                                   1.383577518672690e+02,  -3.066479806614716e+01, 2.506628277459239e+00};
    static constexpr double b[] = {-5.447609879822406e+01, 1.615858368580409e+02, -1.556989798598866e+02,
                                   6.680131188771972e+01,  -1.328068155288572e+01};
    static constexpr double c[] = {-7.784894002430293e-03, -3.223964580411365e-01, -2.400758277161838e+00,
                                   -2.549732539343734e+00, 4.374664141464968e+00,  2.938163982698783e+00};
    static constexpr double d[] = {7.784695709041462e-03, 3.224671290700398e-01, 2.445134137142996e+00,
                                   3.754408661907416e+00};
    constexpr double low = 0.02425;
    auto tail = [&](double q) {
        return (((((c[0] * q + c[1]) * q + c[2]) * q + c[3]) * q + c[4]) * q + c[5]) /
               ((((d[0] * q + d[1]) * q + d[2]) * q + d[3]) * q + 1);
    };
    double x;
    if (p < low) {
        x = tail(std::sqrt(-2 * std::log(p)));
    } else if (p <= 1 - low) {
        const double q = p - 0.5, r = q * q;
        x = (((((a[0] * r + a[1]) * r + a[2]) * r + a[3]) * r + a[4]) * r + a[5]) * q /
            (((((b[0] * r + b[1]) * r + b[2]) * r + b[3]) * r + b[4]) * r + 1);
    } else {
        // The upper tail mirrors the lower one: the same fit on 1 - p, with the sign turned.
        x = -tail(std::sqrt(-2 * std::log(1 - p)));
    }
    // e is the error in probability at the guess, and u is that error over the normal density,
    // which is Newton's step. The divisor below makes it Halley's.
    const double e = 0.5 * std::erfc(-x / std::numbers::sqrt2) - p;
    const double u = e * std::sqrt(2 * std::numbers::pi) * std::exp(x * x / 2);
    return x - u / (1 + x * u / 2);
}

double ToolTolerance::sigma() const { return tolerance / normalQuantile((1 + certainty) / 2); }

const char* basisName(RateBasis b) {
    switch (b) {
        case RateBasis::measured: return "measured";
        case RateBasis::upperBound: return "upper bound";
        case RateBasis::floor: return "floor";
        case RateBasis::fixed: return "fixed";
        case RateBasis::percentile: return "percentile";
        case RateBasis::detection: return "detection threshold";
        case RateBasis::halfLife: return "half-life";
    }
    return "";
}

double percentileOf(const std::vector<double>& sorted, double p) {
    if (sorted.empty()) return kNone;
    const double n = static_cast<double>(sorted.size());
    const double rank = std::ceil(p / 100 * n);
    // Rank 1 is index 0. Of 5 values, p = 50 gives ceil(2.5) = 3, the third; p = 0 gives rank 0
    // and takes the first, and p above 100 takes the last.
    const std::size_t i = rank < 1 ? 0 : static_cast<std::size_t>(std::min(rank, n)) - 1;
    return sorted[i];
}

namespace {

// A tool's sigma in inches on a wall.
double sigmaInches(const std::optional<ToolTolerance>& tool, double t) {
    return tool ? tool->sigma() / 100 * t : kNone;
}

}  // namespace

// The model keeps references to its arguments, so they must outlive it, and `years` must not be 0.
// Rates of pairs that got shallower stay in the lists as negative values.
GrowthModel::GrowthModel(const GrowthOptions& options, const std::vector<Anomaly>& oldAnomalies,
                         const std::vector<Anomaly>& newAnomalies, const Matching& matching)
    : options_(options), old_(oldAnomalies), new_(newAnomalies), matching_(matching),
      z_(normalQuantile(options.rateConfidence)) {
    for (std::uint32_t n = 0; n < new_.size(); ++n) {
        const std::uint32_t o = matching_.oldOfNew[n];
        if (o == kNoIndex || new_[n].kind != AnomalyKind::anomaly) continue;
        const double rate = (new_[n].inputs.d - old_[o].inputs.d) / options_.years;
        rates_[new_[n].surface].push_back(rate);
        rates_[kAllSurfaces].push_back(rate);
    }
    // percentileOf picks by position and relies on this order.
    for (auto& [surface, rates] : rates_) std::sort(rates.begin(), rates.end());
}

double GrowthModel::percentileRate(std::uint16_t surface) const {
    auto it = rates_.find(surface);
    // A surface with no pairs of its own borrows the rates of all surfaces. With no pairs at all
    // the result is kNone, which atLeastTheFloor turns into the floor.
    if (it == rates_.end()) it = rates_.find(kAllSurfaces);
    if (it == rates_.end()) return kNone;
    return percentileOf(it->second, *options_.percentile);
}

void GrowthModel::atLeastTheFloor(Growth& g) const {
    if (std::isnan(g.rate) || g.rate < options_.floor) {
        g.rate = options_.floor;
        g.basis = RateBasis::floor;
    }
}

Growth GrowthModel::of(std::uint32_t n) const {
    const Anomaly& a = new_[n];
    const double t = a.inputs.t;
    const double years = options_.years;
    Growth g;
    const std::uint32_t o = matching_.oldOfNew[n];
    if (o != kNoIndex) {
        const Anomaly& b = old_[o];
        g.measured = (a.inputs.d - b.inputs.d) / years;
        g.measuredPercent = g.measured / t * 100;
        g.lengthMeasured = (a.inputs.L - b.inputs.L) / years;
        const double so = sigmaInches(options_.oldTool, b.inputs.t), sn = sigmaInches(options_.newTool, t);
        // The two tools' errors are taken as independent, so their squares add. Either sigma
        // unknown leaves this one unknown, and with it the upper bound.
        if (!std::isnan(so) && !std::isnan(sn)) g.sigma = std::sqrt(so * so + sn * sn) / years;
        g.rate = g.measured;
        g.basis = RateBasis::measured;
        // A length that came out shorter counts as no growth, not as shrinking.
        if (options_.lengthMeasured) g.lengthRate = std::max(0.0, g.lengthMeasured);
    } else {
        // It was at most the detection threshold deep at the old run, or it
        // grew at its half-life rate since installation, whichever is faster.
        g.rate = (a.inputs.d - options_.detectionThreshold / 100 * t) / years;
        g.basis = RateBasis::detection;
        double spanYears = years;
        if (options_.yearsInService && *options_.yearsInService > 0) {
            const double halfLife = a.inputs.d / (*options_.yearsInService / 2);
            if (halfLife > g.rate) {
                g.rate = halfLife;
                g.basis = RateBasis::halfLife;
                spanYears = *options_.yearsInService / 2;
            }
        }
        const double sn = sigmaInches(options_.newTool, t);
        // Only the new tool measured this depth, and its error spreads over the span that the
        // chosen rate was taken over.
        if (!std::isnan(sn)) g.sigma = sn / spanYears;
    }
    if (!std::isnan(g.sigma)) g.upper = g.rate + z_ * g.sigma;
    // Judged, like the upper bound, on the measured or estimated rate, before the options below
    // can replace it.
    g.belowFloor = g.rate < options_.floor;

    if (options_.fixedRate) {
        g.rate = *options_.fixedRate;
        // A fixed rate is used as given, even below the floor.
        g.basis = RateBasis::fixed;
    } else if (options_.percentile) {
        g.rate = percentileRate(a.surface);
        g.basis = RateBasis::percentile;
        atLeastTheFloor(g);
    } else {
        // Without a sigma there is no upper bound, and the measured or estimated rate stands.
        if (options_.conservative && !std::isnan(g.upper)) {
            g.rate = g.upper;
            g.basis = RateBasis::upperBound;
        }
        atLeastTheFloor(g);
    }
    // Comes last, so that it follows whichever rate was finally chosen.
    g.ratePercent = g.rate / t * 100;
    return g;
}

}  // namespace pipeval::compare
