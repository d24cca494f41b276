#pragma once
#include <cstdint>
#include <vector>

#include "compare/runs.h"

namespace pipeval::compare {

struct MatchOptions {
    double distance = 0.3 * 1000 / 25.4;  // largest axial offset after stretching, in (0.3 m)
    double clock = 1;                     // largest clock offset, hours the short way round
    bool ignoreClock = false;
    bool anySurface = false;
};

// The pairs of old and new anomalies, each anomaly in at most one. Two
// anomalies may pair when they are of the same kind, on the same surface
// (or either surface not given, or any surface allowed), their axial offset
// after stretching is at most the match distance and their clock positions
// are within the match clock (when both are given and the clock counts).
// Of all such candidates the pairs are taken in this order, each when
// neither anomaly is taken yet: the least axial offset, then the least clock
// offset, then by the new anomaly's distance, clock, depth and id, the old
// one's stretched distance, clock, depth and id, and last the rows, so that
// the order of rows within a joint does not change the pairs.
struct Matching {
    std::vector<std::uint32_t> newOfOld;  // per old anomaly: the new one it pairs with, or kNoIndex
    std::vector<std::uint32_t> oldOfNew;  // per new anomaly: the old one, or kNoIndex
    // An old anomaly without a pair that was a candidate of a paired new
    // one (the first such in the order above): merged beside that pair.
    std::vector<std::uint32_t> mergedWith;  // per old anomaly: the new one, or kNoIndex
    // A new anomaly without a pair that was a candidate of a paired old one.
    std::vector<std::uint32_t> nearOld;     // per new anomaly: the old one, or kNoIndex
    std::size_t pairs = 0;
};

// `placed` holds each old anomaly's distance on the new run (kNone: not
// placed). The candidates are sorted on `jobs` threads (0: every core).
Matching matchAnomalies(const std::vector<Anomaly>& oldAnomalies, const std::vector<double>& placed,
                        const std::vector<Anomaly>& newAnomalies, const MatchOptions& options, unsigned jobs = 0);

// The clock offset from a to b the short way round, in hours (-6, 6]; kNone
// when either is not given.
double clockOffset(double a, double b);

}  // namespace pipeval::compare
