#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <vector>

#include "batch/exceedance.h"

#include "compare/alignment.h"
#include "compare/growth.h"
#include "compare/life.h"
#include "compare/matching.h"
#include "compare/placement.h"
#include "compare/runs.h"

namespace pipeval::compare {

struct CompareOptions {
    JointTolerance joints;
    MatchOptions match;
    GrowthOptions growth;  // growth.years: between the runs, > 0
    LifeOptions life;
    unsigned jobs = 0;  // threads for the remaining lives; 0: every core
    // --poe: the probabilities of exceedance of every new anomaly, now and
    // at the horizon (default: the line's next inspection).
    std::optional<batch::ExceedanceOptions> exceedance;
    std::optional<double> poeHorizon;  // years
};

// `range(from, to)` over [0, n) in chunks, on up to `jobs` threads (every
// core when 0), each thread's working-format arithmetic set up.
void inChunks(std::size_t n, unsigned jobs, const std::function<void(std::size_t, std::size_t)>& range);

// Two runs compared: the welds aligned, every old anomaly placed on the new
// run, the pairs, and the growth and remaining life of every new anomaly.
struct Comparison {
    Alignment alignment;
    std::vector<Placement> oldPlaces;  // per old anomaly
    Matching matching;
    std::vector<Growth> growth;        // per new anomaly
    std::vector<Life> life;            // per new anomaly
    std::map<std::uint32_t, std::vector<double>> pairRates;  // sorted, per surface (GrowthModel::kAllSurfaces: all)
};

Comparison compareRuns(const Run& oldRun, const Run& newRun, const CompareOptions& options);

// The order of the output: every record of the new run in its own order, and
// among them the old run's records that have no record of their own there.
// An old record merged beside a pair follows the pair's new record; one with
// a place on the new line follows the new record nearest upstream of it (the
// greatest distance at or before it, the last row of equals; a new record
// without a distance counts at the distance of the one before it); one
// without a place follows the old record before it. Old records after the
// same new record keep their places' order, then their rows'.
struct OrderedRecord {
    bool old = false;
    std::uint32_t row = 0;
    bool operator==(const OrderedRecord&) const = default;
};
struct OldRecordPlace {
    std::uint32_t row = 0;
    double distance = kNone;            // on the new line; kNone: none
    std::uint32_t besideRow = kNoIndex; // merged: the new record of its pair
};
// Sorted on `jobs` threads (0: every core).
std::vector<OrderedRecord> outputOrder(const std::vector<double>& newRowDistances,
                                       const std::vector<OldRecordPlace>& oldRecords, unsigned jobs = 0);

}  // namespace pipeval::compare
