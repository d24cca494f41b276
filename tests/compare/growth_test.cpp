#include "compare/growth.h"

#include <gtest/gtest.h>

#include <cmath>

namespace pipeval::compare {
namespace {

TEST(Sizing, NormalQuantileAndSigma) {
    EXPECT_NEAR(normalQuantile(0.9), 1.2815515655446004, 1e-15);
    EXPECT_NEAR(normalQuantile(0.8), 0.8416212335729143, 1e-15);
    EXPECT_NEAR(normalQuantile(0.975), 1.959963984540054, 1e-15);
    EXPECT_NEAR(normalQuantile(1e-6), -4.753424308822899, 1e-12);
    EXPECT_EQ(normalQuantile(0.5), 0);
    EXPECT_TRUE(std::isnan(normalQuantile(1)));
    // 10 % at 80 %: sigma 7.8 % of the wall, as tools state it.
    EXPECT_NEAR((ToolTolerance{10, 0.8}.sigma()), 7.80304, 1e-5);
}

TEST(Growth, NearestRankPercentile) {
    const std::vector<double> v{1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    EXPECT_EQ(percentileOf(v, 0), 1);
    EXPECT_EQ(percentileOf(v, 10), 1);
    EXPECT_EQ(percentileOf(v, 11), 2);
    EXPECT_EQ(percentileOf(v, 50), 5);
    EXPECT_EQ(percentileOf(v, 90), 9);
    EXPECT_EQ(percentileOf(v, 100), 10);
    EXPECT_TRUE(std::isnan(percentileOf({}, 50)));
}

// Two pairs on the outside (rates 0.004 and 0.010 in/y over 5 years), one on
// the inside (-0.002 in/y: below the floor), and a new anomaly 0.15 in deep.
class GrowthModes : public ::testing::Test {
protected:
    GrowthModes() {
        auto anomaly = [](std::uint16_t surface, double d) {
            Anomaly a;
            a.surface = surface;
            a.inputs = {1000, 24, 0.5, 52000, 0.72, d, 2};
            return a;
        };
        oldOnes = {anomaly(1, 0.10), anomaly(1, 0.10), anomaly(2, 0.11)};
        newOnes = {anomaly(1, 0.12), anomaly(1, 0.15), anomaly(2, 0.10), anomaly(1, 0.15)};
        matching.oldOfNew = {0, 1, 2, kNoIndex};
        matching.newOfOld = {0, 1, 2};
        options.years = 5;
    }
    Growth of(std::uint32_t n) const { return GrowthModel(options, oldOnes, newOnes, matching).of(n); }

    std::vector<Anomaly> oldOnes, newOnes;
    Matching matching;
    GrowthOptions options;
};

TEST_F(GrowthModes, MeasuredWithTheFloor) {
    const Growth a = of(0);
    EXPECT_EQ(a.measured, (0.12 - 0.10) / 5);
    EXPECT_EQ(a.measuredPercent, a.measured / 0.5 * 100);
    EXPECT_EQ(a.rate, a.measured);
    EXPECT_EQ(a.basis, RateBasis::measured);
    EXPECT_FALSE(a.belowFloor);
    EXPECT_EQ(a.lengthRate, 0);
    EXPECT_TRUE(std::isnan(a.sigma));

    const Growth shrinking = of(2);
    EXPECT_LT(shrinking.measured, 0);
    EXPECT_TRUE(shrinking.belowFloor);
    EXPECT_EQ(shrinking.basis, RateBasis::floor);
    EXPECT_EQ(shrinking.rate, options.floor);
}

TEST_F(GrowthModes, NewAnomaliesFromTheThresholdOrTheHalfLife) {
    // 10 % of 0.5 in at the old run: (0.15 - 0.05)/5.
    const Growth fromThreshold = of(3);
    EXPECT_EQ(fromThreshold.basis, RateBasis::detection);
    EXPECT_DOUBLE_EQ(fromThreshold.rate, 0.02);
    EXPECT_TRUE(std::isnan(fromThreshold.measured));

    options.yearsInService = 10;  // half-life rate 0.15/5 = 0.03, larger
    const Growth halfLife = of(3);
    EXPECT_EQ(halfLife.basis, RateBasis::halfLife);
    EXPECT_DOUBLE_EQ(halfLife.rate, 0.03);
    options.yearsInService = 40;  // 0.0075: smaller, not used
    EXPECT_EQ(of(3).basis, RateBasis::detection);
}

TEST_F(GrowthModes, FixedPercentileAndUpperBound) {
    options.fixedRate = 0.007;
    EXPECT_EQ(of(1).rate, 0.007);
    EXPECT_EQ(of(3).basis, RateBasis::fixed);
    EXPECT_TRUE(of(2).belowFloor);  // still flagged
    options.fixedRate.reset();

    options.percentile = 100;  // of the outside pairs (0.004 and 0.010 in/y): 0.010
    EXPECT_DOUBLE_EQ(of(0).rate, 0.01);
    EXPECT_DOUBLE_EQ(of(3).rate, 0.01);  // a new one on that surface too
    EXPECT_EQ(of(3).basis, RateBasis::percentile);
    EXPECT_EQ(of(2).basis, RateBasis::floor);  // the inside's one rate is below the floor
    options.percentile.reset();

    // 10 % at 80 % in both runs: sigma of a rate sqrt(2)*7.8 % of 0.5 in over 5 years.
    options.oldTool = options.newTool = ToolTolerance{10, 0.8};
    const double sigma = std::sqrt(2.0) * (10 / normalQuantile(0.9)) / 100 * 0.5 / 5;
    const Growth bounded = of(0);
    EXPECT_NEAR(bounded.sigma, sigma, 1e-15);
    EXPECT_NEAR(bounded.upper, bounded.measured + normalQuantile(0.8) * sigma, 1e-15);
    EXPECT_EQ(bounded.basis, RateBasis::measured);
    options.conservative = true;
    EXPECT_EQ(of(0).rate, of(0).upper);
    EXPECT_EQ(of(0).basis, RateBasis::upperBound);
    EXPECT_NEAR(of(3).sigma, (10 / normalQuantile(0.9)) / 100 * 0.5 / 5, 1e-15);  // the new run's sizing alone
}

TEST_F(GrowthModes, LengthGrowthMeasured) {
    oldOnes[0].inputs.L = 1.5;
    newOnes[0].inputs.L = 2.5;
    options.lengthMeasured = true;
    EXPECT_DOUBLE_EQ(of(0).lengthRate, 0.2);
    EXPECT_EQ(of(1).lengthRate, 0);  // a length the same
    newOnes[0].inputs.L = 1;
    EXPECT_LT(of(0).lengthMeasured, 0);
    EXPECT_EQ(of(0).lengthRate, 0);  // never shrinks
}

}  // namespace
}  // namespace pipeval::compare
