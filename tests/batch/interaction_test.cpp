/*
 * Checks the grouping of interacting anomalies on places built in memory, without reading a list.
 * Small worked cases pin the limits of the spacing rule, the box drawn round a group, and the
 * reading of clock positions and rules. Groups come back as indexes into the places and are turned
 * into row numbers before they are compared. At the end a slow reference that compares every pair
 * must give the same groups on thousands of random places, under wall-multiple and fixed rules
 * alike.
 */
#include "batch/interaction.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>
#include <set>

namespace pipeval::batch {
namespace {

using Groups = std::vector<std::vector<std::uint32_t>>;

// Rows of the groups (the places below have row == index).
Groups rowsOf(const std::vector<AnomalyPlace>& places, const Groups& groups) {
    // Each index is looked up rather than taken as the row, because in the random test the place
    // at index i has row 3i + 7.
    Groups rows;
    for (const auto& g : groups) {
        std::vector<std::uint32_t> r;
        for (std::uint32_t i : g) r.push_back(places[i].row);
        rows.push_back(r);
    }
    return rows;
}

// The arguments are not in the order of the struct's fields: pipe, surface and depth come last
// here so that most cases can leave them out. Start, length and width are in inches, the clock in
// hours; pipe is an index into the pipe sizes.
AnomalyPlace place(std::uint32_t row, double start, double length, double clock, double width,
                   std::uint32_t pipe = 0, std::uint32_t surface = 0, double depth = 0.1) {
    return {row, pipe, surface, start, length, clock, width, depth};
}

// A positive wall multiple sets both spacings from the wall; with 0, as in fixed(), the axial and
// circumferential spacings apply as given.
const InteractionRule k3t{3, 0, 0};
InteractionRule fixed(double axial, double circ) { return {0, axial, circ}; }

// D 24: one clock hour is 2*pi inches of arc. t 0.25: 3t is 0.75 in.
const std::vector<PipeSize> kPipes = {{24, 0.25}, {24, 0.5}};
const double kHour = 2 * std::numbers::pi;

struct WorkedCase {
    const char* name;
    InteractionRule rule;
    std::vector<AnomalyPlace> places;
    Groups groups;  // rows, in output order
};

TEST(Interaction, WorkedGroups) {
    // Gaps run from edge to edge. Axially, 1.75 less an end at 1 is 0.75, just 3t. Round the pipe,
    // two widths of kHour - 0.75 centred an hour apart leave 0.75. At 10:30 and 1:30 the arc is 3
    // hours less two half widths of 1 in, so a spacing of 3 * kHour - 2 joins them and one 0.1 in
    // smaller does not. In the long-anomaly case row 0 ends at 50, so row 2 at 50.5 must still be
    // compared with it although row 1 ended at 11.
    const std::vector<WorkedCase> cases = {
        {"axial gap exactly 3t", k3t, {place(0, 0, 1, 3, 1), place(1, 1.75, 1, 3, 1)}, {{0, 1}}},
        {"axial gap just over 3t", k3t, {place(0, 0, 1, 3, 1), place(1, 1.7501, 1, 3, 1)}, {}},
        {"axial overlap", k3t, {place(0, 0, 4, 3, 1), place(1, 1, 1, 3, 1)}, {{0, 1}}},
        {"circumferential gap exactly 3t", k3t,
         {place(0, 0, 1, 0, kHour - 0.75), place(1, 0, 1, 1, kHour - 0.75)}, {{0, 1}}},
        {"circumferential gap just over 3t", k3t,
         {place(0, 0, 1, 0, kHour - 0.76), place(1, 0, 1, 1, kHour - 0.76)}, {}},
        {"across 12:00 the short way", fixed(1, kHour - 1),
         {place(0, 0, 1, 11.5, 1), place(1, 0, 1, 0.5, 1)}, {{0, 1}}},
        {"10:30 and 1:30 are 3 hours apart", fixed(1, 3 * kHour - 2),
         {place(0, 0, 1, 10.5, 2), place(1, 0, 1, 1.5, 2)}, {{0, 1}}},
        {"and not 9 hours", fixed(1, 3 * kHour - 2.1),
         {place(0, 0, 1, 10.5, 2), place(1, 0, 1, 1.5, 2)}, {}},
        {"axial within, circumferential over", k3t, {place(0, 0, 1, 3, 1), place(1, 0.5, 1, 6, 1)}, {}},
        {"different surfaces", k3t, {place(0, 0, 1, 3, 1, 0, 0), place(1, 0, 1, 3, 1, 0, 1)}, {}},
        {"different pipes", k3t, {place(0, 0, 1, 3, 1, 0), place(1, 0, 1, 3, 1, 1)}, {}},
        {"chain A-B-C with A and C far apart", k3t,
         {place(0, 0, 1, 3, 1), place(1, 1.5, 1, 3, 1), place(2, 3, 1, 3, 1)}, {{0, 1, 2}}},
        {"chain around the clock", k3t,
         {place(0, 0, 1, 3, 2 * kHour), place(1, 0, 1, 5, 2 * kHour), place(2, 0, 1, 7, 2 * kHour)}, {{0, 1, 2}}},
        {"3t of each pipe's wall: 1 in apart interacts on t 0.5 only", k3t,
         {place(0, 0, 1, 3, 1, 0), place(1, 2, 1, 3, 1, 0), place(2, 0, 1, 3, 1, 1), place(3, 2, 1, 3, 1, 1)},
         {{2, 3}}},
        {"a list not sorted by distance", k3t,
         {place(0, 100, 1, 3, 1), place(1, 5, 1, 3, 1), place(2, 101.5, 1, 3, 1), place(3, 0, 1, 9, 1),
          place(4, 6.2, 1, 3, 1)},
         {{0, 2}, {1, 4}}},
        {"a long anomaly reaches past shorter ones", k3t,
         {place(0, 0, 50, 3, 1), place(1, 10, 1, 9, 1), place(2, 50.5, 1, 3, 1)}, {{0, 2}}},
        {"groups in the order of their last member", k3t,
         {place(0, 0, 1, 3, 1), place(1, 50, 1, 3, 1), place(2, 50.5, 1, 3, 1), place(3, 1.5, 1, 3, 1)},
         {{1, 2}, {0, 3}}},
    };
    // The whole list is compared, so a wrong order of groups or members fails too, as does a group
    // made of a single anomaly.
    for (const WorkedCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(rowsOf(c.places, groupInteracting(c.places, kPipes, c.rule)), c.groups);
    }
}

TEST(Interaction, BoxRule) {
    // The deepest member (row 2) is not the longest (row 1); the box runs from
    // row 0's upstream end to row 1's downstream end.
    const std::vector<AnomalyPlace> places = {place(0, 10, 2, 3, 1, 0, 0, 0.10), place(1, 13, 6, 3.5, 2, 0, 0, 0.05),
                                              place(2, 11, 1, 2.5, 1, 0, 0, 0.20)};
    // The members span 10 to 12, 13 to 19 and 11 to 12 in, so the box is 19 - 10 = 9 in long. Its
    // depth comes from one member and its length from two others.
    const BoxDefect box = boxOf(places, {0, 1, 2}, 24);
    EXPECT_EQ(box.start, 10);
    EXPECT_EQ(box.length, 9);
    EXPECT_EQ(box.depth, 0.20);
    EXPECT_EQ(box.deepestMember, 2u);
    EXPECT_EQ(box.firstMember, 0u);
    // Arcs 2:25:13..2:34:47 (1 in around 2:30), 3:00..3:30 plus 2 in: from 2.5 - 1/(2h) to 3.5 + 1/h.
    EXPECT_NEAR(box.width, (1.0 + 1 / kHour + 1 / (2 * kHour)) * kHour, 1e-12);
    // The centre is the middle of the covering arc, not the mean of the clocks: the arc runs from
    // about 2.42 to 3.66 hours, which puts it near 3.04 and not at 3.
    EXPECT_NEAR(box.clock, (2.5 - 0.5 / kHour + 3.5 + 1 / kHour) / 2, 1e-12);
}

TEST(Interaction, CoveringArcAcrossTwelve) {
    struct Case {
        const char* name;
        std::vector<AnomalyPlace> places;
        double width;  // in
        double clock;
    };
    // The covering arc is the circle less its widest gap. Points at 0, 4 and 6 hours leave gaps of
    // 4, 2 and 6, so the arc runs from 0 to 6 with its centre at 3. In the last case the arcs
    // reach from 8:30 to 3:30 and from 2:30 to 9:30, which closes the circle; the width stops at
    // 12 hours, and -1 means the centre is not checked.
    const std::vector<Case> cases = {
        {"11:30 and 0:30, 1 in each", {place(0, 0, 1, 11.5, 1), place(1, 0, 1, 0.5, 1)}, kHour + 1, 0},
        {"one inside another that crosses 12:00",
         {place(0, 0, 1, 0, 2 * kHour), place(1, 0, 1, 0.65, 0.1)}, 2 * kHour, 0},
        {"three round the clock leave the widest gap out",
         {place(0, 0, 1, 0, 0), place(1, 0, 1, 4, 0), place(2, 0, 1, 6, 0)}, 6 * kHour, 3},
        {"all round", {place(0, 0, 1, 0, 7 * kHour), place(1, 0, 1, 6, 7 * kHour)}, 12 * kHour, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::uint32_t> members(c.places.size());
        for (std::uint32_t i = 0; i < members.size(); ++i) members[i] = i;
        const BoxDefect box = boxOf(c.places, members, 24);
        EXPECT_NEAR(box.width, c.width, 1e-9);
        const double off = std::fabs(box.clock - c.clock);
        if (c.clock >= 0) {
            // The clock wraps, so a centre a hair below 12 is as good as 0: off is then nearly 12,
            // and 12 - off nearly 0.
            EXPECT_NEAR(std::min(off, 12 - off), 0, 1e-9);
        }
    }
}

TEST(Interaction, ClockForms) {
    struct Case {
        const char* field;
        ClockUnit unit;
        // Hours past 12:00, with 12 itself given as 0; empty where the field must be refused.
        std::optional<double> hours;
    };
    // The unit decides only for bare numbers: 315 is 10.5 hours in degrees and refused in hours. A
    // colon or a degree mark overrides it, so 0:15 is a quarter hour even under degrees. Minutes
    // and seconds need two digits below 60.
    const std::vector<Case> cases = {
        {"10:30", ClockUnit::hours, 10.5},   {"1:30", ClockUnit::hours, 1.5},      {" 12:00 ", ClockUnit::hours, 0},
        {"12:45", ClockUnit::hours, 0.75},   {"0:15", ClockUnit::degrees, 0.25},   {"10.5", ClockUnit::hours, 10.5},
        {"12", ClockUnit::hours, 0},         {"315", ClockUnit::degrees, 10.5},    {"315\xC2\xB0", ClockUnit::hours, 10.5},
        {"45 deg", ClockUnit::hours, 1.5},   {"360", ClockUnit::degrees, 0},       {"0", ClockUnit::hours, 0},
        {"13:00", ClockUnit::hours, {}},     {"10:60", ClockUnit::hours, {}},      {"10:3", ClockUnit::hours, {}},
        {"315", ClockUnit::hours, {}},       {"-1", ClockUnit::hours, {}},         {"361", ClockUnit::degrees, {}},
        {"", ClockUnit::hours, {}},          {"abc", ClockUnit::hours, {}},
        // h:mm:ss, as exports write it: the same place as h:mm when the seconds are 0.
        {"4:30:00", ClockUnit::hours, 4.5},  {"10:30:00", ClockUnit::hours, 10.5}, {" 12:00:00 ", ClockUnit::hours, 0},
        {"0:00:00", ClockUnit::hours, 0},    {"4:30:30", ClockUnit::hours, 4 + 1830 / 3600.0},
        {"12:59:59", ClockUnit::degrees, 59 / 60.0 + 59 / 3600.0},               {"04:10:00", ClockUnit::hours, 4 + 10 / 60.0},
        {"4:30:60", ClockUnit::hours, {}},   {"4:30:0", ClockUnit::hours, {}},     {"13:00:00", ClockUnit::hours, {}},
        {"4:30:00:00", ClockUnit::hours, {}}, {"4::00", ClockUnit::hours, {}},     {"4:30:", ClockUnit::hours, {}},
        {"4:60:00", ClockUnit::hours, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        // Exact equality of the doubles is wanted, and two empty results count as equal.
        EXPECT_EQ(parseClock(c.field, c.unit), c.hours);
    }
    EXPECT_EQ(clockText(10.5), "10:30");
    EXPECT_EQ(clockText(0), "12:00");
    // Rounding to the minute has to carry into the hour: 11.9999 hours is 719.994 minutes, which
    // becomes 720 and prints as 12:00, not 11:60.
    EXPECT_EQ(clockText(11.9999), "12:00");
    EXPECT_EQ(clockText(1 + 5.0 / 60), "1:05");
    EXPECT_EQ(clockText(5.0 / 60), "12:05");
}

TEST(Interaction, Rules) {
    struct Case {
        const char* text;
        std::optional<InteractionRule> rule;
    };
    // A wall multiple must be above 0, but a fixed spacing may be 0. A pair needs exactly two
    // numbers, neither of them negative.
    const std::vector<Case> cases = {
        {"3t", InteractionRule{3, 0, 0}},       {"6t", InteractionRule{6, 0, 0}},
        {"1.5T", InteractionRule{1.5, 0, 0}},   {"25.4,25.4", InteractionRule{0, 25.4, 25.4}},
        {"1, 0", InteractionRule{0, 1, 0}},     {"3", {}},
        {"t", {}},                               {"0t", {}},
        {"-1t", {}},                             {"1,", {}},
        {",2", {}},                              {"-1,2", {}},
        {"a,b", {}},                             {"1,2,3", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::string error;
        const std::optional<InteractionRule> rule = parseInteractionRule(c.text, error);
        ASSERT_EQ(rule.has_value(), c.rule.has_value());
        if (!rule) {
            // A refusal has to tell the user which forms are accepted.
            EXPECT_NE(error.find("3t, 6t"), std::string::npos);
            continue;
        }
        EXPECT_EQ(rule->wallMultiple, c.rule->wallMultiple);
        EXPECT_EQ(rule->axial, c.rule->axial);
        EXPECT_EQ(rule->circumferential, c.rule->circumferential);
    }
}

// The plain reference: every pair compared, then the connected components.
Groups allPairsGroups(const std::vector<AnomalyPlace>& a, const std::vector<PipeSize>& pipes,
                      const InteractionRule& rule) {
    const std::size_t n = a.size();
    auto near = [&](const AnomalyPlace& x, const AnomalyPlace& y) {
        if (x.pipe != y.pipe || x.surface != y.surface) return false;
        const PipeSize& p = pipes[x.pipe];
        // The later start less the earlier end; an overlap makes this negative and counts as 0.
        const double axial = std::max(0.0, std::max(x.start, y.start) - std::min(x.start + x.length, y.start + y.length));
        // The short way round: 11.5 and 0.5 differ by 11, which becomes 1 hour.
        const double hours = std::fabs(x.clock - y.clock);
        const double arc = std::min(hours, 12 - hours) * std::numbers::pi * p.D / 12;
        const double circ = std::max(0.0, arc - x.width / 2 - y.width / 2);
        const double sa = rule.wallMultiple > 0 ? rule.wallMultiple * p.t : rule.axial;
        const double sc = rule.wallMultiple > 0 ? rule.wallMultiple * p.t : rule.circumferential;
        // The slack lets a gap that equals the spacing pass in spite of rounding, such as 25.4 mm
        // that converts to slightly over 1 in. Without the same slack as the tested code, the two
        // could differ at the limit.
        return axial <= sa + kSpacingSlack && circ <= sc + kSpacingSlack;
    };
    std::vector<std::vector<std::uint32_t>> adjacent(n);
    for (std::uint32_t i = 0; i < n; ++i)
        for (std::uint32_t j = i + 1; j < n; ++j)
            if (near(a[i], a[j])) {
                // Noted on both sides, so that the walk below can cross the link from either end.
                adjacent[i].push_back(j);
                adjacent[j].push_back(i);
            }
    std::vector<bool> seen(n, false);
    Groups groups;
    for (std::uint32_t i = 0; i < n; ++i) {
        // An anomaly with no neighbour forms no group, as in the tested code.
        if (seen[i] || adjacent[i].empty()) continue;
        std::vector<std::uint32_t> group, stack = {i};
        // Marked when pushed, not when popped; otherwise one reached from two neighbours would be
        // listed twice.
        seen[i] = true;
        while (!stack.empty()) {
            const std::uint32_t k = stack.back();
            stack.pop_back();
            group.push_back(a[k].row);
            for (std::uint32_t j : adjacent[k])
                if (!seen[j]) {
                    seen[j] = true;
                    stack.push_back(j);
                }
        }
        // The stack yields members in no useful order. Sorting also puts the highest row last,
        // which the caller's sort of the groups relies on.
        std::sort(group.begin(), group.end());
        groups.push_back(group);
    }
    return groups;
}

TEST(Interaction, SweepEqualsAllPairs) {
    std::mt19937_64 random(15);
    const std::vector<PipeSize> pipes = {{24, 0.25}, {12.75, 0.5}, {36, 0.375}};
    std::uniform_real_distribution<double> start(0, 3000), length(0.2, 8), clock(0, 12), width(0, 6), depth(0, 0.2);
    std::vector<AnomalyPlace> places;
    for (std::uint32_t row = 0; row < 5000; ++row)
        places.push_back({row * 3 + 7, static_cast<std::uint32_t>(random() % 3), static_cast<std::uint32_t>(random() % 2),
                          start(random), length(random), clock(random), width(random), depth(random)});
    // With fixed(0, 30) anomalies must touch or overlap axially, while on the 12.75 in pipe the
    // spacing round it always holds, as half the circumference is only about 20 in.
    for (const InteractionRule& rule : {k3t, InteractionRule{6, 0, 0}, fixed(2, 4), fixed(0, 30)}) {
        const Groups sweep = rowsOf(places, groupInteracting(places, pipes, rule));
        Groups reference = allPairsGroups(places, pipes, rule);
        // The reference finds groups by their first member, the tested code orders them by their
        // last. No row is in two groups, so this order is unambiguous.
        std::sort(reference.begin(), reference.end(), [](const auto& x, const auto& y) { return x.back() < y.back(); });
        EXPECT_EQ(sweep, reference);
        std::size_t grouped = 0;
        for (const auto& g : sweep) grouped += g.size();
        EXPECT_GT(sweep.size(), 100u);  // the sample is worth comparing
        // More than two members a group on average, so chains are tested and not only pairs.
        EXPECT_GT(grouped, 2 * sweep.size());
    }
}

}  // namespace
}  // namespace pipeval::batch
