/*
 * Checks the remaining life of a growing anomaly against the engine, and the date arithmetic. Each
 * life is worked out by remainingLife and then tested from outside: belowAfter grows the same
 * inputs to a chosen hundredth of a year and asks safePressureOf whether the pressure has fallen
 * below MAOP. The fixture sets up the arithmetic before each life test, which the exact
 * comparisons of doubles rely on. The date tests need no such setup and stand outside the fixture.
 */
#include "compare/life.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "engine/arithmetic_setup.h"
#include "engine/constants.h"
#include "engine/depth_at_maop.h"

namespace pipeval::compare {
namespace {

class Life_ : public ::testing::Test {
protected:
    void SetUp() override { setUpArithmetic(); }
};

// Psafe < MAOP after k hundredths of a year, the depth and length formed as the life says.
bool belowAfter(const Inputs& in, double rate, double lengthRate, long k) {
    // Dividing a whole k by 100 gives the same double that the life is compared with later.
    const double years = static_cast<double>(k) / 100;
    Inputs x = in;
    // Depth stops at the wall: 0.3 in growing 0.01 in/y for 10 years in a 0.375 in wall gives
    // 0.375, not 0.4. The inner max keeps a depth already beyond the wall from being reduced.
    x.d = std::min(in.d + rate * years, std::max(in.t, in.d));
    x.L = in.L + lengthRate * years;
    const SafePressure s = safePressureOf(x);
    EXPECT_TRUE(s.ok);
    // Strictly below: a safe pressure equal to MAOP still holds.
    return s.Psafe < in.MAOP;
}

TEST_F(Life_, T80IsExact) {
    // Dividing by 2^-6 only shifts the exponent, so no rounding hides an error. The result is not
    // a plain 17.6 because K_DEEP is 0.8 as single precision holds it.
    const Inputs in{1000, 24, 0.5, 52000, 0.72, 0.125, 2};
    // (K_DEEP * 0.5 - 0.125) / 2^-6, every step exact.
    const Life life = remainingLife(in, 0x1p-6, 0, {});
    ASSERT_EQ(life.t80.kind, Years::Kind::years);
    EXPECT_EQ(life.t80.value, 17.6000003814697265625);
    EXPECT_EQ(life.t80.value, (K_DEEP * 0.5 - 0.125) / 0x1p-6);
}

// On random anomalies and rates, T_MAOP is where the engine's Psafe goes
// below MAOP: not yet one hundredth of a year before. With and without length growth.
TEST_F(Life_, TMAOPIsWhereTheEnginesPsafeFallsBelowMAOP) {
    std::mt19937_64 random(26);
    std::uniform_real_distribution<double> unit(0, 1);
    int checked = 0, none = 0, now = 0;
    for (int i = 0; i < 600; ++i) {
        const double D = 8 + 40 * unit(random), t = 0.2 + 0.5 * unit(random), SMYS = 35000 + 40000 * unit(random);
        const double F = 0.5 + 0.3 * unit(random);
        // The design pressure 2 * SMYS * t * F / D to the nearest whole number. MAOP is then 60 to
        // 100 % of it, with 0.4 added in every fourth case so that fractional values are met too.
        const double P = std::floor(2 * SMYS * t * F / D + 0.5);
        const double MAOP = std::floor(P * (0.6 + 0.4 * unit(random))) + (i % 4 == 0 ? 0.4 : 0);
        const Inputs in{MAOP, D, t, SMYS, F, t * 0.6 * unit(random), 0.5 + 30 * unit(random) * unit(random)};
        const double rate = 0.001 + 0.02 * unit(random);
        const double lengthRate = i % 2 == 0 ? 0 : 0.5 * unit(random);
        const Life life = remainingLife(in, rate, lengthRate, {});
        ASSERT_NE(life.tMAOP.kind, Years::Kind::failed);
        if (life.tMAOP.kind == Years::Kind::none) {
            ++none;
            // 10000 hundredths are the 100 years of the default horizon: no crossing reported
            // means the pressure still holds at its end.
            EXPECT_FALSE(belowAfter(in, rate, lengthRate, 10000)) << i;
            continue;
        }
        // The life must be a whole number of hundredths, so rounding to k and dividing back has to
        // give the identical double.
        const long k = std::lround(life.tMAOP.value * 100);
        ASSERT_EQ(life.tMAOP.value, static_cast<double>(k) / 100) << i;
        EXPECT_TRUE(belowAfter(in, rate, lengthRate, k)) << i;
        // Already below at the start, so there is no earlier hundredth to check.
        if (k == 0) {
            ++now;
            continue;
        }
        EXPECT_FALSE(belowAfter(in, rate, lengthRate, k - 1)) << i;
        ++checked;
        // The remaining life is the earlier of the two times; T80 counts only if it is a number of
        // years.
        const Years& smaller = life.t80.kind == Years::Kind::years && life.t80.value < life.tMAOP.value ? life.t80 : life.tMAOP;
        EXPECT_EQ(life.remaining.value, smaller.value);
    }
    // Keeps the loop from passing on too few real crossings.
    EXPECT_GT(checked, 300);
    EXPECT_GT(now, 10);
}

TEST_F(Life_, NowNeverAndFailures) {
    const Inputs pipe{1000, 24, 0.375, 52000, 0.72, 0.3, 6};  // Psafe 812: below already
    const Life below = remainingLife(pipe, 0.01, 0, {});
    EXPECT_EQ(below.tMAOP.value, 0);
    EXPECT_EQ(below.remaining.kind, Years::Kind::years);
    EXPECT_EQ(below.remaining.value, 0);

    Inputs shallow = pipe;
    shallow.d = 0.05;
    EXPECT_EQ(remainingLife(shallow, 0, 0, {}).remaining.kind, Years::Kind::none);      // no growth
    EXPECT_EQ(remainingLife(shallow, 0.0001, 0, {}).remaining.kind, Years::Kind::none); // beyond 100 years
    // From 0.05 in to 80 % of the wall, 0.3 in, takes 0.25 / 0.0001 = 2500 years: outside 100 but
    // inside 3000.
    EXPECT_EQ(remainingLife(shallow, 0.0001, 0, {3000}).remaining.kind, Years::Kind::years);
    // A horizon of more hundredths of a year than an integer holds changes no life within it.
    for (const double lengthRate : {0.0, 0.01}) {
        const Life near = remainingLife(shallow, 0.01, lengthRate, {}), far = remainingLife(shallow, 0.01, lengthRate, {1e23});
        ASSERT_EQ(near.tMAOP.kind, Years::Kind::years);
        EXPECT_EQ(far.tMAOP.kind, Years::Kind::years);
        EXPECT_EQ(far.tMAOP.value, near.tMAOP.value);
        EXPECT_EQ(far.remaining.value, near.remaining.value);
    }

    // A short defect at a low MAOP holds it with the whole wall gone: T80 governs.
    const Inputs low{300, 24, 0.375, 52000, 0.72, 0.05, 0.5};
    const Life holds = remainingLife(low, 0.01, 0, {});
    EXPECT_TRUE(holds.holdsThroughWall);
    EXPECT_EQ(holds.tMAOP.kind, Years::Kind::none);
    // T80 here is about (0.3 - 0.05) / 0.01 = 25 years.
    EXPECT_EQ(holds.remaining.value, holds.t80.value);

    const Inputs noDiameter{1000, 0, 0.375, 52000, 0.72, 0.05, 6};
    const Life failed = remainingLife(noDiameter, 0.01, 0, {});
    EXPECT_EQ(failed.tMAOP.kind, Years::Kind::failed);
    EXPECT_EQ(failed.tMAOP.failure.errorNumber, kDivisionByZero);
    EXPECT_EQ(failed.remaining.kind, Years::Kind::failed);
    // T80 needs only depth, wall and rate, so it survives a failure that makes the remaining life
    // fail.
    EXPECT_EQ(failed.t80.kind, Years::Kind::years);

    Inputs deep = pipe;
    deep.d = 0.31;  // above 80 % of the wall
    EXPECT_EQ(remainingLife(deep, 0.01, 0, {}).t80.value, 0);
}

TEST(Dates, ParseWriteAndCount) {
    EXPECT_EQ(parseDate("1970-01-01"), 0);
    EXPECT_EQ(parseDate("2024-02-29"), 19782);
    EXPECT_FALSE(parseDate("2023-02-29"));
    EXPECT_FALSE(parseDate("2023-2-28"));
    EXPECT_FALSE(parseDate("2023-13-01"));
    EXPECT_FALSE(parseDate("20230101"));
    EXPECT_EQ(dateText(19782), "2024-02-29");
    // Five years of 365 days and the leap days of 2020 and 2024: 1827.
    EXPECT_DOUBLE_EQ(yearsBetween(*parseDate("2019-06-01"), *parseDate("2024-06-01")), 1827 / 365.25);
    EXPECT_EQ(dateText(*daysAfter(*parseDate("2024-06-01"), 2.5)), "2026-12-01");  // 913.125 days: 913
    // 7975.417 years are 2913021 whole days, which end on the last writable date; 7975.42 years
    // are 2913022, one day too many.
    EXPECT_EQ(dateText(*daysAfter(*parseDate("2024-06-01"), 7975.417)), "9999-12-31");
    EXPECT_FALSE(daysAfter(*parseDate("2024-06-01"), 7975.42));  // past what YYYY-MM-DD writes
    EXPECT_FALSE(daysAfter(*parseDate("2024-06-01"), 1e30));
}

}  // namespace
}  // namespace pipeval::compare
