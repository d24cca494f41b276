// The probabilities of exceedance: the normal tail, the worked values, the
// crossing of the engine's P_safe that POE_MAOP is taken at, the length
// rule, Monte Carlo against the closed form, and the printed form.
#include "batch/exceedance.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <random>

#include "engine/arithmetic_setup.h"
#include "engine/outcome.h"
#include "engine/constants.h"
#include "engine/depth_at_maop.h"

namespace pipeval::batch {
namespace {

class Exceedances : public ::testing::Test {
protected:
    void SetUp() override { setUpArithmetic(); }
};

constexpr double kSigma10At80 = 7.803038;  // 10 / z(0.9), % of the wall

ExceedanceOptions tolerance(double sigma = kSigma10At80) {
    ExceedanceOptions o;
    o.sigma = sigma;
    return o;
}

// A wall of 1 in: depths in hundredths are % of the wall.
Inputs pipe(double d, double L = 4) { return {1000, 24, 1.0, 52000, 0.72, d, L}; }

bool belowAt(Inputs in, double d) {
    in.d = d;
    const SafePressure s = safePressureOf(in);
    EXPECT_TRUE(s.ok);
    return s.Psafe < in.MAOP;
}

TEST_F(Exceedances, UpperTailIsAccurateFarOut) {
    // Q(x) of the standard normal, to 15 digits.
    const std::pair<double, double> cases[] = {
        {0, 0.5}, {1.2815515655446004, 0.1}, {3, 1.3498980316300946e-03}, {8, 6.2209605742717841e-16},
        {10, 7.6198530241605269e-24}, {20, 2.7536241186062337e-89}, {-3, 1 - 1.3498980316300946e-03}};
    for (const auto& [x, q] : cases) EXPECT_NEAR(upperTail(x) / q, 1, 1e-13) << x;
    EXPECT_GT(upperTail(37), 0);  // 1 - Phi(37) is 0 in doubles; the tail is about 5.7e-300
}

TEST_F(Exceedances, WorkedValuesOfTheIssue) {
    const std::pair<double, double> calls[] = {{50, 6.036e-05}, {60, 5.187e-03}, {70, 0.1000}, {80, 0.5000}};
    for (const auto& [percent, poe] : calls) {
        const Exceedance e = exceedanceOf(pipe(percent / 100), tolerance(), 1, std::nullopt);
        EXPECT_NEAR(e.poe80 / poe, 1, 5e-4) << percent;
    }
    // d 50 % growing 1 +- 0.5 % of the wall a year for 5 years: 55 %, sigma 8.1937.
    const RecordGrowth growth{0.01, 0.005, 0, 5};
    EXPECT_NEAR(std::hypot(kSigma10At80, 5 * 0.5), 8.1937, 5e-5);
    const Exceedance later = exceedanceOf(pipe(0.5), tolerance(), 1, growth);
    EXPECT_NEAR(later.poe80T / 1.140e-03, 1, 5e-4);

    CumulativeProbability joint;
    for (double p : {1e-3, 2e-3, 5e-4}) joint.add(p);
    EXPECT_NEAR(joint.value(), 3.4965e-03, 5e-8);
    EXPECT_EQ(joint.count(), 3U);
}

TEST_F(Exceedances, BiasMovesTheMean) {
    ExceedanceOptions o = tolerance();
    o.bias = 10;  // the true depth is 10 % of the wall deeper than reported
    EXPECT_NEAR(exceedanceOf(pipe(0.70), o, 1, std::nullopt).poe80,
                exceedanceOf(pipe(0.80), tolerance(), 1, std::nullopt).poe80, 1e-14);
}

// POE_MAOP is taken at the crossing of the engine's own P_safe (the least
// double depth at which it is below MAOP), found by bisection on P_safe to
// the last bit. The engine's allowable depth is not that depth: for this
// long defect P_safe equals MAOP at it (half a psi above the rounding), so
// a true depth there still holds MAOP, and POE_MAOP at it is below 0.5.
TEST_F(Exceedances, MaopLimitIsTheExactCrossing) {
    const Inputs in{1000, 24, 0.375, 52000, 0.72, 0.1, 20};
    const Crossing c = crossingOf(in, in.L);
    ASSERT_EQ(c.kind, Crossing::Kind::depth);
    EXPECT_TRUE(belowAt(in, c.depth));
    EXPECT_FALSE(belowAt(in, std::nextafter(c.depth, 0.0)));

    Inputs atCrossing = in;
    atCrossing.d = c.depth;
    EXPECT_EQ(exceedanceOf(atCrossing, tolerance(), 1, std::nullopt).poeMAOP, 0.5);

    const Outcome o = assess(in);
    ASSERT_TRUE(o.reached(Stage::allowableDepth));
    EXPECT_LT(o.dAllow, c.depth);
    EXPECT_FALSE(belowAt(in, o.dAllow));
    Inputs atAllowable = in;
    atAllowable.d = o.dAllow;
    EXPECT_LT(exceedanceOf(atAllowable, tolerance(), 1, std::nullopt).poeMAOP, 0.5);
}

// On random pipes: 0.5 at the crossing, and never falling as the depth,
// the tolerance or the horizon grows.
TEST_F(Exceedances, MonotoneInDepthToleranceAndHorizon) {
    std::mt19937_64 random(26);
    std::uniform_real_distribution<double> u(0, 1);
    int crossings = 0;
    for (int i = 0; i < 200; ++i) {
        const double t = 0.2 + 0.6 * u(random);
        Inputs in{400 + 800 * u(random), 8 + 40 * u(random), t, 35000 + 35000 * u(random), 0.72, 0, 1 + 30 * u(random)};
        const Crossing c = crossingOf(in, in.L);
        if (c.kind != Crossing::Kind::depth) continue;
        ++crossings;
        in.d = c.depth;
        EXPECT_EQ(exceedanceOf(in, tolerance(), 1, std::nullopt).poeMAOP, 0.5);
        double previous = 0;
        for (double share : {0.1, 0.3, 0.5, 0.7, 0.9}) {
            in.d = share * t;
            const double p = exceedanceOf(in, tolerance(), 1, std::nullopt).poeMAOP;
            EXPECT_GE(p, previous) << i;
            previous = p;
        }
        in.d = 0.5 * c.depth;  // shallower than the crossing: a wider spread raises the chance
        previous = 0;
        for (double sigma : {2.0, 5.0, 7.8, 12.0}) {
            const double p = exceedanceOf(in, tolerance(sigma), 1, std::nullopt).poeMAOP;
            EXPECT_GE(p, previous) << i;
            previous = p;
        }
        previous = 0;
        for (double years : {0.0, 2.0, 5.0, 10.0}) {
            const Exceedance e = exceedanceOf(in, tolerance(), 1, RecordGrowth{0.01 * t, 0.005 * t, 0, years});
            EXPECT_GE(e.poeMAOPT, previous) << i;
            previous = e.poeMAOPT;
        }
    }
    EXPECT_GT(crossings, 100);
}

// Over a normal length: with a spread as small as nothing the result is the
// one at the reported length; with a real one it agrees with sampling depth
// and length through the engine.
TEST_F(Exceedances, LengthRule) {
    const Inputs in{1000, 24, 0.375, 52000, 0.72, 0.15, 8};
    ExceedanceOptions o = tolerance();
    const double without = exceedanceOf(in, o, 1, std::nullopt).poeMAOP;
    o.lengthSigma = 1e-9;
    EXPECT_NEAR(exceedanceOf(in, o, 1, std::nullopt).poeMAOP, without, 1e-12);
    o.lengthSigma = 2;  // a longer defect is weaker: the spread raises the chance here
    const double spread = exceedanceOf(in, o, 1, std::nullopt).poeMAOP;
    EXPECT_NE(spread, without);
    // Against Monte Carlo over depth and length.
    ExceedanceOptions mc = o;
    mc.method = PoeMethod::montecarlo;
    mc.samples = 200000;
    const Exceedance sampled = exceedanceOf(in, mc, 7, std::nullopt);
    EXPECT_NEAR(sampled.poeMAOP, spread, 3 * sampled.errorMAOP);
}

// 10^6 samples on random records: within three standard errors of the
// closed form; the same key and seed give the same figures.
TEST_F(Exceedances, MonteCarloAgreesWithTheClosedForm) {
    std::mt19937_64 random(2026);
    std::uniform_real_distribution<double> u(0, 1);
    int compared = 0;
    while (compared < 4) {
        const double t = 0.25 + 0.5 * u(random);
        Inputs in{600 + 600 * u(random), 12 + 30 * u(random), t, 42000 + 28000 * u(random), 0.72, 0, 2 + 20 * u(random)};
        const Crossing c = crossingOf(in, in.L);
        if (c.kind != Crossing::Kind::depth) continue;
        in.d = std::max(0.05 * t, c.depth - (0.5 + 2 * u(random)) * 0.078 * t);  // a chance of 0.5 % to 30 %
        ExceedanceOptions o = tolerance();
        const Exceedance closed = exceedanceOf(in, o, 1, std::nullopt);
        o.method = PoeMethod::montecarlo;
        o.samples = 1000000;
        o.seed = 5;
        const Exceedance sampled = exceedanceOf(in, o, static_cast<std::uint64_t>(compared), std::nullopt);
        ASSERT_GT(sampled.errorMAOP, 0);
        EXPECT_NEAR(sampled.poeMAOP, closed.poeMAOP, 3 * sampled.errorMAOP) << compared;
        EXPECT_EQ(sampled.poe80, closed.poe80);  // the 80 % limit is always the closed form
        ++compared;
    }
    const Inputs in{1000, 24, 0.375, 52000, 0.72, 0.15, 20};
    ExceedanceOptions o = tolerance();
    o.method = PoeMethod::montecarlo;
    o.samples = 1000;
    const double first = exceedanceOf(in, o, 42, std::nullopt).poeMAOP;
    EXPECT_GT(first, 0.01);
    EXPECT_EQ(exceedanceOf(in, o, 42, std::nullopt).poeMAOP, first);
    o.seed = 2;
    EXPECT_NE(exceedanceOf(in, o, 42, std::nullopt).poeMAOP, first);
}

TEST_F(Exceedances, RecordsWithoutACrossing) {
    ExceedanceOptions o = tolerance();
    // A short defect at a low MAOP holds it with the whole wall gone: the chance of a depth through the wall.
    Inputs holds{500, 24, 0.5, 52000, 0.72, 0.25, 2};
    const Exceedance h = exceedanceOf(holds, o, 1, std::nullopt);
    EXPECT_EQ(crossingOf(holds, holds.L).kind, Crossing::Kind::throughWall);
    EXPECT_DOUBLE_EQ(h.poeMAOP, upperTail((0.5 - 0.25) / (kSigma10At80 / 100 * 0.5)));
    EXPECT_NE(h.note.find("through the wall"), std::string::npos);
    // MAOP above the design pressure: below MAOP with no metal loss at all.
    Inputs above{2000, 24, 0.5, 52000, 0.72, 0.1, 4};
    const Exceedance a = exceedanceOf(above, o, 1, std::nullopt);
    EXPECT_EQ(a.poeMAOP, 1);
    EXPECT_NE(a.note.find("no metal loss"), std::string::npos);
    // The engine fails (a diameter of 0): no POE_MAOP, and the engine's message.
    Inputs failing{1000, 0, 0.5, 52000, 0.72, 0.1, 4};
    const Exceedance f = exceedanceOf(failing, o, 1, std::nullopt);
    EXPECT_TRUE(std::isnan(f.poeMAOP));
    EXPECT_NE(f.note.find("the engine fails"), std::string::npos) << f.note;
}

TEST_F(Exceedances, PrintedForm) {
    const std::pair<double, const char*> cases[] = {
        {6.036e-05, "6.04e-05"}, {5.187e-03, "0.0052"}, {0.1, "0.1000"}, {0.5, "0.5000"}, {0.000999, "9.99e-04"},
        {0.001, "0.0010"}, {0, "0"}, {1, "1"}, {0.99996, "0.99996"}, {1e-300, "1.00e-300"},
        {std::nextafter(1.0, 0.0), "0.9999999999999999"}, {std::numeric_limits<double>::quiet_NaN(), ""}};
    for (const auto& [p, text] : cases) EXPECT_EQ(probabilityText(p), text) << p;
}

}  // namespace
}  // namespace pipeval::batch
