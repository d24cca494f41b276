#pragma once
#include <span>
#include <vector>

#include "engine/methods/method.h"

namespace pipeval::methods {

// A point of a river-bottom profile: axial position and depth (in).
struct Station {
    double x = 0;
    double depth = 0;
};

// The effective-area method over a river-bottom profile.
// In:  D, t, SMYS, F (in, psi) and the profile's stations in axial order
//      (two at one position make a step).
// Out: for every sub-length [x_i, x_j] with L_ij = x_j - x_i > 0: A_ij the
//      metal-loss area under the profile (trapezoids), z and M (bulgingFactor)
//      from L_ij, S_ij = S*(1 - A_ij/(t*L_ij)) / (1 - A_ij/(t*L_ij*M)) with
//      S = SMYS + 10 000 psi; Pf = (2*t/D)*min S_ij; Psafe = F*Pf; factor = M
//      and eaStart, eaEnd, eaLength, eaArea of the governing sub-length (the
//      first of equal ones); within limits when the deepest station is at
//      most 0.8*t. The record's own d and L are not used.
//      Not applicable without stations; invalid for stations out of order,
//      a depth below 0 or beyond the wall, no length, or an intermediate
//      that is not finite.
//      Cost: n*(n-1)/2 sub-lengths for n stations.
MethodResult effectiveAreaMethod(const MethodInputs& inputs, std::span<const Station> profile);

// The flat profile of depth d over [0, L]: the rectangle, area d*L.
MethodResult rectangleMethod(const MethodInputs& inputs, double d, double L);

inline constexpr double kEffectiveAreaDepthLimit = 0.8;  // times t

// A member of a group of interacting anomalies: its axial span and depth (in).
struct ProfileMember {
    double start = 0;
    double length = 0;
    double depth = 0;
};

// The stepped profile of a group: at each position the deepest member
// covering it (0 in a gap), as stations in axial order, a step as two
// stations at one position. Members of no positive length are left out.
std::vector<Station> steppedProfile(std::span<const ProfileMember> members);

// A group's effective area: the method over its stepped profile. The
// profile lies within the group's box (from the first start to the last end,
// the deepest member's depth), so its figure is never below the box's
// rectangle; where rounding would put it under by an ulp, the box's figure is
// taken, the whole span governing.
MethodResult groupEffectiveArea(const MethodInputs& inputs, std::span<const ProfileMember> members);

}  // namespace pipeval::methods
