/*
 * Checks which anomalies of two runs are taken as the same one. Small runs are built from metres
 * and clock positions, and matchAnomalies gets the old run, a place for each old anomaly, the new
 * run and the options. Its result links the runs by index in both directions, with kNoIndex where
 * there is no partner. The cases cover the limits for a pair, the choice among several candidates,
 * independence from row order and the clock offset itself.
 */
#include "compare/matching.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

namespace pipeval::compare {
namespace {

constexpr double kMetreInInches = 1000 / 25.4;

// The id is made from the row number, so an anomaly can still be recognised after its list is
// reordered.
Anomaly at(std::uint32_t row, double metres, double clock, std::uint16_t surface = 1, double d = 0.1) {
    Anomaly a;
    a.row = row;
    a.id = "R" + std::to_string(row);
    a.distance = metres * kMetreInInches;
    a.clock = clock;
    a.surface = surface;
    a.inputs = {1000, 24, 0.375, 52000, 0.72, d, 2};
    return a;
}

// Uses the old anomalies' own distances as their places, so the offsets are just the differences
// typed in the cases.
std::vector<double> placesOf(const std::vector<Anomaly>& anomalies) {
    std::vector<double> places;
    for (const Anomaly& a : anomalies) places.push_back(a.distance);
    return places;
}

struct PairCase {
    const char* name;
    Anomaly oldOne, newOne;
    MatchOptions options;
    bool pairs;
};

// Starts from the defaults, so a case differs from them only in what its lambda sets. The lambda
// must capture nothing to convert to a function pointer.
MatchOptions with(void (*change)(MatchOptions&)) {
    MatchOptions o;
    change(o);
    return o;
}

TEST(Matching, WhenTwoAnomaliesPair) {
    Anomaly group = at(0, 10.1, 3);
    group.kind = AnomalyKind::group;
    Anomaly unplaced = at(0, 0, 3);
    unplaced.distance = kNone;
    // The limits are inclusive: exactly 0.3 m and exactly 1:00 still pair. A clock or surface
    // missing on one side does not prevent a pair.
    const PairCase cases[] = {
        {"0.3 m apart: at the match distance", at(0, 10, 3), at(0, 10.3, 3), {}, true},
        {"0.31 m apart", at(0, 10, 3), at(0, 10.31, 3), {}, false},
        {"0.31 m apart, match distance 0.4 m", at(0, 10, 3), at(0, 10.31, 3),
         with([](MatchOptions& o) { o.distance = 0.4 * kMetreInInches; }), true},
        {"1:00 apart across 12:00", at(0, 10, 11.5), at(0, 10, 0.5), {}, true},
        {"1:30 apart", at(0, 10, 2), at(0, 10, 3.5), {}, false},
        {"1:30 apart, the clock ignored", at(0, 10, 2), at(0, 10, 3.5),
         with([](MatchOptions& o) { o.ignoreClock = true; }), true},
        {"no clock in one run: the distance alone", at(0, 10, kNone), at(0, 10.1, 9), {}, true},
        {"other surfaces", at(0, 10, 3, 1), at(0, 10, 3, 2), {}, false},
        {"other surfaces, any surface", at(0, 10, 3, 1), at(0, 10, 3, 2),
         with([](MatchOptions& o) { o.anySurface = true; }), true},
        {"a surface not given", at(0, 10, 3, 0), at(0, 10, 3, 2), {}, true},
        {"a group and an anomaly", at(0, 10, 3), group, {}, false},
        {"not placed", unplaced, at(0, 0, 3), {}, false},
    };
    for (const PairCase& c : cases) {
        const std::vector<Anomaly> o{c.oldOne}, n{c.newOne};
        const Matching m = matchAnomalies(o, placesOf(o), n, c.options);
        EXPECT_EQ(m.pairs, c.pairs ? 1u : 0u) << c.name;
    }
}

// The pair with the least axial offset goes first, even where taking it
// leaves another anomaly without a partner; equal offsets go by the clock.
TEST(Matching, LeastOffsetFirstAndMergedBesideIt) {
    const std::vector<Anomaly> o{at(0, 10.0, 3), at(1, 10.2, 3)};
    const std::vector<Anomaly> n{at(0, 10.15, 3)};
    const Matching m = matchAnomalies(o, placesOf(o), n, {});
    EXPECT_EQ(m.newOfOld, (std::vector<std::uint32_t>{kNoIndex, 0}));  // 0.05 m before 0.15 m
    // The old anomaly left over is 0.15 m from new 0, within the match distance, so it names that
    // one as merged; the paired one names none.
    EXPECT_EQ(m.mergedWith, (std::vector<std::uint32_t>{0, kNoIndex}));

    const std::vector<Anomaly> o2{at(0, 10.0, 3.5), at(1, 10.0, 3.2)};
    const std::vector<Anomaly> n2{at(0, 10.0, 3.0)};
    // Both axial offsets are 0, so the clock decides: 0.2 h beats 0.5 h although it comes later in
    // the list.
    EXPECT_EQ(matchAnomalies(o2, placesOf(o2), n2, {}).oldOfNew[0], 1u);
}

// The pairs do not depend on the order of the rows.
TEST(Matching, TheOrderOfRowsChangesNothing) {
    // Anomalies are packed closer than the match distance and many offsets tie: 10.05 m lies 0.05
    // m from both 10.0 and 10.1. A choice that leaned on row order would show here.
    std::vector<Anomaly> o, n;
    for (std::uint32_t k = 0; k < 12; ++k) {
        o.push_back(at(k, 10 + 0.1 * (k % 4), 3 + 0.25 * (k / 4), 1, 0.01 * k));
        n.push_back(at(k, 10.05 + 0.1 * (k % 3), 3 + 0.3 * (k / 3), 1, 0.02 * k));
    }
    // Pairs are compared by id because the indexes change with the order.
    auto pairsById = [](const std::vector<Anomaly>& o, const std::vector<Anomaly>& n) {
        const Matching m = matchAnomalies(o, placesOf(o), n, {});
        std::set<std::pair<std::string, std::string>> pairs;
        for (std::uint32_t i = 0; i < n.size(); ++i)
            if (m.oldOfNew[i] != kNoIndex) pairs.emplace(o[m.oldOfNew[i]].id, n[i].id);
        return pairs;
    };
    const auto before = pairsById(o, n);
    std::reverse(o.begin(), o.end());
    std::rotate(n.begin(), n.begin() + 5, n.end());
    EXPECT_EQ(pairsById(o, n), before);
    // Without this, two empty sets would count as equal.
    EXPECT_GE(before.size(), 8u);
}

TEST(Matching, ClockOffsetTheShortWayRound) {
    EXPECT_DOUBLE_EQ(clockOffset(11.5, 0.5), 1);
    EXPECT_DOUBLE_EQ(clockOffset(0.5, 11.5), -1);
    // A half turn is +6 in either direction; otherwise the sign tells which way the second clock
    // lies from the first.
    EXPECT_DOUBLE_EQ(clockOffset(3, 9), 6);
    EXPECT_DOUBLE_EQ(clockOffset(9, 3), 6);
    EXPECT_TRUE(std::isnan(clockOffset(kNone, 3)));
}

}  // namespace
}  // namespace pipeval::compare
