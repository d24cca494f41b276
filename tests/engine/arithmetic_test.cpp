#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

#include "engine/constants.h"
#include "engine/steps.h"
#include "engine/working.h"
#include "engine_fixture.h"
#include "support/working_values.h"

namespace pipeval {
namespace {

long double valueOf(Working w) {
    EXPECT_FALSE(w.failed()) << "fault " << w.fault();
    return asLongDouble(w.value());
}

TEST(WorkingFormat, OperationsRoundToA64BitSignificand) {
    // 1 + 2^-63 is a working value, 1 + 2^-64 is a tie that goes to the even 1.
    EXPECT_EQ(valueOf(Working(1.0) + exactWorking(0x1p-63L)), 1 + 0x1p-63L);
    EXPECT_EQ(valueOf(Working(1.0) + exactWorking(0x1p-64L)), 1.0L);
    EXPECT_EQ(valueOf(Working(1.0) + exactWorking(0x1.8p-64L)), 1 + 0x1p-63L);
    // A double loads exactly and is not rounded until assigned: 0.1 times 3 keeps its bits.
    EXPECT_EQ(valueOf(Working(0.1) * 3), static_cast<long double>(0.1) * 3);
    EXPECT_NE(valueOf(Working(0.1) * 3), static_cast<long double>(0.1 * 3));
}

TEST(WorkingFormat, DepthLimitsAreTheWorkingProducts) {
    struct Case {
        double constant, t;
        long double product;
    } cases[] = {
        {K_DEEP, 0.25, 0.20000000298023223876953125L},
        {K_SHALLOW, 0.25, 0.02500000037252902984619140625L},
        {K_DEEP, 0.375, 0.300000004470348358154296875L},
        {K_SHALLOW, 0.375, 0.037500000558793544769287109375L},
    };
    for (const Case& c : cases) EXPECT_EQ(valueOf(c.constant * Working(c.t)), c.product);
    EXPECT_FALSE((Working(0.2) > K_DEEP * Working(0.25)).isTrue);
    EXPECT_TRUE((Working(0.025) <= K_SHALLOW * Working(0.25)).isTrue);
    EXPECT_FALSE((Working(0.3) > K_DEEP * Working(0.375)).isTrue);
    EXPECT_TRUE((Working(0.3000001) > K_DEEP * Working(0.375)).isTrue);
}

TEST(WorkingFormat, FloorGoesTowardMinusInfinity) {
    struct Case {
        double x, floor;
    } cases[] = {{2.7, 2}, {-2.5, -3}, {-0.0001, -1}, {3, 3}, {-3, -3}, {0.5, 0}};
    for (const Case& c : cases) EXPECT_EQ(valueOf(floor(Working(c.x))), c.floor) << c.x;
    // Whole-number rounding: halves go up.
    EXPECT_EQ(valueOf(floor(Working(2.5) + 0.5)), 3);
    EXPECT_EQ(valueOf(floor(Working(-2.5) + 0.5)), -2);
}

TEST(WorkingFormat, ThousandthsAreWholeTimesKMilli) {
    EXPECT_EQ(truncatedThousandths(0.8939, Step::shownA), 893 * K_MILLI);
    EXPECT_EQ(893 * K_MILLI, 0.893000042415224015712738037109375);
    EXPECT_EQ(truncatedThousandths(-0.0012, Step::shownA), -2 * K_MILLI);
    // Truncating again keeps a positive value and takes one more thousandth off a negative one.
    EXPECT_EQ(truncatedThousandths(5 * K_MILLI, Step::shownA), 5 * K_MILLI);
    EXPECT_EQ(truncatedThousandths(-5 * K_MILLI, Step::shownA), -6 * K_MILLI);
    EXPECT_EQ(roundedThousandths(3.9996, Step::shownA), 4000 * K_MILLI);
    EXPECT_EQ(roundedThousandths(0.0004, Step::shownA), 0);
    EXPECT_EQ(4000 * K_MILLI, 4.0000001899898052215576171875);
    EXPECT_GT(4000 * K_MILLI, K_A_LIMIT);
}

TEST(WorkingFormat, DivisionFailures) {
    EXPECT_EQ((Working(1.0) / 0.0).fault(), kDivisionByZero);
    EXPECT_EQ((Working(-1.0) / -0.0).fault(), kDivisionByZero);
    EXPECT_EQ((Working(0.0) / 0.0).fault(), kOverflow);  // undefined counts first
    EXPECT_EQ((Working(-0.0) / 0.0).fault(), kOverflow);
    // A subnormal divisor is no zero: the quotient is too large instead.
    EXPECT_EQ((Working(1e300) / exactWorking(kWorkingTrueMin)).fault(), kOverflow);
}

TEST(WorkingFormat, RangeFailuresAndSilentUnderflow) {
    Working huge = exactWorking(kWorkingMax);
    EXPECT_EQ((huge * 2).fault(), kOverflow);
    EXPECT_EQ((huge + huge).fault(), kOverflow);
    EXPECT_EQ((Working(0.0) - huge - huge).fault(), kOverflow);
    // Underflow rounds gradually down to subnormals and zero, without a failure.
    EXPECT_EQ(valueOf(exactWorking(kWorkingMin) / 4), kWorkingMin / 4);
    EXPECT_EQ(valueOf(exactWorking(kWorkingTrueMin) / 4), 0);
    // A double product far beyond the double range is still a working value.
    EXPECT_EQ(valueOf(Working(DBL_MAX) * DBL_MAX), 0xf.ffffffffffffp+2044L);  // (2^53-1)^2 rounded
}

TEST(WorkingFormat, FirstFailureOfAFormulaIsPassedOn) {
    Working divided = Working(1.0) / 0.0;
    Working undefined = Working(0.0) / 0.0;
    EXPECT_EQ((divided + undefined).fault(), kDivisionByZero);
    EXPECT_EQ((undefined * divided).fault(), kOverflow);
    EXPECT_EQ(floor(power(divided, 2) - 1).fault(), kDivisionByZero);
    EXPECT_EQ((Working(1.0) < undefined).fault, kOverflow);
}

// ---- the power ----

TEST(Power, SpecialValues) {
    struct Case {
        long double x, y, result;
    } cases[] = {
        {0, 0.5, 0},     {-0.0L, 0.5, 0}, {0, 2, 0},      {-3, 2, 9},   {1, 0.5, 1},
        {4, 0.5, 2},     {2, 2, 4},       {0, 0, 1},      {-5, 0, 1},   {7, -0.0L, 1},
        {-2, 3, -8},     {-2, -2, 0.25},  {0.25, 0.5, 0.5}, {2, -1, 0.5},
        {kWorkingTrueMin, 0.5, 0},  // too small to be normal: taken as zero
        {2, -40000, 0},           // z at or below -32767.5
    };
    for (const Case& c : cases) {
        Working r = power(exactWorking(c.x), exactWorking(c.y));
        ASSERT_FALSE(r.failed()) << c.x << "^" << c.y;
        EXPECT_EQ(asLongDouble(r.value()), c.result) << c.x << "^" << c.y;
    }
    EXPECT_FALSE(std::signbit(valueOf(power(-0.0, 0.5))));
    EXPECT_FALSE(std::signbit(valueOf(power(-3.0, 2))));
    // Far down the range the result is subnormal, without a failure.
    EXPECT_EQ(valueOf(power(2.0, -16400)), 0x1p-16400L);
}

TEST(Power, Failures) {
    struct Case {
        long double x, y;
        int fault;
    } cases[] = {
        {-4, 0.5, kIllegalFunctionCall},
        {-4, 2.5, kIllegalFunctionCall},
        {-4, 0x1p64L, kIllegalFunctionCall},  // whole, but too large to tell odd from even
        {0, -1, kIllegalFunctionCall},
        {-0.0L, -0.5, kIllegalFunctionCall},
        {kWorkingTrueMin, -2, kIllegalFunctionCall},
        {2, 40000, kOverflow},  // z at or above 32767.5
        {2, 20000, kOverflow},  // z in range, result beyond the working range
        {-2, 20001, kOverflow},
        {10, 1e300, kOverflow},
        {4, kWorkingMax, kOverflow},  // z itself beyond the working range
    };
    for (const Case& c : cases)
        EXPECT_EQ(power(exactWorking(c.x), exactWorking(c.y)).fault(), c.fault) << c.x << "^" << c.y;
    EXPECT_EQ(valueOf(power(0.5, 1e300)), 0);
}

TEST(Power, ExponentLimitIsAtHalfPastTheLargestWhole) {
    // z = y*log2(2) = y exactly. Just below 32767.5 the power is formed (and then
    // overflows or underflows the working range), at 32767.5 it stops.
    EXPECT_EQ(valueOf(power(2.0, exactWorking(-32767.25L))), 0);
    EXPECT_EQ(power(2.0, exactWorking(32767.25L)).fault(), kOverflow);
    EXPECT_EQ(power(2.0, exactWorking(32767.5L)).fault(), kOverflow);
    EXPECT_EQ(valueOf(power(2.0, exactWorking(-32767.5L))), 0);
    EXPECT_EQ(valueOf(power(2.0, -16445)), 0x1p-16445L);  // the smallest subnormal
}

TEST(Power, WholePartOfATieIsEven) {
    // z = k + 1/2 splits into the even one of k and k + 1 and f = +-1/2: the
    // result is 2^k * 2^(1/2) for an even k and 2^(k+1) / 2^(1/2) for an odd k.
    long double rootTwo = valueOf(power(2.0, 0.5));
    const long double inverseOfRootTwo = valueOf(Working(1.0) / exactWorking(rootTwo));
    ASSERT_NE(2 * inverseOfRootTwo, rootTwo);  // the two ways differ in the last bit
    for (int k : {0, 1, 2, 3, -1, -2, 10, 11}) {
        long double r = valueOf(power(2.0, exactWorking(k + 0.5L)));
        long double expected = k % 2 == 0 ? std::ldexp(rootTwo, k) : std::ldexp(inverseOfRootTwo, k + 1);
        EXPECT_EQ(r, expected) << k;
    }
}

// ---- the steps ----

class StepTest : public EngineTest {};

TEST_F(StepTest, AssignmentRoundsToTheNearestDouble) {
    double cell = 0;
    const Step step = Step::factorA;
    assign(Field{cell}, Working(1.0) + exactWorking(0x1p-53L), step);  // a tie: to even
    EXPECT_EQ(cell, 1.0);
    assign(Field{cell}, Working(1.0) + exactWorking(0x1.8p-53L), step);
    EXPECT_EQ(cell, 1.0 + 0x1p-52);
    assign(Field{cell}, exactWorking(0x1p-1080L), step);  // below the subnormals: zero, silently
    EXPECT_EQ(cell, 0.0);
    assign(Field{cell}, exactWorking(0x1.fffffffffffff7fep1023L), step);  // rounds down to the largest
    EXPECT_EQ(cell, DBL_MAX);
}

TEST_F(StepTest, ValueBeyondTheDoubleRangeFailsAndIsNotStored) {
    double cell = 7;
    EXPECT_EQ(messageOf([&] { assign(Field{cell}, exactWorking(0x1.fffffffffffff8p1023L), Step::factorA); }),
              "Overflow");
    EXPECT_EQ(cell, 7);
}

TEST_F(StepTest, PrintValueBeyondTheDoubleRangeFails) {
    // times K_MILLI/0.001 goes past it
    EXPECT_EQ(messageOf([] { truncatedThousandths(DBL_MAX, Step::shownA); }), "Overflow");
}

TEST_F(StepTest, FailedFormulaIsReportedByItsStep) {
    double cell = 7;
    EXPECT_EQ(messageOf([&] { assign(Field{cell}, Working(0.0) / 0.0, Step::factorA); }), "Overflow");
    EXPECT_EQ(cell, 7);
    EXPECT_EQ(messageOf([] { compute(Working(2.0) / 0.0, Step::shortN); }), "Division by zero");
    EXPECT_EQ(messageOf([] { holds(power(-1.0, 0.5) > 0, Step::shortS); }), "Illegal function call");
}

// A failure names the step that raised it.
TEST_F(StepTest, FailureNamesItsStep) {
    double cell = 0;
    std::optional<StepFailed> failed = failureOf([&] { assign(Field{cell}, Working(1.0) / 0.0, Step::lengthQ); });
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->step, Step::lengthQ);
    EXPECT_EQ(failed->errorNumber, kDivisionByZero);
}

}  // namespace
}  // namespace pipeval
