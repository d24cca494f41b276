#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "compare/runs.h"

namespace pipeval::compare {

// Odometers drift, so the runs are aligned joint by joint on their girth
// welds, as `diff` aligns lines: a joint of one run matches a joint of the
// other when their lengths agree within the tolerance, and an alignment of
// the two sequences of joint lengths is chosen that leaves the fewest joints
// unmatched. A joint cut out or inserted is a joint of one run alone; a weld
// that one run did not report, or a joint split in two, is two (or three)
// joints of one run matched against one of the other, their lengths summed.

// Lengths agree when they differ by at most the larger of `relative` times
// the longer one and `floor` (which keeps short pups from needing to agree
// to a few millimetres).
struct JointTolerance {
    double relative = 0.05;
    double floor = 0.1 * 1000 / 25.4;  // 0.1 m, in inches
    double of(double a, double b) const;
};

// A stretch of line matched between the runs: welds oldFrom..oldTo of the
// old run against newFrom..newTo of the new one (indices into the welds in
// distance order). One side spans one joint, the other one to three.
struct JointMatch {
    std::uint32_t oldFrom = 0, oldTo = 0;
    std::uint32_t newFrom = 0, newTo = 0;
};

// A place where the joints do not match one to one, in distance order along the line.
struct JointChange {
    enum class Kind : std::uint8_t {
        removed,   // joints of the old run alone: cut out, or not inspected this time
        inserted,  // joints of the new run alone: a pup or a replacement put in
        replaced,  // joints of both runs between the same matched welds, none matching
        joined,    // several old joints match one new one: a weld the new run did not report
        split,     // one old joint matches several new ones: a joint split, or a weld the old run missed
    };
    Kind kind = Kind::removed;
    std::uint32_t oldFrom = 0, oldTo = 0;  // weld indices bounding it in each run (equal: no joint)
    std::uint32_t newFrom = 0, newTo = 0;
    bool beyondMatchedWelds = false;  // before the first or after the last matched weld
};

// Every weld of either run once: a matched pair, or a weld of one run alone.
struct WeldEntry {
    enum class Status : std::uint8_t { matched, oldOnly, newOnly };
    Status status = Status::matched;
    std::uint32_t oldWeld = kNoIndex;  // index into the old welds in distance order
    std::uint32_t newWeld = kNoIndex;
};

struct Alignment {
    std::vector<Weld> oldWelds, newWelds;  // in distance order (ties in input order)
    std::vector<JointMatch> matches;       // along the line
    std::vector<JointChange> changes;      // along the line
    std::vector<WeldEntry> welds;          // the matched pairs and the welds of one run alone
    double scale = 1;          // the odometer scale taken out: new over old joint length (median of the matched)
    double noise = 0;          // in: misfits of the lengths up to this cost nothing
    std::size_t band = 0;      // the widest half-width of a band between anchors, in joints
    bool bandLimited = false;  // a band stopped growing before its alignment was proven the best
};

// Aligns the joints of two runs. A first alignment, which counts a length's
// misfit only beyond 1.5 % (the odometer's drift), finds the odometer scale
// between the runs (the median ratio of the lengths it matches one to one),
// the noise of the lengths with the scale taken out (five times their median
// misfit then, at most half the floor) and the anchors: the middle of every
// 16 joints it matches one to one within that noise. Between two anchors the
// alignment is the best one: the least cost, a joint alone counting 1, each
// joint more than one joined or split 1, and each match twice its misfit
// beyond the noise in tolerances of the old length. Each is searched in a
// band of diagonals that doubles until no path outside it could be better,
// so similar runs cost time in proportion to their length.
Alignment alignWelds(std::vector<Weld> oldWelds, std::vector<Weld> newWelds, const JointTolerance& tolerance);

}  // namespace pipeval::compare
