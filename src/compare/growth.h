#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "compare/matching.h"
#include "compare/runs.h"

namespace pipeval::compare {

// The sizing accuracy a tool states: within ±tolerance % of the wall with
// the given certainty. With normal errors its sigma is
// tolerance / z((1 + certainty)/2), in % of the wall.
struct ToolTolerance {
    double tolerance = 10;
    double certainty = 0.8;
    double sigma() const;
};

// The standard normal quantile: the z with P(Z <= z) = p, for 0 < p < 1.
double normalQuantile(double p);

// Where the rate used for the remaining life comes from.
enum class RateBasis : std::uint8_t {
    measured,    // the pair's (d_new - d_old) / years
    upperBound,  // the measured rate plus z(confidence) sigma (conservative)
    floor,       // the growth floor: the rate found was below it
    fixed,       // one rate for every anomaly
    percentile,  // the percentile of the pairs' rates on the anomaly's surface
    detection,   // a new anomaly: from the detection threshold at the old run
    halfLife,    // a new anomaly: its depth over half the years since installation
};
const char* basisName(RateBasis b);  // "measured", "upper bound", "floor", "fixed", "percentile", "detection threshold", "half-life"

struct GrowthOptions {
    double years = 0;                        // between the runs
    double floor = 0.1 / 25.4;               // in/y (0.1 mm/y)
    std::optional<double> fixedRate;         // in/y, for every anomaly
    std::optional<double> percentile;        // 0 to 100
    bool lengthMeasured = false;             // lengths grow at the pair's measured rate
    double detectionThreshold = 10;          // % of the wall: a new anomaly's depth at the old run
    std::optional<double> yearsInService;    // from installation to the new run
    std::optional<ToolTolerance> oldTool, newTool;
    double rateConfidence = 0.8;             // of the upper bound (one-sided)
    bool conservative = false;               // the upper bound is the rate used
};

// The growth of one anomaly of the new run. Rates in inches per year and in
// % of the new run's wall per year.
struct Growth {
    double measured = kNone;         // a pair's depth rate
    double measuredPercent = kNone;
    double lengthMeasured = kNone;   // a pair's length rate
    double sigma = kNone;            // of the depth rate, with tool tolerances
    double upper = kNone;            // the depth rate's upper bound at the confidence
    double rate = 0;                 // used for the remaining life
    double ratePercent = 0;
    double lengthRate = 0;           // used: the measured one, not below 0, with lengthMeasured; else 0
    RateBasis basis = RateBasis::measured;
    bool belowFloor = false;         // the measured (or estimated) rate is below the floor
};

// The nearest-rank percentile of sorted values: the least value with at least
// p % of the values at or below it (the least value for p = 0).
double percentileOf(const std::vector<double>& sorted, double p);

class GrowthModel {
public:
    GrowthModel(const GrowthOptions& options, const std::vector<Anomaly>& oldAnomalies,
                const std::vector<Anomaly>& newAnomalies, const Matching& matching);

    Growth of(std::uint32_t newIndex) const;

    // The measured depth rates of the pairs of single anomalies, sorted, per
    // surface (and all of them under kAllSurfaces).
    static constexpr std::uint32_t kAllSurfaces = 0x10000;
    const std::map<std::uint32_t, std::vector<double>>& pairRates() const { return rates_; }

private:
    double percentileRate(std::uint16_t surface) const;
    void atLeastTheFloor(Growth& g) const;

    const GrowthOptions& options_;
    const std::vector<Anomaly>& old_;
    const std::vector<Anomaly>& new_;
    const Matching& matching_;
    double z_ = 0;  // of the confidence
    std::map<std::uint32_t, std::vector<double>> rates_;
};

}  // namespace pipeval::compare
