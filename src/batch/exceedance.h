#pragma once
// The probability that an anomaly is worse than reported: the tool's sizing
// error taken as normal, the true depth (and length) about the reported one,
// and the chance that it passes 80 % of the wall or that its safe pressure,
// by the engine, falls below MAOP; now and after linear growth over a horizon.
#include <cstdint>
#include <optional>
#include <string>

#include "engine/outcome.h"

namespace pipeval::batch {

enum class PoeMethod : std::uint8_t { closed, montecarlo };

// A spread or a rate either in % of the record's wall or in inches.
struct WallShare {
    double value = 0;
    bool percentOfWall = true;
    double inches(double wall) const { return percentOfWall ? value / 100 * wall : value; }
};

// Linear growth over the horizon: the depth's mean grows by rate * years,
// its spread by sigma * years (independent of the sizing error).
struct GrowthSpread {
    WallShare rate{};
    WallShare sigma{};
};

struct ExceedanceOptions {
    double sigma = 0;               // the depth's sizing sigma, % of the wall (> 0)
    double bias = 0;                // % of the wall: true depth = reported + bias + error
    double lengthSigma = 0;         // inches; 0: the length as reported
    std::optional<GrowthSpread> growth;  // with a horizon: POE_80_T and POE_MAOP_T
    double horizon = 0;             // years
    PoeMethod method = PoeMethod::closed;
    std::uint64_t samples = 10000;  // Monte Carlo samples per record
    std::uint64_t seed = 1;
    bool atHorizon() const { return growth.has_value(); }
};

// The order of the Gauss-Hermite rule over the length.
inline constexpr int kLengthRuleOrder = 10;

// The probabilities of one record; NaN where there is none (`note` says why).
struct Exceedance {
    bool computed = false;
    double poe80 = 0, poeMAOP = 0;
    double poe80T = 0, poeMAOPT = 0;       // at the horizon
    double errorMAOP = 0, errorMAOPT = 0;  // Monte Carlo: the standard errors
    std::string note;
};

// 1 - Phi(x), computed as erfc(x / sqrt 2) / 2: accurate far into the tail.
double upperTail(double x);

// The depth crossing of the engine for a defect of the given length: the
// least double depth at which its P_safe is below MAOP.
struct Crossing {
    enum class Kind : std::uint8_t { depth, belowAtNoLoss, throughWall, failed };
    Kind kind = Kind::depth;
    double depth = 0;  // kind depth; the wall for throughWall
    Failure failure;
};
Crossing crossingOf(const Inputs& pipe, double length);

// The growth of one anomaly over the horizon, in inches and years.
struct RecordGrowth {
    double depthRate = 0;
    double depthRateSigma = 0;
    double lengthRate = 0;
    double years = 0;
};
// The options' own growth for a record on its wall; none without --growth-rate.
std::optional<RecordGrowth> growthOf(const ExceedanceOptions& options, double wall);

// The probabilities for one assessed record (its inputs as assessed), and at
// the horizon with `growth`. The record's `key` seeds its Monte Carlo
// samples, so that its figures do not depend on the thread it runs on.
Exceedance exceedanceOf(const Inputs& inputs, const ExceedanceOptions& options, std::uint64_t key,
                        const std::optional<RecordGrowth>& growth);

// "6.04e-05" below 0.001 (three significant digits), "0.1000" otherwise
// (four decimals, more where four would round to 1); "0" and "1" only
// when the probability is exactly that; "" for NaN.
std::string probabilityText(double p);

// 1 - prod(1 - p) of the probabilities so far: the chance that at least one
// of independent anomalies exceeds the limit.
class CumulativeProbability {
public:
    void add(double p);  // NaN: a probability not known
    double value() const;
    std::size_t count() const { return count_; }  // the probabilities known
    bool complete() const { return !missing_; }   // none was NaN

private:
    double logSurvival_ = 0;  // sum of log1p(-p)
    double first_ = 0;
    bool certain_ = false;
    bool missing_ = false;
    std::size_t count_ = 0;
};

}  // namespace pipeval::batch
