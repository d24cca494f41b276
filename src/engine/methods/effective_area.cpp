/*
 * Finds the weakest stretch of a corrosion profile: each pair of stations bounds a sub-length, and
 * the one with the smallest strength ratio sets the failure pressure. A single rectangle and a
 * group of members are first turned into stations and then take the same path. Stations must run
 * in axial order, since the wall left is summed from one to the next. Bad input comes back as a
 * result with its reason, so callers check computed() before they use the figures.
 */
#include "engine/methods/effective_area.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace pipeval::methods {

namespace {

bool finite(double v) { return std::isfinite(v); }

// Why the stations cannot be a profile, or empty.
std::string_view badProfile(std::span<const Station> profile, double t) {
    for (std::size_t k = 0; k < profile.size(); ++k) {
        // Comes first because a NaN makes the comparisons below false and would pass them.
        if (!finite(profile[k].x) || !finite(profile[k].depth)) return "a profile station is not finite";
        if (profile[k].depth < 0) return "a profile depth is negative";
        if (profile[k].depth > t) return "a profile depth is deeper than the wall: t - d is negative";
        // Equal positions are accepted: two stations at one x form a vertical step in depth.
        if (k > 0 && profile[k].x < profile[k - 1].x) return "the profile's stations are not in axial order";
    }
    if (profile.size() < 2 || !(profile.back().x > profile.front().x)) return "the profile has no length";
    return {};
}

// The trapezoid of the wall left under the profile between stations a and b,
// (b.x - a.x)*((t - a.depth) + (t - b.depth))/2: the sub-length's t*L_ij - A_ij
// summed from these loses nothing when the depths come near the wall's.
double remainingWall(const Station& a, const Station& b, double t) {
    return (b.x - a.x) * (((t - a.depth) + (t - b.depth)) / 2);
}

// Trapezoids of metal lost: depths 0.1 and 0.3 at stations 2 apart give 2 * 0.2 = 0.4.
double lossArea(std::span<const Station> profile, std::size_t from, std::size_t to) {
    double area = 0;
    for (std::size_t k = from; k < to; ++k)
        area += (profile[k + 1].x - profile[k].x) * ((profile[k].depth + profile[k + 1].depth) / 2);
    return area;
}

}  // namespace

// S_ij/S = (1 - a)/(1 - a/M) with a = A_ij/(t*L_ij) is M*R/(R + (M - 1)*t*L_ij)
// with R = t*L_ij - A_ij, the remaining wall: a quotient of terms >= 0.
MethodResult effectiveAreaMethod(const MethodInputs& inputs, std::span<const Station> profile) {
    const Inputs& in = inputs.in;
    if (profile.empty()) return notApplicable("no profile");
    // The negated comparison also turns away a NaN, which `in.D <= 0` would let through.
    if (!(in.D > 0)) return invalid("D is not positive");
    if (!(in.t > 0)) return invalid("t is not positive");
    if (const auto bad = badProfile(profile, in.t); !bad.empty()) return invalid(bad);
    const double S = in.SMYS + kFlowStressAddition;
    if (!usable(S)) return invalid("the flow stress SMYS + 10000 is negative");

    const double Dt = in.D * in.t;
    double least = std::numeric_limits<double>::infinity();
    std::size_t first = 0, last = 0;
    double leastM = 1;
    for (std::size_t i = 0; i + 1 < profile.size(); ++i) {
        double remaining = 0;
        for (std::size_t j = i + 1; j < profile.size(); ++j) {
            // The sum grows by one trapezoid per j, so it covers i to j without starting again for
            // each pair. It must be updated before the skip below.
            remaining += remainingWall(profile[j - 1], profile[j], in.t);
            const double L = profile[j].x - profile[i].x;
            // A vertical step has no length and no wall area; its zero denominator would make the
            // whole result invalid.
            if (!(L > 0)) continue;
            const double z = (L * L) / Dt;
            if (!usable(z)) return invalid("z = L^2/(D*t) of a sub-length is not finite");
            const BulgingFactor bf = bulgingFactor(z);
            const double denominator = remaining + (bf.MminusOne * in.t) * L;
            if (!(denominator > 0)) return invalid("1 - A/(t*L*M) of a sub-length is zero");
            const double ratio = (bf.M * remaining) / denominator;
            if (!usable(ratio)) return invalid("S of a sub-length is not finite");
            // On a tie the sub-length found first stays. The whole profile has a length, so at
            // least one pair gets this far.
            if (ratio < least) {
                least = ratio;
                first = i;
                last = j;
                leastM = bf.M;
            }
        }
    }

    const double Pf = (((2 * S) * in.t) / in.D) * least;
    // The depth limit looks at every station, not just those of the governing sub-length.
    double deepest = 0;
    for (const Station& s : profile) deepest = std::max(deepest, s.depth);
    MethodResult r = figuresOf(Pf, in.F, kUnsafe, leastM,
                               deepest <= kEffectiveAreaDepthLimit * in.t ? "" : "d > 0.8t");
    if (!r.computed()) return r;
    r.eaStart = profile[first].x;
    r.eaEnd = profile[last].x;
    r.eaLength = r.eaEnd - r.eaStart;
    r.eaArea = lossArea(profile, first, last);
    return r;
}

MethodResult rectangleMethod(const MethodInputs& inputs, double d, double L) {
    // Two stations leave one sub-length, the full L. An L of zero is refused as having no length,
    // a negative one as out of axial order.
    const Station flat[] = {{0, d}, {L, d}};
    return effectiveAreaMethod(inputs, flat);
}

// Cuts the axis at each member's start and end and gives each piece the depth of the deepest
// member covering it, or 0 in a gap. Members 0 to 4 at depth 0.1 and 2 to 6 at depth 0.2 give the
// stations (0, 0.1), (2, 0.1), (2, 0.2), (6, 0.2).
std::vector<Station> steppedProfile(std::span<const ProfileMember> members) {
    std::vector<double> positions;
    for (const ProfileMember& m : members) {
        if (!(m.length > 0)) continue;
        positions.push_back(m.start);
        positions.push_back(m.start + m.length);
    }
    std::sort(positions.begin(), positions.end());
    positions.erase(std::unique(positions.begin(), positions.end()), positions.end());

    std::vector<Station> stations;
    for (std::size_t k = 0; k + 1 < positions.size(); ++k) {
        const double a = positions[k], b = positions[k + 1];
        double depth = 0;
        for (const ProfileMember& m : members)
            if (m.length > 0 && m.start <= a && m.start + m.length >= b) depth = std::max(depth, m.depth);
        // Joining equal neighbours keeps the station count down; the search over pairs grows with
        // its square.
        if (!stations.empty() && stations.back().x == a && stations.back().depth == depth) {
            stations.back().x = b;  // the same depth goes on
            continue;
        }
        stations.push_back({a, depth});
        stations.push_back({b, depth});
    }
    return stations;
}

MethodResult groupEffectiveArea(const MethodInputs& inputs, std::span<const ProfileMember> members) {
    const std::vector<Station> profile = steppedProfile(members);
    MethodResult r = effectiveAreaMethod(inputs, profile);
    if (!r.computed()) return r;

    double deepest = 0;
    for (const ProfileMember& m : members) deepest = std::max(deepest, m.depth);
    // One rectangle over the whole extent at the deepest depth. The higher Pf of the two results
    // is kept, and a box that cannot be computed leaves the profile's result in place.
    const Station box[] = {{profile.front().x, deepest}, {profile.back().x, deepest}};
    const MethodResult boxed = effectiveAreaMethod(inputs, box);
    if (boxed.computed() && boxed.Pf > r.Pf) r = boxed;
    // Set after the choice so that it holds for either result; deepest also counts members without
    // length, which the profile leaves out.
    r.withinLimits = deepest <= kEffectiveAreaDepthLimit * inputs.in.t;
    r.limit = r.withinLimits ? std::string_view() : std::string_view("d > 0.8t");
    return r;
}

}  // namespace pipeval::methods
