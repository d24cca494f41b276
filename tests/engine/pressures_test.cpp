#include <gtest/gtest.h>

#include <string>

#include "engine/constants.h"
#include "engine_fixture.h"

namespace pipeval {
namespace {

class PressuresTest : public EngineTest {};

struct Figures {
    const char* name;
    double d, L;
    bool deepScreen, shallowScreen;
    double P, A, Psafe;
};

TEST_F(PressuresTest, WorkedExampleAndItsVariants) {
    const Figures table[] = {
        {"short defect", 0.1, 6, false, false, 1170, 1786 * K_MILLI, 1159},
        {"long defect", 0.1, 20, false, false, 1170, 5953 * K_MILLI, 944},
        {"deep short defect", 0.3, 6, false, false, 1170, 1786 * K_MILLI, 812},
        {"shallow, capped at P", 0.03, 6, false, true, 1170, 1786 * K_MILLI, 1170},
    };
    for (const Figures& f : table) {
        SCOPED_TRACE(f.name);
        SetUp();
        examplePipe();
        defect(f.d, f.L);
        EXPECT_EQ(depthExceedsDeepLimit(r), f.deepScreen);
        EXPECT_EQ(depthWithinShallowLimit(r), f.shallowScreen);
        evaluatePressures(r);
        EXPECT_EQ(r.P, f.P);
        EXPECT_EQ(r.A, f.A);
        EXPECT_EQ(r.Psafe, f.Psafe);
    }
    EXPECT_EQ(1786 * K_MILLI, 1.786000084830448);
}

TEST_F(PressuresTest, DepthScreens) {
    struct Case {
        double t, d;
        bool deep, shallow;
    } cases[] = {
        {0.375, 0.3, false, false},        // exactly 80 % in decimal is not above K_DEEP*t
        {0.375, 0.3000001, true, false},
        {0.25, 0.2, false, false},
        {0.25, 0.20000000298023223876953125, false, false},    // exactly K_DEEP*t: not above it
        {0.25, 0.025, false, true},        // K_SHALLOW*t is slightly above 0.025
        {0.25, 0.02500000037252902984619140625, false, true},  // exactly K_SHALLOW*t: within it
        {0.25, 0.0250001, false, false},
        {0.25, 0, false, true},
        {0.375, 0.4, true, false},         // deeper than the wall
        {-0.375, -0.3, true, true},        // both only with a negative wall
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.d);
        SetUp();
        pipe(1000, 24, c.t, 52000, 0.72);
        defect(c.d, 6);
        EXPECT_EQ(depthExceedsDeepLimit(r), c.deep);
        EXPECT_EQ(depthWithinShallowLimit(r), c.shallow);
    }
}

TEST_F(PressuresTest, FactorTruncatingToTheLimitIsALongDefect) {
    // L 13.438 gives A = 4.00004...; its truncation 4000*K_MILLI is above K_A_LIMIT.
    examplePipe();
    defect(0.1, 13.438);
    evaluatePressures(r);
    ASSERT_EQ(r.A, 4000 * K_MILLI);
    EXPECT_EQ(r.Psafe, 944);  // the long-defect pressure, as for L 20
}

TEST_F(PressuresTest, NegativeLengthIsAShortDefect) {
    examplePipe();
    defect(0.1, -6);
    evaluatePressures(r);
    EXPECT_EQ(r.A, -1787 * K_MILLI);  // truncation toward minus infinity
    EXPECT_EQ(r.Psafe, 1159);         // its square is positive
}

TEST_F(PressuresTest, ZeroValuesThatDoNotDivide) {
    examplePipe();
    defect(0, 0);
    evaluatePressures(r);
    EXPECT_EQ(r.A, 0);
    EXPECT_EQ(r.Psafe, 1170);
}

// ---- failures: each at its step, after what came before it ----

struct PressureFailureCase {
    const char* name;
    double D, t, SMYS, d, L;
    const char* message;
    Step step;
};

TEST_F(PressuresTest, FailuresEachAtItsStep) {
    const double twoThirds = K_TWO_THIRDS;
    const PressureFailureCase table[] = {
        {"D = 0", 0, 0.375, 52000, 0.1, 6, "Division by zero", Step::designPressure},
        {"D = 0 and SMYS = 0", 0, 0.375, 0, 0.1, 6, "Overflow", Step::designPressure},
        {"D negative", -24, 0.375, 52000, 0.1, 6, "Illegal function call", Step::factorA},
        {"t negative", 24, -0.375, 52000, -0.3, 6, "Illegal function call", Step::factorA},
        {"t = 0", 24, 0, 52000, 0.1, 6, "Division by zero", Step::factorA},
        // A = 0, so S = 1, and t = K_TWO_THIRDS, d = 1 make Q exactly 0 (N is not).
        {"Q = 0", 24, twoThirds, 52000, 1, 0, "Division by zero", Step::shortSafePressure},
        {"P beyond the double range", 0.001, 0.375, 1e308, 0.1, 6, "Overflow", Step::designPressure},
    };
    for (const PressureFailureCase& c : table) {
        SCOPED_TRACE(c.name);
        SetUp();
        pipe(1000, c.D, c.t, c.SMYS, 0.72);
        defect(c.d, c.L);
        r.P = r.A = r.Psafe = 12345;
        std::optional<StepFailed> failed = failureOf([&] { evaluatePressures(r); });
        ASSERT_TRUE(failed);
        EXPECT_EQ(errorMessage(failed->errorNumber), c.message);
        EXPECT_EQ(failed->step, c.step);
        // The failing assignment is not made, and nothing after it runs.
        EXPECT_EQ(r.Psafe, 12345);
        if (c.step == Step::designPressure) {
            EXPECT_EQ(r.P, 12345);
        }
        if (c.step == Step::factorA) {
            EXPECT_EQ(r.A, 12345);
        }
    }
}

}  // namespace
}  // namespace pipeval
