// The probabilities along the line: each joint's and each stretch's
// cumulative 1 - prod(1 - POE), and the CSV they are written as.
#include "batch/segments.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace pipeval::batch {
namespace {

Exceedance withMAOP(double poeMAOP, double poe80 = 0) {
    Exceedance e;
    e.computed = true;
    e.poe80 = poe80;
    e.poeMAOP = poeMAOP;
    return e;
}

TEST(Segments, JointsStretchesAndTheUnplaced) {
    SegmentTally tally(100.0);
    // Welds in any order; anomalies before the first weld, in two joints, after the last.
    tally.addWeld(250, "250.0", "GW 20");
    tally.addWeld(10, "10.0", "GW 10");
    tally.addWeld(400, "400.0", "GW 30");
    tally.addAnomaly(5, withMAOP(0.5));
    for (double p : {1e-3, 2e-3, 5e-4}) tally.addAnomaly(120, withMAOP(p));
    tally.addAnomaly(250, withMAOP(0.25));  // at a weld: the joint it starts
    tally.addAnomaly(std::nullopt, withMAOP(0.1));
    const auto rows = tally.rows();
    ASSERT_EQ(rows.size(), 4u + 3u + 1u);
    EXPECT_EQ(rows[0].kind, "joint");
    EXPECT_EQ(rows[0].from, "");
    EXPECT_EQ(rows[0].to, "10.0");
    EXPECT_EQ(rows[0].cumulative[1], 0.5);
    EXPECT_EQ(rows[1].weld, "GW 10");
    EXPECT_EQ(rows[1].anomalies, 3u);
    EXPECT_NEAR(rows[1].cumulative[1], 3.4965e-03, 5e-8);
    EXPECT_EQ(rows[2].cumulative[1], 0.25);
    EXPECT_EQ(rows[3].to, "");  // after the last weld
    EXPECT_EQ(rows[3].anomalies, 0u);
    EXPECT_EQ(rows[3].cumulative[1], 0);
    EXPECT_EQ(rows[4].kind, "segment");
    EXPECT_EQ(rows[4].from, "0");
    EXPECT_EQ(rows[4].to, "100");
    EXPECT_EQ(rows[5].anomalies, 3u);
    EXPECT_EQ(rows[6].from, "200");
    EXPECT_EQ(rows[7].kind, "unplaced");
    EXPECT_EQ(rows[7].cumulative[1], 0.1);

    EXPECT_EQ(segmentsCsv({rows[1], rows[3]}, false),
              "kind,from,to,upstream_weld,anomalies,POE_80,POE_MAOP\n"
              "joint,10.0,250.0,GW 10,3,0,0.0035\n"
              "joint,400.0,,GW 30,0,0,0\n");
}

TEST(Segments, CertaintyAndUnknownProbabilities) {
    SegmentTally tally;
    tally.addWeld(0, "0", "W1");
    tally.addAnomaly(1, withMAOP(1));
    tally.addAnomaly(2, withMAOP(0.3));
    tally.addAnomaly(3, withMAOP(std::numeric_limits<double>::quiet_NaN(), 1e-20));
    const auto rows = tally.rows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_TRUE(std::isnan(rows[0].cumulative[1])) << "an unknown one among them";
    EXPECT_EQ(rows[0].cumulative[0], 1e-20);
    CumulativeProbability unknown;
    unknown.add(0.2);
    unknown.add(std::numeric_limits<double>::quiet_NaN());
    EXPECT_FALSE(unknown.complete());
    // A probability not known leaves the joint's unknown: empty in the CSV.
    SegmentTally partly;
    partly.addAnomaly(1, withMAOP(std::numeric_limits<double>::quiet_NaN(), 1e-20));
    EXPECT_TRUE(std::isnan(partly.rows()[0].cumulative[1]));
    EXPECT_EQ(partly.rows()[0].cumulative[0], 1e-20);
    // Tiny probabilities keep their digits (log1p and expm1).
    CumulativeProbability tiny;
    for (int i = 0; i < 1000; ++i) tiny.add(1e-18);
    EXPECT_NEAR(tiny.value() / 1e-15, 1, 1e-12);
}

}  // namespace
}  // namespace pipeval::batch
