#include "compare/alignment.h"

#include <gtest/gtest.h>

#include <random>
#include <set>

#include "compare/placement.h"

namespace pipeval::compare {
namespace {

constexpr double kMetre = 1000 / 25.4;

// Joint lengths in metres of a made-up line.
std::vector<double> lineOf(std::size_t joints, unsigned seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> length(11, 13);
    std::vector<double> lengths;
    for (std::size_t j = 0; j < joints; ++j) lengths.push_back(length(random));
    return lengths;
}

std::vector<Weld> weldsOf(const std::vector<double>& metres, double scale = 1, double start = 0) {
    std::vector<Weld> welds{{0, start * kMetre}};
    double at = start;
    for (double m : metres) {
        at += m * scale;
        welds.push_back({static_cast<std::uint32_t>(welds.size()), at * kMetre});
    }
    return welds;
}

std::size_t countOf(const Alignment& a, WeldEntry::Status s) {
    return static_cast<std::size_t>(
        std::count_if(a.welds.begin(), a.welds.end(), [s](const WeldEntry& w) { return w.status == s; }));
}

using K = JointChange::Kind;

struct ChangeCase {
    const char* name;
    std::vector<double> (*newLine)(std::vector<double>);
    std::vector<JointChange> changes;  // expected
    std::size_t matched, oldOnly, newOnly;  // welds
};

std::vector<double> cutOut(std::vector<double> v) {
    v.erase(v.begin() + 20);
    return v;
}
std::vector<double> pupPutIn(std::vector<double> v) {
    v.insert(v.begin() + 20, 1.2);
    return v;
}
std::vector<double> weldNotReported(std::vector<double> v) {
    v[20] += v[21];
    v.erase(v.begin() + 21);
    return v;
}
std::vector<double> splitInTwo(std::vector<double> v) {
    const double whole = v[20];
    v[20] = 0.4 * whole;
    v.insert(v.begin() + 21, 0.6 * whole);
    return v;
}
std::vector<double> replacedByTwo(std::vector<double> v) {
    v[20] = 5.3;  // 5.3 + 10.4 is no old length near joint 20
    v.insert(v.begin() + 21, 10.4);
    return v;
}
std::vector<double> shorterAtBothEnds(std::vector<double> v) { return {v.begin() + 2, v.end() - 1}; }

// Each change handled and reported, the rest of the line matched.
TEST(Alignment, ChangesOfTheLine) {
    const std::vector<double> old = lineOf(40, 5);
    const ChangeCase cases[] = {
        {"a joint cut out", cutOut, {{K::removed, 20, 21, 20, 20, false}}, 40, 1, 0},
        {"a pup put in", pupPutIn, {{K::inserted, 20, 20, 20, 21, false}}, 41, 0, 1},
        {"a weld the new run did not report", weldNotReported, {{K::joined, 20, 22, 20, 21, false}}, 40, 1, 0},
        {"a joint split in two", splitInTwo, {{K::split, 20, 21, 20, 22, false}}, 41, 0, 1},
        {"a joint replaced by two others", replacedByTwo, {{K::replaced, 20, 21, 20, 22, false}}, 41, 0, 1},
        {"a run shorter at both ends", shorterAtBothEnds,
         {{K::removed, 0, 2, 0, 0, true}, {K::removed, 39, 40, 37, 37, true}}, 38, 3, 0},
    };
    for (const ChangeCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The new odometer reads 0.8 % long and starts 3 m further on.
        const Alignment a = alignWelds(weldsOf(old), weldsOf(c.newLine(old), 1.008, 3), JointTolerance{});
        ASSERT_EQ(a.changes.size(), c.changes.size());
        for (std::size_t i = 0; i < c.changes.size(); ++i) {
            const JointChange &got = a.changes[i], &want = c.changes[i];
            EXPECT_EQ(got.kind, want.kind) << i;
            EXPECT_EQ(std::tie(got.oldFrom, got.oldTo, got.newFrom, got.newTo, got.beyondMatchedWelds),
                      std::tie(want.oldFrom, want.oldTo, want.newFrom, want.newTo, want.beyondMatchedWelds))
                << i;
        }
        EXPECT_EQ(countOf(a, WeldEntry::Status::matched), c.matched);
        EXPECT_EQ(countOf(a, WeldEntry::Status::oldOnly), c.oldOnly);
        EXPECT_EQ(countOf(a, WeldEntry::Status::newOnly), c.newOnly);
    }
}

// A short pup agrees within the absolute floor, not within 5 % of itself.
TEST(Alignment, ShortPupsAgreeWithinTheFloor) {
    std::vector<double> old = lineOf(10, 6), near = old, far = old;
    old[5] = 1.00;
    near[5] = 1.08;  // 8 cm: beyond 5 %, within the 0.1 m floor
    far[5] = 1.25;
    EXPECT_TRUE(alignWelds(weldsOf(old), weldsOf(near), JointTolerance{}).changes.empty());
    const Alignment a = alignWelds(weldsOf(old), weldsOf(far), JointTolerance{});
    ASSERT_EQ(a.changes.size(), 1u);
    EXPECT_EQ(a.changes[0].kind, K::replaced);
}

// Runs that differ by many joints at opposite ends need a wider band than the
// first: it grows until the alignment found is the best, and the middle
// stays matched.
TEST(Alignment, RunsThatDifferByManyJointsAtOppositeEnds) {
    const std::vector<double> line = lineOf(400, 7);
    const std::vector<double> old(line.begin() + 90, line.end()), young(line.begin(), line.end() - 90);
    const Alignment a = alignWelds(weldsOf(old, 1, 90 * 12), weldsOf(young, 1.008), JointTolerance{});
    EXPECT_FALSE(a.bandLimited);
    ASSERT_EQ(a.changes.size(), 2u);
    EXPECT_EQ(a.changes[0].kind, K::inserted);
    EXPECT_EQ(a.changes[0].newTo, 90u);
    EXPECT_EQ(a.changes[1].kind, K::removed);
    EXPECT_EQ(countOf(a, WeldEntry::Status::matched), 221u);
}

// Joints of nearly one length (11.5 to 12.5 m) and weld positions to 2 cm:
// many joints agree with many others within 5 %, and still every joint away
// from a change matches its own, never one beside it. Next to a joint cut
// out, a neighbour whose length is within the weld noise of the cut one may
// take its place: the lengths cannot tell them apart.
TEST(Alignment, JointsOfNearlyOneLengthMatchTheirOwn) {
    std::mt19937 random(9);
    std::uniform_real_distribution<double> unit(0, 1);
    std::vector<double> old;
    for (int j = 0; j < 3000; ++j) old.push_back(j % 23 == 5 ? 1 + 2 * unit(random) : 11.5 + unit(random));
    // The new line: the old joints (origin >= 0) with one in 97 changed: cut
    // out, followed by a pup (-1), or joined to the next by a weld not reported (-2).
    const auto changed = [](int j) { return j % 97 == 50; };
    std::vector<double> joints;
    std::vector<int> origin;
    for (int j = 0; j < 3000; ++j) {
        const int change = changed(j) ? j / 97 % 3 : -1;
        if (change == 0) continue;
        joints.push_back(old[j]);
        origin.push_back(j);
        if (change == 1) {
            joints.push_back(0.8 + unit(random));
            origin.push_back(-1);
        } else if (change == 2 && j + 1 < 3000) {
            joints.back() += old[++j];
            origin.back() = -2;
        }
    }
    std::vector<Weld> newWelds{{0, 4 * kMetre}};
    double at = 4;
    for (double m : joints) {
        at += m * 1.008;
        newWelds.push_back({static_cast<std::uint32_t>(newWelds.size()), (at + 0.02 * (2 * unit(random) - 1)) * kMetre});
    }
    const Alignment a = alignWelds(weldsOf(old), newWelds, JointTolerance{});
    EXPECT_NEAR(a.scale, 1.008, 1e-4);
    EXPECT_FALSE(a.bandLimited);
    std::set<int> own;
    for (const JointMatch& m : a.matches) {
        if (m.oldTo - m.oldFrom != 1 || m.newTo - m.newFrom != 1) continue;
        const int j = static_cast<int>(m.oldFrom);
        if (origin[m.newFrom] == j) {
            own.insert(j);
            continue;
        }
        EXPECT_TRUE(changed(j - 1) || changed(j) || changed(j + 1)) << "old joint " << j << " away from a change";
    }
    std::size_t away = 0, missed = 0;
    for (int j : origin)
        if (j >= 0 && !changed(j - 1) && !changed(j + 1)) {
            ++away;
            if (!own.count(j)) ++missed;
        }
    EXPECT_EQ(missed, 0u) << "of " << away;
}

TEST(Alignment, RunsWithoutJoints) {
    const std::vector<Weld> some = weldsOf(lineOf(3, 8));
    for (const auto& [o, n] : {std::pair{std::vector<Weld>{}, some}, {some, std::vector<Weld>{{0, 5}}}}) {
        const Alignment a = alignWelds(o, n, JointTolerance{});
        EXPECT_TRUE(a.matches.empty());
        EXPECT_EQ(a.welds.size(), o.size() + n.size());
        EXPECT_EQ(countOf(a, WeldEntry::Status::matched), 0u);
    }
}

TEST(Placement, InJointsInChangedSectionsAndBeyond) {
    // Old joints of 10, 12, 11 m; the new run lost the middle one and reads 1 % long from 2 m.
    const std::vector<Weld> oldWelds = weldsOf({10, 12, 11, 10});
    const std::vector<Weld> newWelds = weldsOf({10, 11, 10}, 1.01, 2);
    const Alignment a = alignWelds(oldWelds, newWelds, JointTolerance{});
    ASSERT_EQ(a.changes.size(), 1u);
    const Stretch stretch(a);
    using How = Placement::How;
    struct Case {
        double oldMetres;
        How how;
        double newMetres;
    } const cases[] = {
        {5, How::inJoint, 2 + 5 * 1.01},
        {10, How::inJoint, 2 + 10 * 1.01},     // a weld takes the upstream joint
        {16, How::changed, 2 + 10 * 1.01},     // in the joint cut out: at the one weld left
        {27.5, How::inJoint, 2 + 15.5 * 1.01},
        {-1, How::before, 1},
        {44, How::after, 2 + 31 * 1.01 + 1},  // moved by the last matched weld's drift
    };
    for (const Case& c : cases) {
        const Placement p = stretch.place(c.oldMetres * kMetre);
        EXPECT_EQ(p.how, c.how) << c.oldMetres;
        EXPECT_NEAR(p.distance, c.newMetres * kMetre, 1e-9) << c.oldMetres;
    }
    EXPECT_EQ(Stretch(alignWelds({}, newWelds, JointTolerance{})).place(7).how, How::asReported);
    EXPECT_TRUE(std::isnan(stretch.place(kNone).distance));

    EXPECT_NEAR(fromUpstreamWeld(oldWelds, 27.5 * kMetre), 5.5 * kMetre, 1e-9);
    EXPECT_EQ(fromUpstreamWeld(oldWelds, 22 * kMetre), 0);
    EXPECT_TRUE(std::isnan(fromUpstreamWeld(oldWelds, -3)));
}

}  // namespace
}  // namespace pipeval::compare
