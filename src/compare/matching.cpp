/*
 * Pairs the anomalies of two runs greedily, closest first. Matcher collects each old and new
 * combination within the limits, sorts the list under a total order and walks it twice: the first
 * pass fixes the pairs, the second attaches leftovers to a pair they came near. The second pass
 * needs the first to be complete, and both depend on the sorted order. clockOffset supplies the
 * wrapped clock difference used as a limit and as a sort key.
 */
#include "compare/matching.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <tuple>

#include "compare/sort_on_threads.h"

namespace pipeval::compare {

namespace {

// Distances in metres or feet do not convert to inches exactly: offsets
// within this much of the match distance count as at it.
constexpr double kDistanceSlack = 1e-6;  // in
// Minutes as fractions of an hour are inexact as well, so an offset right at the limit must not
// fail by rounding.
constexpr double kClockSlack = 1e-9;     // hours

// Holds indices, not copies: o into the old anomalies and their placed distances, n into the new
// ones.
struct Candidate {
    double axial;  // |offset| after stretching
    double clock;  // |clock offset|, 0 when it does not count
    std::uint32_t o, n;
};

bool sameSurface(const Anomaly& a, const Anomaly& b, const MatchOptions& options) {
    return options.anySurface || a.surface == 0 || b.surface == 0 || a.surface == b.surface;
}

// A value for ordering: not given sorts after every value.
double orderValue(double v) { return std::isnan(v) ? std::numeric_limits<double>::infinity() : v; }

// Keeps references to the caller's vectors and options, which must outlive it. Candidates are
// appended without clearing, so one Matcher serves one run.
class Matcher {
public:
    Matcher(const std::vector<Anomaly>& o, const std::vector<double>& placed, const std::vector<Anomaly>& n,
            const MatchOptions& options, unsigned jobs)
        : old_(o), placed_(placed), new_(n), options_(options), jobs_(jobs) {}

    Matching run() {
        collectCandidates();
        // The order is total, so a sort on many threads gives the same pairs.
        sortOnThreads(candidates_.begin(), candidates_.end(),
                      [this](const Candidate& a, const Candidate& b) { return before(a, b); }, jobs_);
        Matching m;
        m.newOfOld.assign(old_.size(), kNoIndex);
        m.oldOfNew.assign(new_.size(), kNoIndex);
        m.mergedWith.assign(old_.size(), kNoIndex);
        m.nearOld.assign(new_.size(), kNoIndex);
        for (const Candidate& c : candidates_) {
            if (m.newOfOld[c.o] != kNoIndex || m.oldOfNew[c.n] != kNoIndex) continue;
            m.newOfOld[c.o] = c.n;
            m.oldOfNew[c.n] = c.o;
            ++m.pairs;
        }
        // A leftover is known only once all pairs are fixed. With old ones at 100 and 101 and a
        // new one at 100.4, the first pairs at 0.4 and the second, at 0.6, is marked as merged
        // with the same new one.
        for (const Candidate& c : candidates_) {
            if (m.newOfOld[c.o] == kNoIndex && m.mergedWith[c.o] == kNoIndex && m.oldOfNew[c.n] != kNoIndex)
                m.mergedWith[c.o] = c.n;
            if (m.oldOfNew[c.n] == kNoIndex && m.nearOld[c.n] == kNoIndex && m.newOfOld[c.o] != kNoIndex)
                m.nearOld[c.n] = c.o;
        }
        return m;
    }

private:
    void collectCandidates() {
        std::vector<std::uint32_t> byPlace;
        // A NaN distance would break the ordering that the sort and the binary search rely on.
        for (std::uint32_t i = 0; i < new_.size(); ++i)
            if (!std::isnan(new_[i].distance)) byPlace.push_back(i);
        std::sort(byPlace.begin(), byPlace.end(), [this](std::uint32_t a, std::uint32_t b) {
            return std::tie(new_[a].kind, new_[a].distance, a) < std::tie(new_[b].kind, new_[b].distance, b);
        });
        const double reach = options_.distance + kDistanceSlack;
        for (std::uint32_t o = 0; o < old_.size(); ++o) {
            const double x = placed_[o];
            if (std::isnan(x)) continue;
            const AnomalyKind kind = old_[o].kind;
            // Compares by kind and distance, the leading keys of the sort above, so it lands on
            // the first new anomaly of this kind at or after x - reach.
            auto it = std::lower_bound(byPlace.begin(), byPlace.end(), x - reach, [&](std::uint32_t i, double v) {
                return std::tie(new_[i].kind, new_[i].distance) < std::tie(kind, v);
            });
            for (; it != byPlace.end(); ++it) {
                const Anomaly& n = new_[*it];
                // Everything further on is of a later kind or farther away, so the scan can stop.
                if (n.kind != kind || n.distance > x + reach) break;
                consider(o, *it, std::fabs(n.distance - x));
            }
        }
    }

    void consider(std::uint32_t o, std::uint32_t n, double axial) {
        // The window's ends are rounded sums, so the offset itself is tested again.
        if (axial > options_.distance + kDistanceSlack) return;
        if (!sameSurface(old_[o], new_[n], options_)) return;
        double clock = 0;
        if (!options_.ignoreClock) {
            const double offset = clockOffset(old_[o].clock, new_[n].clock);
            // With a clock missing, the offset stays 0: the candidate is not refused, and it ranks
            // like an exact clock match.
            if (!std::isnan(offset)) {
                clock = std::fabs(offset);
                if (clock > options_.clock + kClockSlack) return;
            }
        }
        candidates_.push_back({axial, clock, o, n});
    }

    bool before(const Candidate& a, const Candidate& b) const {
        // Values are compared exactly, since a tolerance would make the order intransitive and the
        // sort invalid. NaN clocks go through orderValue for the same reason.
        if (a.axial != b.axial) return a.axial < b.axial;
        if (a.clock != b.clock) return a.clock < b.clock;
        const Anomaly &na = new_[a.n], &nb = new_[b.n], &oa = old_[a.o], &ob = old_[b.o];
        for (const auto& [x, y] : {std::pair{na.distance, nb.distance},
                                   {orderValue(na.clock), orderValue(nb.clock)},
                                   {na.inputs.d, nb.inputs.d}})
            if (x != y) return x < y;
        if (const int c = na.id.compare(nb.id); c != 0) return c < 0;
        for (const auto& [x, y] : {std::pair{placed_[a.o], placed_[b.o]},
                                   {orderValue(oa.clock), orderValue(ob.clock)},
                                   {oa.inputs.d, ob.inputs.d}})
            if (x != y) return x < y;
        if (const int c = oa.id.compare(ob.id); c != 0) return c < 0;
        return std::tie(na.row, oa.row) < std::tie(nb.row, ob.row);
    }

    const std::vector<Anomaly>& old_;
    // Parallel to old_: entry i is the place of old anomaly i, so it needs at least as many
    // entries.
    const std::vector<double>& placed_;
    const std::vector<Anomaly>& new_;
    const MatchOptions& options_;
    unsigned jobs_;
    std::vector<Candidate> candidates_;
};

}  // namespace

double clockOffset(double a, double b) {
    if (std::isnan(a) || std::isnan(b)) return kNone;
    // fmod leaves a value between -12 and 12. From 11.5 to 0.5 it is -11, which becomes 1; the
    // other way 11 becomes -1. Exactly half a turn is 6 in both directions.
    double d = std::fmod(b - a, 12.0);
    if (d <= -6) d += 12;
    if (d > 6) d -= 12;
    return d;
}

Matching matchAnomalies(const std::vector<Anomaly>& oldAnomalies, const std::vector<double>& placed,
                        const std::vector<Anomaly>& newAnomalies, const MatchOptions& options, unsigned jobs) {
    return Matcher(oldAnomalies, placed, newAnomalies, options, jobs).run();
}

}  // namespace pipeval::compare
