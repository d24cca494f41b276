/*
 * Carries distances of the old run over to the new one through a chain of segments. The
 * constructor makes a segment of each joint match and puts an unmatched one between neighbours
 * that share no weld. place() finds the segment by binary search, so the matches must come in
 * distance order.
 */
#include "compare/placement.h"

#include <algorithm>
#include <cmath>

namespace pipeval::compare {

Stretch::Stretch(const Alignment& a) {
    for (const JointMatch& m : a.matches) {
        const Segment s{a.oldWelds[m.oldFrom].distance, a.oldWelds[m.oldTo].distance,
                        a.newWelds[m.newFrom].distance, a.newWelds[m.newTo].distance,
                        m.oldFrom, m.oldTo, true};
        if (!segments_.empty()) {
            const Segment& last = segments_.back();
            if (last.toWeld != s.fromWeld)  // old joints lie between: a changed section
                segments_.push_back({last.oldTo, s.oldFrom, last.newTo, s.newFrom, last.toWeld, s.fromWeld, false});
        }
        segments_.push_back(s);
    }
}

Placement Stretch::place(double x) const {
    using How = Placement::How;
    if (std::isnan(x)) return {};
    if (segments_.empty()) return {x, How::asReported, kNoIndex, kNoIndex};
    const Segment& first = segments_.front();
    if (x < first.oldFrom) return {x + (first.newFrom - first.oldFrom), How::before, first.fromWeld, first.fromWeld};
    const Segment& last = segments_.back();
    if (x > last.oldTo) return {x + (last.newTo - last.oldTo), How::after, last.toWeld, last.toWeld};
    // The first segment that reaches x: a weld between two takes the upstream one.
    const auto s = std::lower_bound(segments_.begin(), segments_.end(), x,
                                    [](const Segment& seg, double v) { return seg.oldTo < v; });
    // The check against last.oldTo ensures that the search finds a segment, so s can be
    // dereferenced without comparing it to end().
    const double span = s->oldTo - s->oldFrom;
    // With old welds at 100 and 140 and new ones at 102 and 143, x = 110 gives 102 + 10 * 41/40 =
    // 112.25. A span of 0 would divide by zero, so it gives the new start.
    const double stretched = span > 0 ? s->newFrom + (x - s->oldFrom) * ((s->newTo - s->newFrom) / span) : s->newFrom;
    return {stretched, s->matched ? How::inJoint : How::changed, s->fromWeld, s->toWeld};
}

// A weld exactly at x counts as upstream and gives 0, since upper_bound stops at the first weld
// beyond x.
double fromUpstreamWeld(const std::vector<Weld>& welds, double x) {
    if (std::isnan(x)) return kNone;
    const auto after = std::upper_bound(welds.begin(), welds.end(), x,
                                        [](double v, const Weld& w) { return v < w.distance; });
    if (after == welds.begin()) return kNone;
    return x - std::prev(after)->distance;
}

}  // namespace pipeval::compare
