// The options of the probabilities of exceedance as typed: the same tool
// tolerance parser as the comparison's, the length's tolerance, the bias,
// the growth and the Monte Carlo settings, and what needs what.
#include <gtest/gtest.h>

#include "compare/option_text.h"

namespace pipeval::compare {
namespace {

// Gives an empty optional, not an error, when nothing is typed; a refused text leaves here as an
// OptionError.
std::optional<batch::ExceedanceOptions> read(const ExceedanceText& t, bool ownGrowth = true,
                                             OptionNames names = OptionNames::commandLine) {
    return exceedanceOptionsOf(t, false, names, ownGrowth);
}

// Turns the outcome into text, so that an unexpected acceptance shows as "accepted" in the failed
// comparison. Other exception types are not caught and fail the test.
std::string refusal(const ExceedanceText& t, bool ownGrowth = true, OptionNames names = OptionNames::commandLine) {
    try {
        read(t, ownGrowth, names);
    } catch (const OptionError& e) {
        return e.message;
    }
    return "accepted";
}

TEST(ExceedanceOptions, Values) {
    std::string e;
    // A certainty of 80 % leaves 10 % in each tail, so sigma is the tolerance over z(0.9): 0.5 /
    // 1.28155 = 0.390 in.
    EXPECT_NEAR(*parseLengthTolerance("0.5in@80%", false, e), 0.5 / 1.2815515655446004, 1e-12);
    EXPECT_NEAR(*parseLengthTolerance("12.7mm@80%", false, e), 0.5 / 1.2815515655446004, 1e-12);
    // With the flag true a bare number is in mm: 12.7 / 25.4 = 0.5 in. The certainty may then
    // stand without its % sign.
    EXPECT_NEAR(*parseLengthTolerance("12.7@80", true, e), 0.5 / 1.2815515655446004, 1e-12);
    EXPECT_FALSE(parseLengthTolerance("10%@80%", false, e));
    EXPECT_EQ(*parseBias("-1.5%", e), -1.5);
    EXPECT_FALSE(parseBias("100", e));
    EXPECT_EQ(parseWallRate("1%/y", false, e)->value, 1);
    // A rate in % of the wall keeps its number and sets the flag; a rate with a length unit
    // becomes in/y and leaves it clear.
    EXPECT_TRUE(parseWallRate("1%/y", false, e)->percentOfWall);
    EXPECT_DOUBLE_EQ(parseWallRate("0.3mm/y", false, e)->value, 0.3 / 25.4);
    EXPECT_FALSE(parseWallRate("0.3mm/y", false, e)->percentOfWall);
    EXPECT_FALSE(parseWallRate("-1%", false, e));
    EXPECT_EQ(*parseCount("1000000", false, e), 1000000U);
    EXPECT_FALSE(parseCount("0", false, e));
    // Zero passes only with the flag set. Exponent notation is refused either way it could be
    // meant, even for a whole number.
    EXPECT_EQ(*parseCount("0", true, e), 0U);
    EXPECT_FALSE(parseCount("1e6", false, e));

    ExceedanceText t;
    EXPECT_FALSE(read(t));
    t.toolTolerance = "10%@80%";
    const auto o = read(t);
    ASSERT_TRUE(o);
    EXPECT_NEAR(o->sigma, 7.8030, 5e-5);  // 10 / z(0.9), z = 1.2816
    EXPECT_FALSE(o->growth);
    EXPECT_EQ(o->method, batch::PoeMethod::closed);

    t.growthRate = "1%/y";
    t.growthSigma = "0.5%/y";
    t.horizon = "5";
    t.method = "montecarlo";
    t.samples = "1000000";
    t.seed = "7";
    const auto g = read(t);
    ASSERT_TRUE(g && g->growth);
    EXPECT_EQ(g->growth->rate.value, 1);
    EXPECT_EQ(g->growth->sigma.value, 0.5);
    EXPECT_EQ(g->horizon, 5);
    EXPECT_EQ(g->samples, 1000000U);
    EXPECT_EQ(g->seed, 7U);
    // The comparison gives its own growth: the options of assess are not read.
    EXPECT_FALSE(read(t, false)->growth);
}

TEST(ExceedanceOptions, WhatNeedsWhat) {
    ExceedanceText t;
    t.toolBias = "2";
    EXPECT_EQ(refusal(t), "--tool-bias needs --tool-tolerance");
    EXPECT_EQ(refusal(t, true, OptionNames::keywords), "tool_bias needs tool_tolerance");
    t = {};
    t.toolTolerance = "10%@80%";
    t.growthRate = "1%/y";
    EXPECT_EQ(refusal(t), "--growth-rate needs --horizon (years)");
    // One text is changed step by step, the tolerance staying set, so that each check meets a
    // single unmet need.
    t.growthRate = "";
    t.horizon = "5";
    EXPECT_EQ(refusal(t), "--horizon needs --growth-rate");
    t.horizon = "";
    t.samples = "100";
    EXPECT_EQ(refusal(t), "--samples needs --poe-method montecarlo");
    t.method = "montecarlo";
    // With the method now given, the need is met and the value itself is what gets refused.
    t.samples = "many";
    EXPECT_EQ(refusal(t), "--samples: \"many\": a whole number above 0");
    t = {};
    t.toolTolerance = "10@80%";
    EXPECT_EQ(refusal(t), "--tool-tolerance: \"10@80%\": a sizing tolerance in % of the wall and its certainty (10%@80%)");
}

}  // namespace
}  // namespace pipeval::compare
