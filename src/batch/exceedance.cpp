/*
 * Turns a reported depth and length into probabilities of exceedance. exceedanceOf converts
 * percentages of the wall to inches, sets up a normal law for the depth now and, with growth, a
 * second one at the horizon, and hands each to limitsFor. There the deep-defect chance is a plain
 * normal tail, while the MAOP chance comes either from the crossing depth, averaged over the
 * length, or from samples run through the engine. Engine failures and special crossings come back
 * as text in one note that both laws share. The last functions print a probability and combine
 * those of many anomalies.
 */
#include "batch/exceedance.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <limits>
#include <numbers>

#include "engine/constants.h"
#include "engine/depth_at_maop.h"
#include "numeric/run_time_errors.h"

namespace pipeval::batch {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The Gauss-Hermite rule of order 10 (weight exp(-x^2)): the positive nodes
// and their weights; the rule is symmetric.
constexpr std::array<double, 5> kHermiteNodes = {0.3429013272237046, 1.0366108297895137, 1.7566836492998818,
                                                 2.5327316742327897, 3.4361591188377376};
constexpr std::array<double, 5> kHermiteWeights = {0.6108626337353258, 0.2401386110823147, 0.03387439445548106,
                                                   0.0013436457467812327, 7.640432855232621e-06};
static_assert(2 * kHermiteNodes.size() == kLengthRuleOrder);

// The spread of the true depth about its mean, in inches.
struct DepthLaw {
    double mean = 0;
    double sigma = 0;
};

std::string failureNote(const Failure& f, double length) {
    char text[160];
    std::snprintf(text, sizeof text, "POE_MAOP: the engine fails at length %.4g: %s", length,
                  std::string(errorMessage(f.errorNumber)).c_str());
    return text;
}

void noteOnce(std::string& note, const std::string& text) {
    if (note.find(text) != std::string::npos) return;
    note += (note.empty() ? "" : "; ") + text;
}

// P(the true defect's P_safe < MAOP) for one length: the chance that the
// true depth is past the crossing. NaN (and the note) when the engine fails.
double belowMAOPAt(const Inputs& in, double length, const DepthLaw& law, std::string& note) {
    const Crossing c = crossingOf(in, length);
    switch (c.kind) {
        case Crossing::Kind::failed: noteOnce(note, failureNote(c.failure, length)); return kNaN;
        case Crossing::Kind::belowAtNoLoss: noteOnce(note, "P_safe is below MAOP with no metal loss"); return 1;
        case Crossing::Kind::throughWall:
            noteOnce(note, "P_safe holds MAOP at every depth up to the wall: POE_MAOP is the chance of a depth "
                           "through the wall");
            break;
        case Crossing::Kind::depth: break;
    }
    // A crossing at 0.15 in with mean 0.10 and sigma 0.025 gives x = 2, a chance of about 0.0228.
    // For throughWall, crossingOf has put the wall in c.depth, so the same line serves. Sigma has
    // to be above 0.
    return upperTail((c.depth - law.mean) / law.sigma);
}

// The same over a normal length (sigma in inches), by the Gauss-Hermite rule;
// a node at a length below 0 is taken at 0.
double belowMAOP(const Inputs& in, double length, double lengthSigma, const DepthLaw& law, std::string& note) {
    if (!(lengthSigma > 0)) return belowMAOPAt(in, length, law, note);
    double sum = 0;
    for (std::size_t i = 0; i < kHermiteNodes.size(); ++i)
        for (double side : {-1.0, 1.0}) {
            // Taking the length at mean + sqrt(2) * sigma * x turns the normal average into the
            // rule's exp(-x^2) weight. With length 2 and sigma 0.5 the innermost pair lies at 2 -
            // 0.242 and 2 + 0.242.
            const double node = std::max(0.0, length + side * std::numbers::sqrt2 * lengthSigma * kHermiteNodes[i]);
            sum += kHermiteWeights[i] * belowMAOPAt(in, node, law, note);
        }
    // The ten weights add up to sqrt(pi), so the division makes this an average; the cap removes a
    // rounding excess when the nodes all give 1.
    return std::min(1.0, sum / std::sqrt(std::numbers::pi));
}

// ---- Monte Carlo -------------------------------------------------------------

std::uint64_t splitMix(std::uint64_t& state) {
    std::uint64_t z = (state += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
}

// Standard normal numbers from one record's own stream (Box-Muller).
class Normals {
public:
    explicit Normals(std::uint64_t seed) : state_(seed) {}
    // Two uniforms make two independent normals: the cosine one is returned at once, the sine one
    // waits in second_ for the next call. The values therefore depend on the order of calls.
    double next() {
        if (spare_) {
            spare_ = false;
            return second_;
        }
        // The top 53 bits fit a double exactly. Adding 1 keeps u1 off 0, where the logarithm is
        // infinite; the smallest u1, 2^-53, limits a sample to about 8.57 in size.
        const double u1 = (static_cast<double>(splitMix(state_) >> 11) + 1) * 0x1p-53;  // (0, 1]
        const double u2 = static_cast<double>(splitMix(state_) >> 11) * 0x1p-53;
        const double r = std::sqrt(-2 * std::log(u1));
        second_ = r * std::sin(2 * std::numbers::pi * u2);
        spare_ = true;
        return r * std::cos(2 * std::numbers::pi * u2);
    }

private:
    std::uint64_t state_;
    double second_ = 0;
    bool spare_ = false;
};

struct Count {
    double p = kNaN;
    double error = kNaN;
};

// Samples of the true depth and length, each through the engine: the share
// whose P_safe is below MAOP. A depth through the wall counts as below; a
// depth or length below 0 is taken at 0.
Count sampledBelowMAOP(const Inputs& in, double length, double lengthSigma, const DepthLaw& law,
                       std::uint64_t samples, Normals& normals, std::string& note) {
    std::uint64_t below = 0;
    Inputs x = in;
    for (std::uint64_t n = 0; n < samples; ++n) {
        const double depth = law.mean + law.sigma * normals.next();
        // Drawn before the wall test, so that each sample uses up the same number of normals
        // however it ends.
        x.L = lengthSigma > 0 ? std::max(0.0, length + lengthSigma * normals.next()) : length;
        if (depth >= in.t) {
            ++below;
            continue;
        }
        x.d = std::max(0.0, depth);
        const SafePressure s = safePressureOf(x);
        // One failed sample voids the whole estimate, since a share of the others would leave out
        // part of the distribution.
        if (!s.ok) {
            noteOnce(note, failureNote(s.failure, x.L));
            return {};
        }
        if (s.Psafe < in.MAOP) ++below;
    }
    const double n = static_cast<double>(samples);
    const double p = static_cast<double>(below) / n;
    // The binomial standard error: p = 0.1 from 10000 samples gives sqrt(0.09 / 10000) = 0.003. It
    // is 0 when none or all of the samples fell below.
    return {p, std::sqrt(p * (1 - p) / n)};
}

// Seed, key and stream go in one after another with a mix between, so that records, and the
// present (0) and horizon (1) runs of one record, draw from different starting states.
std::uint64_t streamSeed(std::uint64_t seed, std::uint64_t key, std::uint64_t stream) {
    std::uint64_t s = seed;
    std::uint64_t mixed = splitMix(s) ^ key;
    mixed = splitMix(mixed) ^ stream;
    return splitMix(mixed);
}

struct Limits {
    double poe80, poeMAOP, error;
};

Limits limitsFor(const Inputs& in, double length, const DepthLaw& law, const ExceedanceOptions& o,
                 std::uint64_t seed, std::string& note) {
    // Passing K_DEEP of the wall needs no engine, so this is the closed tail under either method.
    // The error stays NaN unless samples are drawn.
    Limits out{upperTail((K_DEEP * in.t - law.mean) / law.sigma), kNaN, kNaN};
    if (o.method == PoeMethod::closed) {
        out.poeMAOP = belowMAOP(in, length, o.lengthSigma, law, note);
    } else {
        std::string crossingNote;  // what the closed form would say of the crossing
        // Run for its note alone; the chance it returns is dropped because the samples supply the
        // figure.
        belowMAOPAt(in, length, law, crossingNote);
        note += (note.empty() || crossingNote.empty() ? "" : "; ") + crossingNote;
        Normals normals(seed);
        const Count c = sampledBelowMAOP(in, length, o.lengthSigma, law, o.samples, normals, note);
        out.poeMAOP = c.p;
        out.error = c.error;
    }
    return out;
}

}  // namespace

double upperTail(double x) { return 0.5 * std::erfc(x / std::numbers::sqrt2); }

Crossing crossingOf(const Inputs& pipe, double length) {
    Inputs in = pipe;
    in.L = length;
    const DepthAtMAOP found = depthAtMAOP(in, 0);
    switch (found.kind) {
        case DepthAtMAOP::Kind::failed: return {Crossing::Kind::failed, 0, found.failure};
        case DepthAtMAOP::Kind::holds: return {Crossing::Kind::throughWall, pipe.t, {}};
        case DepthAtMAOP::Kind::depth: break;
    }
    // A crossing at exactly 0 means that P_safe is under MAOP before any metal is lost, so it is
    // certain and not a point on the depth law.
    if (found.depth == 0) return {Crossing::Kind::belowAtNoLoss, 0, {}};
    return {Crossing::Kind::depth, found.depth, {}};
}

std::optional<RecordGrowth> growthOf(const ExceedanceOptions& o, double wall) {
    if (!o.growth) return std::nullopt;
    // The 0 is the length rate: the options let only the depth grow.
    return RecordGrowth{o.growth->rate.inches(wall), o.growth->sigma.inches(wall), 0, o.horizon};
}

Exceedance exceedanceOf(const Inputs& in, const ExceedanceOptions& o, std::uint64_t key,
                        const std::optional<RecordGrowth>& growth) {
    Exceedance e;
    e.computed = true;
    const double sigma = o.sigma / 100 * in.t;
    const double bias = o.bias / 100 * in.t;
    const DepthLaw now{in.d + bias, sigma};
    const Limits n = limitsFor(in, in.L, now, o, streamSeed(o.seed, key, 0), e.note);
    e.poe80 = n.poe80;
    e.poeMAOP = n.poeMAOP;
    e.errorMAOP = n.error;
    if (growth) {
        const double T = growth->years;
        // Independent spreads add as squares: a sizing sigma of 0.025 in and 10 years at 0.006 in
        // give hypot(0.025, 0.06) = 0.065 in.
        const DepthLaw later{in.d + growth->depthRate * T + bias, std::hypot(sigma, T * growth->depthRateSigma)};
        const Limits h = limitsFor(in, in.L + growth->lengthRate * T, later, o, streamSeed(o.seed, key, 1), e.note);
        e.poe80T = h.poe80;
        e.poeMAOPT = h.poeMAOP;
        e.errorMAOPT = h.error;
    }
    return e;
}

std::string probabilityText(double p) {
    if (std::isnan(p)) return "";
    if (p == 0) return "0";
    if (p == 1) return "1";
    char text[48];
    if (p < 0.001) {
        std::snprintf(text, sizeof text, "%.2e", p);
        return text;
    }
    // Four decimals, or as many more as keep a probability under 1 from reading 1.
    for (int decimals = 4;; ++decimals) {
        std::snprintf(text, sizeof text, "%.*f", decimals, p);
        // 0.99997 reads 1.0000 at four decimals, so it is printed again with five. The cap ends
        // the loop for a value that never starts with 0.
        if (text[0] == '0' || decimals >= 20) return text;
    }
}

void CumulativeProbability::add(double p) {
    if (std::isnan(p)) {
        missing_ = true;
        return;
    }
    ++count_;
    first_ = count_ == 1 ? p : first_;
    if (p >= 1) certain_ = true;
    else if (p > 0) logSurvival_ += std::log1p(-p);
}

double CumulativeProbability::value() const {
    if (count_ == 1) return first_;  // one anomaly's own figure, unrounded
    // Two chances of 0.1 sum to 2 ln 0.9 = -0.2107, which gives 0.19. The logarithmic sum keeps
    // chances so small that 1 - p would round to 1.
    return certain_ ? 1 : -std::expm1(logSurvival_);
}

}  // namespace pipeval::batch
