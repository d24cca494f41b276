#pragma once
#include <cstdint>
#include <vector>

#include "compare/alignment.h"

namespace pipeval::compare {

// Where a log distance of the old run lies on the new run. Inside a matched
// joint (or joined or split joints) it is stretched between the joint's
// welds: x' = w1' + (x - w1)(w2' - w1')/(w2 - w1). Elsewhere it is placed from
// the nearest matched welds, and the placement says how.
struct Placement {
    enum class How : std::uint8_t {
        inJoint,     // stretched within a matched joint
        changed,     // in a changed section: stretched between the matched welds around it
        before,      // before the first matched weld: moved by that weld's drift
        after,       // after the last matched weld: moved by that weld's drift
        asReported,  // no weld matched: the distance as it stands
    };
    double distance = kNone;
    How how = How::asReported;
    // The old welds (indices in distance order) it was placed from: the
    // joint's or section's ends; for before and after, the one weld in both.
    std::uint32_t fromWeld = kNoIndex, toWeld = kNoIndex;
};

class Stretch {
public:
    explicit Stretch(const Alignment& alignment);
    Placement place(double oldDistance) const;

private:
    struct Segment {
        double oldFrom, oldTo, newFrom, newTo;
        std::uint32_t fromWeld, toWeld;
        bool matched;
    };
    std::vector<Segment> segments_;  // along the line: matched stretches and the sections between
};

// The distance from the nearest weld at or upstream of x (welds in distance
// order), kNone when there is none.
double fromUpstreamWeld(const std::vector<Weld>& welds, double x);

}  // namespace pipeval::compare
