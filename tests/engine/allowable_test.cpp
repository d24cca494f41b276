#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>
#include <string>

#include "dialogue/allowable_lines.h"
#include "engine/constants.h"
#include "support/working_values.h"
#include "engine/engine.h"
#include "engine/steps.h"
#include "engine_fixture.h"

namespace pipeval {
namespace {

class AllowableTest : public EngineTest {
protected:
    // The evaluation stage up to the allowable length: pressures, depth, length.
    bool evaluate() {
        keys().type("\r\r");
        evaluatePressures();
        calculateAllowableDepth();
        return calculateAllowableLength();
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
        SetUp();
        pipe(c.MAOP, c.D, c.t, c.SMYS, 0.72);
        defect(c.d, c.L);
        EXPECT_EQ(evaluate(), c.infinite);
        EXPECT_EQ(assessment().P, c.P);
        EXPECT_EQ(assessment().aAllow, c.aAllow);
        if (c.length != 0) {
            EXPECT_EQ(allowableLength(), c.length);
        }
        EXPECT_LE(assessment().Psafe, assessment().P);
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
        EXPECT_EQ(assessment().Psafe, c.Psafe);
    }
    // With MAOP 725.4 the check pressure is 725, not above MAOP.
    SetUp();
    pipe(725.4, 24, 0.25, 52000, 0.72);
    defect(0.075, 6);
    evaluate();
    EXPECT_EQ(assessment().Psafe, 725);
    // With MAOP above P the check pressure is capped at P.
    SetUp();
    pipe(1010, 36, 0.5, 50000, 0.72);
    defect(0.05, 6);
    evaluate();
    EXPECT_EQ(assessment().Psafe, 1000);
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
        evaluatePressures();
        assessment().MAOP = c.infiniteLengthPressure;
        EXPECT_TRUE(calculateAllowableLength());
        EXPECT_EQ(assessment().Psafe, c.infiniteLengthPressure);
        EXPECT_EQ(assessment().aAllow, K_A_INFINITE);
    }
}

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
        keys().type("\r");
        evaluatePressures();
        calculateAllowableDepth();
        EXPECT_EQ(assessment().dAllow, c.dAllow);
    }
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
        Assessment& a = assessment();
        a.A = c.A;
        a.MAOP = c.MAOP;
        a.P = 1170;
        a.t = c.t;
        calculateAllowableDepth();
        EXPECT_EQ(a.dAllow, 0.300000004470348358154296875);
    }
}

TEST_F(AllowableTest, NegativeAllowableDepthIsKept) {
    // MAOP between K_FLOW*P and K_FLOW*P*S: the numerator is positive, the denominator negative.
    Assessment& a = assessment();
    a.A = 1786 * K_MILLI;
    a.P = 1170;
    a.t = 0.375;
    a.MAOP = 1500;
    calculateAllowableDepth();
    EXPECT_LT(a.dAllow, 0);
    EXPECT_EQ(a.dAllow, std::round(a.dAllow / K_MILLI) * K_MILLI);  // a truncated value n*K_MILLI
}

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
        keys().type("\r");
        evaluatePressures();
        calculateAllowableDepth();
        EXPECT_PROGRAM_ENDS(calculateAllowableLength());
        EXPECT_EQ(reportedMessage(), "Illegal function call");
    }
    EXPECT_EQ(assessment().P, 630);
}

TEST_F(AllowableTest, LengthFailureLeavesTheDepthLineOnTheScreen) {
    pipe(1200, 20, 0.25, 35000, 0.72);
    defect(0.1, 2);
    evaluatePressures();
    EXPECT_PROGRAM_ENDS(printAllowableDefectLines());
    EXPECT_EQ(reportedMessage(), "Illegal function call");
    EXPECT_NE(screenText().find("WITH CORR.LNGTH."), std::string::npos);
    EXPECT_EQ(screenText().find("MAX. LENGTH"), std::string::npos);
}

// ---- failures: each at its step, with its own location ----

struct FailureCase {
    const char* name;
    bool length;  // the length calculation, else the depth calculation
    double A, MAOP, P, t, d;
    const char* message;
    const char* state;  // what the record shows of the steps that ran
    const char* step;   // the failing step: one location each
};

class AllowableFailures : public AllowableTest {
protected:
    static constexpr double kUntouched = 12345;
    // Runs the calculation to its failure; the step is known from what was assigned.
    std::string failingStep(const FailureCase& c) {
        Assessment& a = assessment();
        a.A = c.A;
        a.MAOP = c.MAOP;
        a.P = c.P;
        a.t = c.t;
        a.d = c.d;
        a.D = 24;
        a.dAllow = a.aAllow = a.Psafe = kUntouched;
        if (!c.length) {
            EXPECT_PROGRAM_ENDS(calculateAllowableDepth());
            return a.dAllow == kUntouched ? "dAllow" : "after dAllow";
        }
        EXPECT_PROGRAM_ENDS(calculateAllowableLength());
        if (a.aAllow == K_A_INFINITE) return "R, q or aAllow";
        return a.aAllow == 0 ? "check pressure" : "other";
    }
};

TEST_F(AllowableFailures, EachAtItsStepWithItsOwnLocation) {
    const double twoThirds = K_TWO_THIRDS;
    // A = 0.75 makes S = 1.25 exactly, so MAOP = (S*K_FLOW)*P is a double.
    const double sFlowP = 1.25 * K_FLOW * 1000;
    const FailureCase table[] = {
        {"short, zero denominator", false, 0.75, sFlowP, 1000, 0.375, 0.1, "Division by zero", "dAllow",
         "depth 1.2"},
        {"short, zero by zero", false, 0, K_FLOW * 1000, 1000, 0.375, 0.1, "Overflow", "dAllow",
         "depth 1.2"},
        {"long, P = 0", false, 5, 1000, 0, 0.375, 0.1, "Division by zero", "dAllow", "depth 2.1"},
        {"long, P = 0 and MAOP = 0", false, 5, 0, 0, 0.375, 0.1, "Overflow", "dAllow", "depth 2.1"},
        // d = 0: depthTerm = 0 and MAOP = K_FLOW*P make R = 0.
        {"R = 0, depthTerm 0", true, 0, K_FLOW * 1000, 1000, 0.375, 0, "Overflow", "R, q or aAllow",
         "length 4.3"},
        // t = 1, d = 0.375: depthTerm = 0.25 and MAOP = 0.75*K_FLOW*P make R = 0.
        {"R = 0", true, 0, 0.75 * K_FLOW * 1000, 1000, 1, 0.375, "Division by zero", "R, q or aAllow",
         "length 4.3"},
        {"q between -1 and 1", true, 0, 1200, 1170, 0.375, 0, "Illegal function call", "R, q or aAllow",
         "length 4.4"},
        // q just above 1 rounds the factor to 0, so the root is 1; t = K_TWO_THIRDS
        // and d = 1 then make the denominator of the check pressure 0.
        {"check pressure", true, 0, 1000, 1000, twoThirds, 1, "Division by zero", "check pressure",
         "length 4.6"},
    };
    std::map<std::string, std::string> addressOfStep;
    std::set<std::string> addresses;
    for (const FailureCase& c : table) {
        SCOPED_TRACE(c.name);
        SetUp();
        EXPECT_EQ(failingStep(c), c.state);
        EXPECT_EQ(reportedMessage(), c.message);
        auto [known, first] = addressOfStep.emplace(c.step, reportedAddress());
        if (first) addresses.insert(reportedAddress());
        EXPECT_EQ(reportedAddress(), known->second) << "one step, one location";
    }
    EXPECT_EQ(addresses.size(), addressOfStep.size()) << "different steps, different locations";
}

TEST_F(AllowableFailures, ExactOperandsOfTheConstructedCases) {
    EXPECT_EQ(power(power(0.75, 2) + 1, 0.5).value(), workingFromDouble(1.25));
    EXPECT_EQ(Working(1.25 * K_FLOW * 1000).value(), ((Working(1.25) * K_FLOW) * 1000).value());
    EXPECT_EQ(Working(0.75 * K_FLOW * 1000).value(), ((Working(0.75) * K_FLOW) * 1000).value());
}

TEST_F(AllowableFailures, LengthPrintValueFailsOnANegativeWall) {
    Assessment& a = assessment();
    a.D = 24;
    a.t = -0.375;
    a.aAllow = 4;
    EXPECT_PROGRAM_ENDS(allowableLength());
    EXPECT_EQ(reportedMessage(), "Illegal function call");
}

}  // namespace
}  // namespace pipeval
