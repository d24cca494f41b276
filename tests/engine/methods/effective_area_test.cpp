// The effective-area method over river-bottom profiles and over a group's
// stepped profile.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "engine/methods/effective_area.h"

namespace pipeval::methods {
namespace {

MethodInputs pipe() {
    MethodInputs m;
    m.in = {1000, 30, .375, 52000, 1, 0, 0};
    return m;
}

TEST(EffectiveArea, FlatProfileIsTheRectangle) {
    std::vector<Station> flat;
    for (int k = 0; k <= 16; ++k) flat.push_back({k * 0.5, .15});
    const MethodResult many = effectiveAreaMethod(pipe(), flat);
    const MethodResult rectangle = rectangleMethod(pipe(), .15, 8);
    ASSERT_TRUE(many.computed());
    EXPECT_NEAR(many.Pf, 1147.29, 0.005);
    EXPECT_NEAR(many.Pf, rectangle.Pf, 4e-16 * rectangle.Pf);  // the same up to the sums' roundings
    EXPECT_EQ(many.eaStart, 0);
    EXPECT_EQ(many.eaEnd, 8);
    EXPECT_DOUBLE_EQ(many.eaArea, 1.2);
}

TEST(EffectiveArea, ASubLengthGoverns) {
    // Two pits, the second deeper: the second pit with its ramps governs,
    // not the whole span and not its deepest part alone.
    const Station twoPits[] = {{0, 0}, {1, .2}, {3, .2}, {4, 0}, {12, 0}, {13, .25}, {15, .25}, {16, 0}};
    const MethodResult r = effectiveAreaMethod(pipe(), twoPits);
    ASSERT_TRUE(r.computed());
    EXPECT_EQ(r.eaStart, 12);
    EXPECT_EQ(r.eaEnd, 16);
    EXPECT_EQ(r.eaLength, 4);
    EXPECT_DOUBLE_EQ(r.eaArea, .75);
    EXPECT_NEAR(r.Pf, 1218.78, 0.005);
    EXPECT_TRUE(r.withinLimits);
    // Far above the box of the whole span (631.03) and of the pit (1004.20).
    EXPECT_GT(r.Pf, rectangleMethod(pipe(), .25, 16).Pf);
    EXPECT_GT(r.Pf, rectangleMethod(pipe(), .25, 4).Pf);
}

TEST(EffectiveArea, ProfilesItCannotTake) {
    const Station outOfOrder[] = {{0, .1}, {2, .1}, {1, .1}};
    EXPECT_EQ(effectiveAreaMethod(pipe(), outOfOrder).reason, "the profile's stations are not in axial order");
    const Station one[] = {{3, .1}};
    EXPECT_EQ(effectiveAreaMethod(pipe(), one).reason, "the profile has no length");
    const Station negative[] = {{0, .1}, {1, -.1}};
    EXPECT_EQ(effectiveAreaMethod(pipe(), negative).reason, "a profile depth is negative");
    const Station deep[] = {{0, .1}, {1, .31}, {2, 0}};
    const MethodResult outside = effectiveAreaMethod(pipe(), deep);
    ASSERT_TRUE(outside.computed());
    EXPECT_FALSE(outside.withinLimits);  // .31 > 0.8*.375
    EXPECT_EQ(outside.limit, "d > 0.8t");
}

TEST(EffectiveArea, SteppedProfileOfAGroup) {
    // Overlapping members take the deeper one; a gap is uncorroded.
    const ProfileMember members[] = {{0, 2, .1}, {1, 2, .2}, {5, 1, .05}, {5.5, 0, .3}};
    const std::vector<Station> p = steppedProfile(members);
    const std::vector<std::pair<double, double>> want = {{0, .1}, {1, .1}, {1, .2}, {3, .2},
                                                         {3, 0},  {5, 0}, {5, .05}, {6, .05}};
    ASSERT_EQ(p.size(), want.size());
    for (std::size_t k = 0; k < p.size(); ++k) {
        EXPECT_EQ(p[k].x, want[k].first) << k;
        EXPECT_EQ(p[k].depth, want[k].second) << k;
    }
    // One depth across members that abut is one flat stretch.
    const ProfileMember abutting[] = {{0, 1, .1}, {1, 1, .1}};
    EXPECT_EQ(steppedProfile(abutting).size(), 2u);
}

// The group's figure against its box (first start to last end, the deepest
// member's depth) with the same flow stress and M: never below it.
TEST(EffectiveArea, GroupNeverBelowItsBox) {
    std::mt19937_64 rng(7);
    auto uniform = [&](double a, double b) { return std::uniform_real_distribution<double>(a, b)(rng); };
    int better = 0;
    for (int k = 0; k < 2000; ++k) {
        std::vector<ProfileMember> members(std::uniform_int_distribution<int>(2, 8)(rng));
        double start = uniform(0, 100);
        for (ProfileMember& m : members) {
            m = {start, uniform(0.1, 6), uniform(0, .3)};
            start += uniform(-2, 4);  // overlaps and gaps
        }
        if (k % 10 == 0)  // all at one depth, abutting: the profile is the box
            for (std::size_t i = 0; i < members.size(); ++i)
                members[i] = {members[0].start + i * 1.1, 1.1, .2};
        double first = members[0].start, last = first, deepest = 0;
        for (const ProfileMember& m : members) {
            first = std::min(first, m.start);
            last = std::max(last, m.start + m.length);
            deepest = std::max(deepest, m.depth);
        }
        const Station box[] = {{first, deepest}, {last, deepest}};
        const MethodResult boxed = effectiveAreaMethod(pipe(), box);
        const MethodResult group = groupEffectiveArea(pipe(), members);
        ASSERT_TRUE(group.computed() && boxed.computed());
        ASSERT_GE(group.Pf, boxed.Pf) << k;
        better += group.Pf > boxed.Pf;
    }
    EXPECT_GT(better, 1500);
}

}  // namespace
}  // namespace pipeval::methods
