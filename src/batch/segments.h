#pragma once
// The probabilities of exceedance along the line: for each joint between two
// girth welds, and for each stretch of a fixed length, the chance that at
// least one of its anomalies exceeds the limit, 1 - prod(1 - POE), the
// anomalies taken as independent.
#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "batch/exceedance.h"

namespace pipeval::batch {

// POE_80, POE_MAOP, POE_80_T, POE_MAOP_T.
inline constexpr std::size_t kLimits = 4;
using Probabilities = std::array<double, kLimits>;
Probabilities probabilitiesOf(const Exceedance& e);  // NaN for none

class SegmentTally {
public:
    // `segmentLength`: the stretches' length in the list's distance unit; none: joints only.
    explicit SegmentTally(std::optional<double> segmentLength = std::nullopt) : segmentLength_(segmentLength) {}

    // A girth weld at a log distance (`distance` as the list writes it).
    void addWeld(double at, std::string distance, std::string label);
    // An anomaly, at its log distance (none: it cannot be placed).
    void addAnomaly(std::optional<double> at, const Exceedance& e);

    struct Row {
        std::string kind;   // "joint", "segment", "unplaced"
        std::string from, to;  // distances; "" for the open end before the first or after the last weld
        std::string weld;   // the joint's upstream weld
        std::size_t anomalies = 0;
        Probabilities cumulative{};
    };
    // Every joint from the first weld (and the stretch before it when an
    // anomaly lies there), then the stretches of the segment length that
    // hold anomalies, then the anomalies without a distance; once all are added.
    std::vector<Row> rows() const;

private:
    struct Weld {
        double at;
        std::string distance, label;
    };
    struct Placed {
        double at;
        Probabilities p;
    };
    std::optional<double> segmentLength_;
    std::vector<Weld> welds_;
    std::vector<Placed> anomalies_;
    std::array<CumulativeProbability, kLimits> unplaced_{};
    std::size_t unplacedCount_ = 0;
};

// The tally as CSV: kind, from, to, upstream_weld, anomalies, then the
// cumulative POE_80 and POE_MAOP (and POE_80_T, POE_MAOP_T `atHorizon`):
// 0 where there is no anomaly, empty where an anomaly's is not known.
std::string segmentsCsv(const std::vector<SegmentTally::Row>& rows, bool atHorizon);

}  // namespace pipeval::batch
