#pragma once
// Two runs of one made-up line whose truth is known: a first run, and a
// second one made from it by an odometer scale and offset, noise on the weld
// distances, joints cut out and inserted, welds not reported, clock jitter,
// a known deepening, and anomalies added and removed.
#include <algorithm>
#include <cmath>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "compare/runs.h"

namespace pipeval::compare::testing {

inline constexpr double kMetre = 1000 / 25.4;  // in

struct LineAnomaly {
    std::string id;
    std::size_t joint = 0;  // of the line
    double fraction = 0;    // along the joint
    double clock = 0;
    std::uint16_t surface = 1;
    double percent = 20;    // depth in % of the wall
    double length = 1;      // in
};

struct Line {
    std::vector<double> joints;  // lengths, in
    std::vector<double> walls;   // per joint, in
    std::vector<LineAnomaly> anomalies;
};

inline Line makeLine(std::size_t joints, unsigned seed) {
    std::mt19937_64 random(seed);
    std::uniform_real_distribution<double> unit(0, 1);
    Line line;
    for (std::size_t j = 0; j < joints; ++j) {
        const bool pup = j % 15 == 7;
        line.joints.push_back((pup ? 1 + 2 * unit(random) : 11 + 2 * unit(random)) * kMetre);
        line.walls.push_back(j % 10 < 7 ? 0.375 : 0.5);
        // Anomalies at least 0.8 m apart, so that only the cases a test makes are close.
        const int count = static_cast<int>(unit(random) * 4);
        const double span = line.joints.back();
        for (int k = 0; k < count; ++k) {
            const double start = (0.5 * kMetre + k * 0.8 * kMetre) / span;
            if (start > 0.95) break;
            LineAnomaly a;
            a.id = "A" + std::to_string(line.anomalies.size() + 1);
            a.joint = j;
            a.fraction = start + unit(random) * std::min(0.3 * kMetre / span, 0.95 - start);
            a.clock = 12 * unit(random);
            a.surface = unit(random) < 0.7 ? 1 : 2;
            a.percent = 10 + 40 * unit(random);
            a.length = 0.5 + 6 * unit(random);
            line.anomalies.push_back(a);
        }
    }
    return line;
}

// How the second run differs from the first.
struct Changes {
    double scale = 1.008;
    double offset = 3 * kMetre;
    double weldNoise = 0.0004 * kMetre;  // at most, either way
    double clockJitter = 0.25;           // hours, at most
    double deepening = 0.02;             // in, every anomaly
    std::vector<std::size_t> cutJoints;        // of the line
    std::vector<std::size_t> pupsAfter;        // a 1.5 m pup put in after these joints
    std::vector<std::size_t> unreportedWelds;  // welds of the second line (by index) not reported
    std::vector<std::string> removedAnomalies;
    std::size_t addedAnomalies = 0;
    unsigned seed = 7;
};

// A run of a line: its welds and anomalies, distances through the odometer.
struct Built {
    Run run;
    std::vector<std::size_t> jointOfWeld;  // the line's joint that starts at each weld reported
    std::map<std::string, std::uint32_t> indexOf;  // anomaly id -> index in run.anomalies
};

inline Anomaly anomalyOn(const LineAnomaly& a, double wall, double depth, double distance, double clock) {
    Anomaly out;
    out.id = a.id;
    out.distance = distance;
    out.clock = clock;
    out.surface = a.surface;
    out.width = 1;
    out.inputs = {1000, 24, wall, 52000, 0.72, depth, a.length};
    return out;
}

inline void index(Built& b) {
    for (std::uint32_t i = 0; i < b.run.anomalies.size(); ++i) {
        b.run.anomalies[i].row = i;
        b.indexOf[b.run.anomalies[i].id] = i;
    }
}

// The first run: the line as it is, odometer exact.
inline Built firstRun(const Line& line) {
    Built b;
    std::vector<double> welds{0};
    for (double j : line.joints) welds.push_back(welds.back() + j);
    for (std::uint32_t w = 0; w < welds.size(); ++w) b.run.welds.push_back({w, welds[w]});
    for (const LineAnomaly& a : line.anomalies) {
        const double wall = line.walls[a.joint];
        b.run.anomalies.push_back(anomalyOn(a, wall, a.percent / 100 * wall,
                                            welds[a.joint] + a.fraction * line.joints[a.joint], a.clock));
    }
    index(b);
    return b;
}

// The second run: the changed line through a drifting odometer. Each
// anomaly keeps its place within its joint, between the welds as reported
// with their noise, so stretching finds it again exactly; the new anomalies
// lie in the middle of long joints, away from every other one.
inline Built secondRun(const Line& line, const Changes& c, std::vector<LineAnomaly>* added = nullptr) {
    std::mt19937_64 random(c.seed);
    std::uniform_real_distribution<double> pm(-1, 1);
    std::vector<double> joints;       // the new line
    std::vector<std::size_t> origin;  // its joints' joints of the old line (npos: a pup)
    for (std::size_t j = 0; j < line.joints.size(); ++j) {
        if (std::find(c.cutJoints.begin(), c.cutJoints.end(), j) == c.cutJoints.end()) {
            joints.push_back(line.joints[j]);
            origin.push_back(j);
        }
        if (std::find(c.pupsAfter.begin(), c.pupsAfter.end(), j) != c.pupsAfter.end()) {
            joints.push_back(1.5 * kMetre);
            origin.push_back(std::string::npos);
        }
    }
    std::vector<double> welds{0};
    for (double j : joints) welds.push_back(welds.back() + j);
    for (double& w : welds) w = c.scale * w + c.offset + c.weldNoise * pm(random);

    Built b;
    for (std::uint32_t w = 0; w < welds.size(); ++w)
        if (std::find(c.unreportedWelds.begin(), c.unreportedWelds.end(), w) == c.unreportedWelds.end())
            b.run.welds.push_back({static_cast<std::uint32_t>(b.run.welds.size()), welds[w]});
    std::map<std::size_t, std::size_t> newJointOf;
    for (std::size_t k = 0; k < origin.size(); ++k)
        if (origin[k] != std::string::npos) newJointOf[origin[k]] = k;
    for (const LineAnomaly& a : line.anomalies) {
        if (!newJointOf.count(a.joint)) continue;
        if (std::find(c.removedAnomalies.begin(), c.removedAnomalies.end(), a.id) != c.removedAnomalies.end())
            continue;
        const std::size_t k = newJointOf[a.joint];
        const double wall = line.walls[a.joint];
        const double clock = std::fmod(a.clock + c.clockJitter * pm(random) + 12, 12.0);
        b.run.anomalies.push_back(anomalyOn(a, wall, a.percent / 100 * wall + c.deepening,
                                            welds[k] + a.fraction * (welds[k + 1] - welds[k]), clock));
    }
    std::uniform_int_distribution<std::size_t> anyJoint(0, joints.size() - 1);
    for (std::size_t n = 0; n < c.addedAnomalies;) {
        const std::size_t k = anyJoint(random);
        if (joints[k] < 11 * kMetre || origin[k] == std::string::npos) continue;
        LineAnomaly a;
        a.id = "N" + std::to_string(++n);
        a.joint = origin[k];
        a.fraction = 0.5 + 0.02 * pm(random);
        if (std::any_of(line.anomalies.begin(), line.anomalies.end(), [&](const LineAnomaly& o) {
                return o.joint == a.joint && std::fabs(o.fraction - a.fraction) * joints[k] < 0.5 * kMetre;
            })) {
            --n;
            continue;
        }
        a.clock = 6;
        a.percent = 25;
        const double wall = line.walls[a.joint];
        b.run.anomalies.push_back(anomalyOn(a, wall, a.percent / 100 * wall,
                                            welds[k] + a.fraction * (welds[k + 1] - welds[k]), a.clock));
        if (added) added->push_back(a);
    }
    // Back in distance order, as a tally lists them.
    std::stable_sort(b.run.anomalies.begin(), b.run.anomalies.end(),
                     [](const Anomaly& x, const Anomaly& y) { return x.distance < y.distance; });
    index(b);
    return b;
}

// The rows of each joint in another order: the welds bound the joints.
inline void shuffleWithinJoints(Built& b, unsigned seed) {
    std::mt19937_64 random(seed);
    auto& a = b.run.anomalies;
    std::size_t from = 0;
    for (const Weld& w : b.run.welds) {
        std::size_t to = from;
        while (to < a.size() && a[to].distance < w.distance) ++to;
        std::shuffle(a.begin() + static_cast<std::ptrdiff_t>(from), a.begin() + static_cast<std::ptrdiff_t>(to), random);
        from = to;
    }
    std::shuffle(a.begin() + static_cast<std::ptrdiff_t>(from), a.end(), random);
    b.indexOf.clear();
    index(b);
}

}  // namespace pipeval::compare::testing
