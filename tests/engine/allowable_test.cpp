/*
 * Checks how the evaluation derives the allowable depth and length of a corrosion defect, and how
 * it fails when a quotient or root cannot be formed. Inputs and results share the working values
 * in r: a test fills them, runs the calculations and compares what they leave there. The pressures
 * come first because both later calculations read P, and the depth also reads A. Some tests set P
 * and A directly to reach operands that are exactly zero. EXPECT_EQ on doubles is exact, so many
 * expected values are written as a whole count times K_MILLI, not as a decimal literal.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>
#include <string>

#include "engine/constants.h"
#include "support/working_values.h"
#include "engine/steps.h"
#include "engine_fixture.h"

namespace pipeval {
namespace {

class AllowableTest : public EngineTest {
protected:
    // The evaluation stage up to the allowable length: pressures, depth, length.
    bool evaluate() {
        evaluatePressures(r);
        calculateAllowableDepth(r);
        // True when the infinite-length pressure reaches MAOP, so that no finite length limit
        // applies.
        return calculateAllowableLength(r);
    }
};

struct LengthCase {
    const char* name;
    double MAOP, D, t, SMYS, d, L;
    double P;
    bool infinite;
    double aAllow;  // after the calculation
    double length;  // the allowable length, when finite
};

TEST_F(AllowableTest, AllowableLengths) {
    // In the first row q comes to about -3.05. Its square still gives a factor of 2.886, below the
    // limit of 4, so the 4 is due to the check pressure alone: 1124 is above MAOP. The rows for
    // 725.4 and 725.6 sit either side of the same comparison, since the check pressure is a whole
    // number.
    const LengthCase table[] = {
        {"q negative, check pressure 1124 above MAOP", 1000, 24, 0.375, 52000, 0.1, 6, 1170, false, 4,
         13440 * K_MILLI},
        {"q 1.335, check pressure equals MAOP", 1000, 24, 0.375, 52000, 0.3, 6, 1170, false,
         885 * K_MILLI, 2973 * K_MILLI},
        {"factor 4.638 above the limit", 1000, 24, 0.375, 52000, 0.15, 6, 1170, false, 4,
         13440 * K_MILLI},
        {"infinite-length pressure capped at P", 1000, 24, 0.375, 52000, 0.03, 6, 1170, true, 5, 0},
        {"MAOP 725.4: factor 3.583 stays", 725.4, 24, 0.25, 52000, 0.075, 6, 780, false,
         3583 * K_MILLI, 0},
        {"MAOP 725.6: factor 3.564 gives 726, capped", 725.6, 24, 0.25, 52000, 0.075, 6, 780, false, 4,
         10973 * K_MILLI},
        {"MAOP above P: factor 3.914 stays", 1010, 36, 0.5, 50000, 0.05, 6, 1000, false,
         3914 * K_MILLI, 18598 * K_MILLI},
        {"MAOP above P: factor above 4 is capped", 1010, 36, 0.5, 50000, 0.0525, 6, 1000, false, 4,
         19007 * K_MILLI},
    };
    for (const LengthCase& c : table) {
        SCOPED_TRACE(c.name);
        // GoogleTest runs SetUp once per test, so each row calls it again to start over from the
        // fixture's state.
        SetUp();
        pipe(c.MAOP, c.D, c.t, c.SMYS, 0.72);
        defect(c.d, c.L);
        EXPECT_EQ(evaluate(), c.infinite);
        EXPECT_EQ(r.P, c.P);
        EXPECT_EQ(r.aAllow, c.aAllow);
        // Zero marks a row without a length to compare: the infinite one, and the finite one at
        // MAOP 725.4.
        if (c.length != 0) {
            // The length is cut to thousandths, not rounded. In the second row a factor of 4 would
            // give 13.44, or 3.36 per unit, so 0.885 gives 2.9736 and 2.973 is expected.
            EXPECT_EQ(allowableLength(r), c.length);
        }
        EXPECT_LE(r.Psafe, r.P);
    }
}

TEST_F(AllowableTest, IntermediatePressuresOfTheLengthCalculation) {
    struct Case {
        double d, Psafe;
    } cases[] = {{0.1, 1124}, {0.3, 1000}, {0.15, 1000}, {0.03, 1170}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.d);
        SetUp();
        examplePipe();
        defect(c.d, 6);
        evaluate();
        // Psafe belongs to the factor before it is limited to 4. Depth 0.15 has factor 4.638 and
        // gives 1000, where a factor of 4 would give about 1009.
        EXPECT_EQ(r.Psafe, c.Psafe);
    }
    // With MAOP 725.4 the check pressure is 725, not above MAOP.
    SetUp();
    pipe(725.4, 24, 0.25, 52000, 0.72);
    defect(0.075, 6);
    evaluate();
    EXPECT_EQ(r.Psafe, 725);
    // With MAOP above P the check pressure is capped at P.
    SetUp();
    pipe(1010, 36, 0.5, 50000, 0.72);
    defect(0.05, 6);
    evaluate();
    // Without the cap this pressure would be about 1044, above MAOP 1010, and the factor 3.914
    // would be replaced by 4.
    EXPECT_EQ(r.Psafe, 1000);
}

TEST_F(AllowableTest, MAOPEqualToTheInfiniteLengthPressureIsInfinite) {
    struct Case {
        double d, infiniteLengthPressure;
    } cases[] = {{0.1, 944}, {0.3, 257}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.d);
        SetUp();
        examplePipe();
        defect(c.d, 6);
        evaluatePressures(r);
        // MAOP is replaced after the pressures are evaluated, to hit the comparison at equality.
        // For depth 0.1 the pressure is K_FLOW*P*(1 - 0.1/0.375), about 943.8, which rounds to
        // 944.
        r.MAOP = c.infiniteLengthPressure;
        EXPECT_TRUE(calculateAllowableLength(r));
        EXPECT_EQ(r.Psafe, c.infiniteLengthPressure);
        EXPECT_EQ(r.aAllow, K_A_INFINITE);
    }
}

// The first two rows differ only in the actual depth d and expect the same result: the allowable
// depth follows from the length and the pressures, not from d.
TEST_F(AllowableTest, AllowableDepths) {
    struct Case {
        const char* name;
        double d, L, dAllow;
    } cases[] = {
        {"short defect, truncated", 0.1, 6, 202 * K_MILLI},
        {"short defect, deeper corrosion", 0.3, 6, 202 * K_MILLI},
        {"long defect, not truncated", 0.1, 20, 0.08362471494009785},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        examplePipe();
        defect(c.d, c.L);
        evaluatePressures(r);
        calculateAllowableDepth(r);
        EXPECT_EQ(r.dAllow, c.dAllow);
    }
    // Ties the literal to the long-defect formula: 1 - 1000/1287 is about 0.223, times 0.375 gives
    // 0.0836. The steps stay in Working and become a double only at the end, as rounding earlier
    // could change the last digits.
    EXPECT_EQ(0.08362471494009785,
              ((1 - Working(1000) / (Working(1170) * K_FLOW)) * 0.375).toDouble());
}

TEST_F(AllowableTest, DepthAboveTheDeepLimitIsTheLimitItself) {
    struct Case {
        double A, MAOP, t;
    } cases[] = {
        {1786 * K_MILLI, 200, 0.375},  // short: far below K_FLOW*P the quotient exceeds 0.8
        {5953 * K_MILLI, 10, 0.375},   // long
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.A);
        SetUp();
        r.A = c.A;
        r.MAOP = c.MAOP;
        r.P = 1170;
        r.t = c.t;
        calculateAllowableDepth(r);
        // This is 0.8 in single precision times the wall 0.375, which is why it lies just above
        // 0.3. In the long case the uncapped depth would be about 0.372.
        EXPECT_EQ(r.dAllow, 0.300000004470348358154296875);
    }
}

TEST_F(AllowableTest, NegativeAllowableDepthIsKept) {
    // MAOP between K_FLOW*P and K_FLOW*P*S: the numerator is positive, the denominator negative.
    r.A = 1786 * K_MILLI;
    r.P = 1170;
    r.t = 0.375;
    // K_FLOW*P is about 1287 and S is sqrt(1.786^2 + 1), about 2.047, so the range runs from 1287
    // to about 2634.
    r.MAOP = 1500;
    calculateAllowableDepth(r);
    EXPECT_LT(r.dAllow, 0);
    EXPECT_EQ(r.dAllow, std::round(r.dAllow / K_MILLI) * K_MILLI);  // a truncated value n*K_MILLI
}

// The factor is the root of q*q - 1, so it fails for q between -1 and 1, while a q below -1 works.
// The first row has q = 0. It gets that far only because the infinite-length pressure, about 1287,
// is capped at P = 1170, below MAOP.
TEST_F(AllowableTest, LengthFailsWhenQIsBelowOne) {
    struct Case {
        const char* name;
        double MAOP, D, t, SMYS, d, L;
    } cases[] = {
        {"d = 0 with MAOP above P", 1200, 24, 0.375, 52000, 0, 6},
        {"MAOP above K_FLOW*P", 1200, 20, 0.25, 35000, 0.1, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        pipe(c.MAOP, c.D, c.t, c.SMYS, 0.72);
        defect(c.d, c.L);
        evaluatePressures(r);
        calculateAllowableDepth(r);
        std::optional<StepFailed> failed = failureOf([&] { calculateAllowableLength(r); });
        ASSERT_TRUE(failed);
        EXPECT_EQ(failed->errorNumber, kIllegalFunctionCall);
        EXPECT_EQ(failed->step, Step::lengthFactor);
    }
    // P from the last row: K_FLOW*P is about 693, so MAOP 1200 is indeed above it, and q is about
    // 0.46.
    EXPECT_EQ(r.P, 630);
}

// ---- failures: each at its step, with its own location ----

struct FailureCase {
    const char* name;
    bool length;  // the length calculation, else the depth calculation
    double A, MAOP, P, t, d;
    const char* message;
    Step step;
};

class AllowableFailures : public AllowableTest {
protected:
    // Marks results that a calculation has not assigned; no row expects it as a computed value.
    static constexpr double kUntouched = 12345;
    std::optional<StepFailed> failure(const FailureCase& c) {
        r.A = c.A;
        r.MAOP = c.MAOP;
        r.P = c.P;
        r.t = c.t;
        r.d = c.d;
        r.D = 24;
        r.dAllow = r.aAllow = r.Psafe = kUntouched;
        if (!c.length) return failureOf([&] { calculateAllowableDepth(r); });
        return failureOf([&] { calculateAllowableLength(r); });
    }
};

TEST_F(AllowableFailures, EachAtItsStep) {
    const double twoThirds = K_TWO_THIRDS;
    // A = 0.75 makes S = 1.25 exactly, so MAOP = (S*K_FLOW)*P is a double.
    const double sFlowP = 1.25 * K_FLOW * 1000;
    // A nonzero value divided by zero reports "Division by zero", while zero divided by zero
    // reports "Overflow"; the rows pair both for the depth and for q.
    const FailureCase table[] = {
        {"short, zero denominator", false, 0.75, sFlowP, 1000, 0.375, 0.1, "Division by zero", Step::shortDepth},
        {"short, zero by zero", false, 0, K_FLOW * 1000, 1000, 0.375, 0.1, "Overflow", Step::shortDepth},
        {"long, P = 0", false, 5, 1000, 0, 0.375, 0.1, "Division by zero", Step::longDepth},
        {"long, P = 0 and MAOP = 0", false, 5, 0, 0, 0.375, 0.1, "Overflow", Step::longDepth},
        // d = 0: depthTerm = 0 and MAOP = K_FLOW*P make R = 0.
        {"R = 0, depthTerm 0", true, 0, K_FLOW * 1000, 1000, 0.375, 0, "Overflow", Step::lengthQ},
        // t = 1, d = 0.375: depthTerm = 0.25 and MAOP = 0.75*K_FLOW*P make R = 0.
        {"R = 0", true, 0, 0.75 * K_FLOW * 1000, 1000, 1, 0.375, "Division by zero", Step::lengthQ},
        {"q between -1 and 1", true, 0, 1200, 1170, 0.375, 0, "Illegal function call", Step::lengthFactor},
        // q just above 1 rounds the factor to 0, so the root is 1; t = K_TWO_THIRDS
        // and d = 1 then make the denominator of the check pressure 0.
        {"check pressure", true, 0, 1000, 1000, twoThirds, 1, "Division by zero", Step::checkPressure},
    };
    for (const FailureCase& c : table) {
        SCOPED_TRACE(c.name);
        SetUp();
        std::optional<StepFailed> failed = failure(c);
        ASSERT_TRUE(failed);
        EXPECT_EQ(errorMessage(failed->errorNumber), c.message);
        EXPECT_EQ(failed->step, c.step);
        // What the steps before it assigned, and nothing of the failing one.
        double expectedFactor = c.step == Step::checkPressure ? 0 : K_A_INFINITE;
        if (c.length) {
            // The length calculation stores K_A_INFINITE before it works out q, so a failure at q
            // or at the factor leaves that value, not kUntouched. The check pressure comes after
            // the factor is stored, here 0.
            EXPECT_EQ(r.aAllow, expectedFactor);
        } else {
            // The depth is assigned only once its quotient has succeeded.
            EXPECT_EQ(r.dAllow, kUntouched);
        }
    }
}

// The zero denominators above need MAOP, passed as a double, to equal the product formed in
// working precision bit for bit. A rounding difference would leave a tiny nonzero denominator and
// the expected failure would not occur.
TEST_F(AllowableFailures, ExactOperandsOfTheConstructedCases) {
    EXPECT_EQ(power(power(0.75, 2) + 1, 0.5).value(), workingFromDouble(1.25));
    EXPECT_EQ(Working(1.25 * K_FLOW * 1000).value(), ((Working(1.25) * K_FLOW) * 1000).value());
    EXPECT_EQ(Working(0.75 * K_FLOW * 1000).value(), ((Working(0.75) * K_FLOW) * 1000).value());
}

// The length to print is worked out apart from the factor and can fail by itself: D*t is -9 here,
// which has no real root.
TEST_F(AllowableFailures, LengthPrintValueFailsOnANegativeWall) {
    r.D = 24;
    r.t = -0.375;
    r.aAllow = 4;
    std::optional<StepFailed> failed = failureOf([&] { allowableLength(r); });
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->errorNumber, kIllegalFunctionCall);
    EXPECT_EQ(failed->step, Step::shownLength);
}

}  // namespace
}  // namespace pipeval
