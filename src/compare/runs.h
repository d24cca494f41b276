#pragma once
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "engine/outcome.h"

namespace pipeval::compare {

// Two inspections of one line, as plain numbers: lengths and log distances
// in inches, clock positions in hours [0, 12), depths and walls as assessed.

inline constexpr double kNone = std::numeric_limits<double>::quiet_NaN();
inline constexpr std::uint32_t kNoIndex = std::numeric_limits<std::uint32_t>::max();

// A girth weld: the record it is in the run (0-based, in input order) and
// its log distance.
struct Weld {
    std::uint32_t row = 0;
    double distance = 0;
};

// What an anomaly record stands for: one anomaly, or the box defect of a
// group of interacting ones. Anomalies match only their own kind.
enum class AnomalyKind : std::uint8_t { anomaly, group };

// A record that the assessment assessed, with where it lies.
struct Anomaly {
    std::uint32_t row = 0;
    std::string id;           // as the list gives it ("" for none); breaks the last ties
    AnomalyKind kind = AnomalyKind::anomaly;
    double distance = kNone;  // log distance as the list gives it; kNone: not placed, not matched
    double clock = kNone;     // kNone: not given
    std::uint16_t surface = 0;  // 0: not given; the same number in both runs for the same surface
    double width = 0;
    Inputs inputs;            // MAOP, D, t, SMYS, F, d, L as assessed
};

struct Run {
    std::vector<Weld> welds;          // input order
    std::vector<Anomaly> anomalies;   // input order
};

}  // namespace pipeval::compare
