// Comparisons of synthetic runs whose truth is known.
#include "synthetic_runs.h"

#include <gtest/gtest.h>

#include <set>

#include "compare/comparison.h"
#include "engine/arithmetic_setup.h"

namespace pipeval::compare {
namespace {

using testing::Built;
using testing::Changes;
using testing::kMetre;

// Plain fixture for tests that build their own runs, and the base of SecondRun. The growth
// interval of 5 years set here is the divisor that the expected rates further down write as "/ 5",
// so the two must change together.
class SyntheticRuns : public ::testing::Test {
protected:
    void SetUp() override {
        // Done before any comparison, since many checks below demand exact equality of doubles.
        setUpArithmetic();
        options.growth.years = 5;
    }
    CompareOptions options;
};

std::size_t countOf(const Alignment& a, WeldEntry::Status s) {
    return static_cast<std::size_t>(
        std::count_if(a.welds.begin(), a.welds.end(), [s](const WeldEntry& w) { return w.status == s; }));
}

// (old id, new id) of every pair.
std::set<std::pair<std::string, std::string>> pairsOf(const Comparison& c, const compare::Run& o, const compare::Run& n) {
    // Pairs are named by id and held in a set, so two comparisons can be held against each other
    // even when their rows stand in a different order and the indices differ.
    std::set<std::pair<std::string, std::string>> pairs;
    // oldOfNew is indexed by the new anomaly and holds the old one's index, or kNoIndex for a new
    // anomaly without a partner, which adds nothing to the set.
    for (std::uint32_t i = 0; i < n.anomalies.size(); ++i)
        if (c.matching.oldOfNew[i] != kNoIndex) pairs.emplace(o.anomalies[c.matching.oldOfNew[i]].id, n.anomalies[i].id);
    return pairs;
}

TEST_F(SyntheticRuns, ATallyComparedWithItself) {
    const testing::Line line = testing::makeLine(200, 1);
    const Built run = testing::firstRun(line);
    // The same run stands on both sides, so the truth is the identity: anomaly i pairs with
    // anomaly i and nothing has grown.
    const Comparison c = compareRuns(run.run, run.run, options);

    EXPECT_TRUE(c.alignment.changes.empty());
    ASSERT_EQ(c.alignment.welds.size(), run.run.welds.size());
    for (const WeldEntry& w : c.alignment.welds) {
        ASSERT_EQ(w.status, WeldEntry::Status::matched);
        EXPECT_EQ(c.alignment.newWelds[w.newWeld].distance, c.alignment.oldWelds[w.oldWeld].distance);  // drift 0
    }
    // Together with the loop this shows that no anomaly is left over: the count equals the run's
    // size and each index maps to itself.
    ASSERT_EQ(c.matching.pairs, run.run.anomalies.size());
    for (std::uint32_t i = 0; i < run.run.anomalies.size(); ++i) {
        ASSERT_EQ(c.matching.oldOfNew[i], i);
        EXPECT_EQ(c.oldPlaces[i].how, Placement::How::inJoint);
        EXPECT_NEAR(c.oldPlaces[i].distance, run.run.anomalies[i].distance, 1e-9);
        // Equal depths give a measured growth of exactly 0. That lies below the floor, so the rate
        // in use is the floor from the options and not 0.
        EXPECT_EQ(c.growth[i].measured, 0);
        EXPECT_TRUE(c.growth[i].belowFloor);
        EXPECT_EQ(c.growth[i].basis, RateBasis::floor);
        EXPECT_EQ(c.growth[i].rate, options.growth.floor);
    }
}

// A line and two runs of it that differ by a known list of changes. The tests compare what
// compareRuns finds with that list, so a change made here alters the counts expected below.
class SecondRun : public SyntheticRuns {
protected:
    void SetUp() override {
        // The base part comes first: it prepares the arithmetic and the options before the runs
        // are built.
        SyntheticRuns::SetUp();
        line = testing::makeLine(300, 2);
        // The cut, the inserted pup and the unreported weld lie 80 joints apart, so each is found
        // as a change of its own, in the order 40, 120, 200.
        changes.cutJoints = {40};
        changes.pupsAfter = {120};
        changes.unreportedWelds = {200};
        // Takes the first three anomalies in joints 74, 111, 148 and so on up to 259. None of
        // these is joint 40, so an anomaly is never both removed and cut, and the two counts can
        // simply be added when the missing ones are tallied.
        for (const auto& a : line.anomalies)
            if (a.joint > 60 && a.joint < 280 && a.joint % 37 == 0 && changes.removedAnomalies.size() < 3)
                changes.removedAnomalies.push_back(a.id);
        changes.addedAnomalies = 4;
        first = testing::firstRun(line);
        // Needs the finished list of changes, and fills added with the anomalies that exist in the
        // second run only.
        second = testing::secondRun(line, changes, &added);
    }

    // The ids that must pair: those of the line still in the second run and in no cut joint.
    std::set<std::pair<std::string, std::string>> truePairs() const {
        std::set<std::pair<std::string, std::string>> pairs;
        // Walks the line and not the second run: the added anomalies are in second.indexOf but not
        // in the line, so they stay out of the expected pairs.
        for (const auto& a : line.anomalies)
            if (second.indexOf.count(a.id)) pairs.emplace(a.id, a.id);
        return pairs;
    }

    testing::Line line;
    Changes changes;
    // Each holds the run and indexOf, which leads from an anomaly's id to its index in
    // run.anomalies.
    Built first, second;
    std::vector<testing::LineAnomaly> added;
};

TEST_F(SecondRun, EveryWeldMatchedButThoseThatChanged) {
    const Comparison c = compareRuns(first.run, second.run, options);
    const Alignment& a = c.alignment;
    // An assertion that ends the test, because the checks below index the three changes.
    ASSERT_EQ(a.changes.size(), 3u);
    using K = JointChange::Kind;
    EXPECT_EQ(a.changes[0].kind, K::removed);
    // From and To are the welds at the two ends of the changed stretch: joint 40 lies between
    // welds 40 and 41.
    EXPECT_EQ(a.changes[0].oldFrom, 40u);
    EXPECT_EQ(a.changes[0].oldTo, 41u);
    EXPECT_EQ(a.changes[1].kind, K::inserted);
    EXPECT_EQ(a.changes[1].newTo - a.changes[1].newFrom, 1u);
    // The inserted pup is 1.5 m long, measured on the second run's own distance scale, hence the
    // factor; 1 mm of difference is allowed.
    EXPECT_NEAR(a.newWelds[a.changes[1].newTo].distance - a.newWelds[a.changes[1].newFrom].distance,
                1.5 * kMetre * changes.scale, 0.001 * kMetre);
    EXPECT_EQ(a.changes[2].kind, K::joined);
    // With the weld between them unreported, two old joints appear as one new joint: two steps
    // along the old welds against one along the new.
    EXPECT_EQ(a.changes[2].oldTo - a.changes[2].oldFrom, 2u);
    EXPECT_EQ(a.changes[2].newTo - a.changes[2].newFrom, 1u);
    for (const JointChange& ch : a.changes) EXPECT_FALSE(ch.beyondMatchedWelds);

    // The cut joint takes one weld with it and the unreported weld is another, which makes two old
    // welds without a partner. The pup brings one weld that only the new run has.
    EXPECT_EQ(countOf(a, WeldEntry::Status::matched), first.run.welds.size() - 2);
    EXPECT_EQ(countOf(a, WeldEntry::Status::oldOnly), 2u);
    EXPECT_EQ(countOf(a, WeldEntry::Status::newOnly), 1u);
    EXPECT_FALSE(a.bandLimited);
}

TEST_F(SecondRun, EveryPairRecoveredWithItsRate) {
    const Comparison c = compareRuns(first.run, second.run, options);
    // Equality of the sets catches both a true pair that was missed and a false one that was made.
    EXPECT_EQ(pairsOf(c, first.run, second.run), truePairs());
    double largestOffset = 0;
    for (std::uint32_t n = 0; n < second.run.anomalies.size(); ++n) {
        const std::uint32_t o = c.matching.oldOfNew[n];
        if (o == kNoIndex) continue;
        const Anomaly &na = second.run.anomalies[n], &oa = first.run.anomalies[o];
        // oldPlaces gives the old anomaly's place in the distances of the new run, so it can be
        // subtracted directly from the new anomaly's distance.
        largestOffset = std::max(largestOffset, std::fabs(na.distance - c.oldPlaces[o].distance));
        // Exact, because the same subtraction and division are repeated here. The check against
        // the deepening itself needs a tolerance, since adding it to a depth and subtracting again
        // rounds.
        EXPECT_EQ(c.growth[n].measured, (na.inputs.d - oa.inputs.d) / 5);
        EXPECT_EQ(c.growth[n].basis, RateBasis::measured);
        EXPECT_NEAR(c.growth[n].measured, changes.deepening / 5, 1e-15);
    }
    EXPECT_LT(largestOffset, 0.001 * kMetre);

    // The added ones are new, the removed and cut ones missing, none merged.
    for (const auto& a : added) EXPECT_EQ(c.matching.oldOfNew[second.indexOf.at(a.id)], kNoIndex);
    std::size_t missing = 0;
    for (std::uint32_t o = 0; o < first.run.anomalies.size(); ++o) {
        EXPECT_EQ(c.matching.mergedWith[o], kNoIndex);
        if (c.matching.newOfOld[o] == kNoIndex) ++missing;
    }
    // Anomalies of the cut joint 40 are lost with their joint, besides those listed as removed.
    const auto cut = std::count_if(line.anomalies.begin(), line.anomalies.end(),
                                   [](const testing::LineAnomaly& a) { return a.joint == 40; });
    EXPECT_EQ(missing, changes.removedAnomalies.size() + static_cast<std::size_t>(cut));
    for (const auto& a : line.anomalies)
        if (a.joint == 40) {
            // The old joint has no counterpart in the new run, so its anomalies are placed as
            // changed and not as inJoint.
            EXPECT_EQ(c.oldPlaces[first.indexOf.at(a.id)].how, Placement::How::changed);
        }
}

TEST_F(SecondRun, RowsShuffledWithinJointsGiveTheSameComparison) {
    const Comparison before = compareRuns(first.run, second.run, options);
    Built shuffledFirst = first, shuffledSecond = second;
    testing::shuffleWithinJoints(shuffledFirst, 11);
    testing::shuffleWithinJoints(shuffledSecond, 12);
    // Guards the test itself: had the shuffle left the first two rows as they were, the comparison
    // could agree without proving anything.
    ASSERT_NE(shuffledSecond.run.anomalies[0].id + shuffledSecond.run.anomalies[1].id,
              second.run.anomalies[0].id + second.run.anomalies[1].id);
    const Comparison after = compareRuns(shuffledFirst.run, shuffledSecond.run, options);
    EXPECT_EQ(pairsOf(after, shuffledFirst.run, shuffledSecond.run), pairsOf(before, first.run, second.run));
    for (const auto& [id, n] : second.indexOf) {
        // The same anomaly has index n in the original run and m in the shuffled one, so growth
        // and life are looked up through the id.
        const std::uint32_t m = shuffledSecond.indexOf.at(id);
        EXPECT_EQ(after.growth[m].rate, before.growth[n].rate) << id;
        EXPECT_EQ(after.life[m].remaining.value, before.life[n].remaining.value) << id;
    }
}

// The remaining lives are worked out on threads: any number of them gives
// the same comparison (under ThreadSanitizer: compare.threads).
TEST_F(SecondRun, ManyThreadsGiveTheSameComparison) {
    options.jobs = 1;
    const Comparison one = compareRuns(first.run, second.run, options);
    options.jobs = 8;
    const Comparison eight = compareRuns(first.run, second.run, options);
    ASSERT_EQ(one.life.size(), eight.life.size());
    // Both comparisons had the same rows in the same order, so results are compared index by
    // index, and exactly.
    for (std::size_t i = 0; i < one.life.size(); ++i) {
        EXPECT_EQ(one.growth[i].rate, eight.growth[i].rate) << i;
        EXPECT_EQ(one.life[i].remaining.kind, eight.life[i].remaining.kind) << i;
        EXPECT_EQ(one.life[i].remaining.value, eight.life[i].remaining.value) << i;
    }
}

// One vendor's single anomaly is the other's two: the nearer of the two pairs,
// and the other stays visible beside it.
TEST_F(SyntheticRuns, ClusterSplitInOneRunAndJoinedInTheOther) {
    compare::Run oldRun, newRun;
    // Welds at 0, 12 and 24 m in both runs give two identical joints, which leaves only the
    // matching of anomalies to be tested.
    oldRun.welds = newRun.welds = {{0, 0}, {1, 12 * kMetre}, {2, 24 * kMetre}};
    auto at = [](std::uint32_t row, const char* id, double metres, double percent) {
        Anomaly a;
        a.row = row;
        a.id = id;
        a.distance = metres * kMetre;
        a.clock = 3;
        a.surface = 1;
        // The depth is a share of the 0.375 in wall: 30 % is 0.1125 in.
        a.inputs = {1000, 24, 0.375, 52000, 0.72, percent / 100 * 0.375, 2};
        return a;
    };
    // Joint 1: one old anomaly, two new ones. Joint 2: two old ones, one new.
    oldRun.anomalies = {at(0, "O1", 5.0, 30), at(1, "O2", 17.0, 30), at(2, "O3", 17.12, 25)};
    // N1 is 0.05 m from O1 and N2 is 0.09 m from it, so N1 gets the pair. N3 is 0.02 m from O2 and
    // 0.10 m from O3, so O2 gets it.
    newRun.anomalies = {at(0, "N1", 4.95, 32), at(1, "N2", 5.09, 34), at(2, "N3", 17.02, 36)};
    const Comparison c = compareRuns(oldRun, newRun, options);
    // The first two lists are indexed by new anomaly: N2 has no pair but names O1 (0) as its near
    // one. mergedWith is indexed by old anomaly: O3 names N3 (2).
    EXPECT_EQ(c.matching.oldOfNew, (std::vector<std::uint32_t>{0, kNoIndex, 1}));
    EXPECT_EQ(c.matching.nearOld, (std::vector<std::uint32_t>{kNoIndex, 0, kNoIndex}));
    EXPECT_EQ(c.matching.mergedWith, (std::vector<std::uint32_t>{kNoIndex, kNoIndex, 2}));
    EXPECT_EQ(c.growth[1].basis, RateBasis::detection);  // the split-off one grows as a new one
}

// Depths given in % of the wall convert with each run's own wall: the rates
// are those of the depths in inches, the percentages of the new wall.
TEST_F(SyntheticRuns, DepthsInPercentOnWallsThatDiffer) {
    compare::Run oldRun, newRun;
    oldRun.welds = newRun.welds = {{0, 0}, {1, 12 * kMetre}};
    Anomaly a;
    a.distance = 6 * kMetre;
    a.clock = 6;
    a.inputs = {1000, 24, 0.375, 52000, 0.72, 0.40 * 0.375, 2};  // 40 % of 0.375 in
    oldRun.anomalies = {a};
    // The old run already holds its own copy of a, so only the new run gets the thicker wall.
    // Distance and clock stay the same, which makes the pairing certain.
    a.inputs.t = 0.5;
    a.inputs.d = 0.32 * 0.5;  // 32 % of 0.5 in: 0.16 in, deeper than 0.15 in
    newRun.anomalies = {a};
    const Comparison c = compareRuns(oldRun, newRun, options);
    ASSERT_EQ(c.matching.pairs, 1u);
    // From 0.15 in to 0.16 in over 5 years is 0.002 in a year, although the percentage fell from
    // 40 to 32.
    EXPECT_EQ(c.growth[0].measured, (0.32 * 0.5 - 0.40 * 0.375) / 5);
    EXPECT_NEAR(c.growth[0].measured, 0.002, 1e-15);
    // 0.002 in of a 0.5 in wall is 0.4 %.
    EXPECT_NEAR(c.growth[0].measuredPercent, 0.4, 1e-12);  // of the new wall, not the old one (0.53)
}

}  // namespace
}  // namespace pipeval::compare
