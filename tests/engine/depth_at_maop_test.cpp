#include "engine/depth_at_maop.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "engine/arithmetic_setup.h"
#include "engine/constants.h"

namespace pipeval {
namespace {

class DepthAtMAOPTest : public ::testing::Test {
protected:
    void SetUp() override { setUpArithmetic(); }
};

Inputs withDepth(Inputs in, double d) {
    in.d = d;
    return in;
}

bool belowAt(const Inputs& pipe, double d) {
    const SafePressure s = safePressureOf(withDepth(pipe, d));
    EXPECT_TRUE(s.ok);
    return s.Psafe < pipe.MAOP;
}

struct Case {
    const char* name;
    double MAOP, D, t, SMYS, F, L;
    bool allowableDepthShallower;  // than the crossing; else deeper
};

const Case kCases[] = {
    {"worked example pipe, L 6 (short)", 1000, 24, 0.375, 52000, 0.72, 6, true},
    {"worked example pipe, L 4 (short)", 1000, 24, 0.375, 52000, 0.72, 4, true},
    {"worked example pipe, L 20 (long)", 1000, 24, 0.375, 52000, 0.72, 20, true},
    {"fractional MAOP 725.6, L 6", 725.6, 24, 0.25, 52000, 0.72, 6, true},
    {"fractional MAOP 725.4, L 40 (long)", 725.4, 24, 0.25, 52000, 0.72, 40, false},
    {"MAOP at P, L 3", 1000, 36, 0.5, 50000, 0.72, 3, true},
};

// The depth found is the crossing: Psafe is below MAOP there and not at the
// next smaller double. The allowable depth of the depth line is not the
// crossing, on either side: truncated to thousandths and solved for Psafe
// equal to MAOP, it is shallower when MAOP is whole, since the rounding keeps
// Psafe at MAOP down to half a psi below it; a long defect's (not truncated)
// with MAOP a fraction under one half above a whole number is deeper, and
// there Psafe is already below MAOP. So the search on Psafe is needed.
TEST_F(DepthAtMAOPTest, TheCrossingIsNotTheAllowableDepth) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const Inputs pipe{c.MAOP, c.D, c.t, c.SMYS, c.F, 0, c.L};
        const DepthAtMAOP found = depthAtMAOP(pipe, 0);
        ASSERT_EQ(found.kind, DepthAtMAOP::Kind::depth);
        EXPECT_TRUE(belowAt(pipe, found.depth));
        EXPECT_FALSE(belowAt(pipe, std::nextafter(found.depth, 0.0)));

        const Outcome o = assess(withDepth(pipe, 0.01));
        ASSERT_TRUE(o.reached(Stage::allowableDepth));
        ASSERT_LT(o.dAllow, K_DEEP * c.t) << "a capped allowable depth says nothing here";
        if (c.allowableDepthShallower) {
            EXPECT_FALSE(belowAt(pipe, o.dAllow));
            EXPECT_LT(o.dAllow, found.depth);
        } else {
            EXPECT_TRUE(belowAt(pipe, o.dAllow));
            EXPECT_GT(o.dAllow, found.depth);
        }
    }
}

// A long defect's allowable depth is not truncated: at it Psafe is MAOP
// itself, and the crossing lies about half a psi's worth of depth deeper.
TEST_F(DepthAtMAOPTest, LongDefectCrossingIsHalfAPsiDeeper) {
    const Inputs pipe{1000, 24, 0.375, 52000, 0.72, 0, 20};
    const Outcome o = assess(withDepth(pipe, 0.1));
    ASSERT_FALSE(o.shortDefect);
    EXPECT_EQ(safePressureOf(withDepth(pipe, o.dAllow)).Psafe, 1000);
    const DepthAtMAOP found = depthAtMAOP(pipe, 0);
    const double halfPsi = 0.5 * 0.375 / (K_FLOW * 1170);
    EXPECT_NEAR(found.depth - o.dAllow, halfPsi, 1e-12);
}

TEST_F(DepthAtMAOPTest, AlreadyBelowHoldsAndFailures) {
    const Inputs pipe{1000, 24, 0.375, 52000, 0.72, 0, 6};
    const DepthAtMAOP deep = depthAtMAOP(pipe, 0.3);  // Psafe 812
    EXPECT_EQ(deep.kind, DepthAtMAOP::Kind::depth);
    EXPECT_EQ(deep.depth, 0.3);

    Inputs aboveP = pipe;
    aboveP.MAOP = 1200;  // above P = 1170: below at any depth
    EXPECT_EQ(depthAtMAOP(aboveP, 0).depth, 0);

    // A short defect at a low MAOP holds it with the whole wall gone.
    const Inputs low{300, 24, 0.375, 52000, 0.72, 0, 0.5};
    EXPECT_EQ(depthAtMAOP(low, 0).kind, DepthAtMAOP::Kind::holds);
    EXPECT_EQ(depthAtMAOP(low, 0.5).kind, DepthAtMAOP::Kind::holds);  // from beyond the wall

    const Inputs noDiameter{1000, 0, 0.375, 52000, 0.72, 0, 6};
    const DepthAtMAOP failed = depthAtMAOP(noDiameter, 0);
    ASSERT_EQ(failed.kind, DepthAtMAOP::Kind::failed);
    EXPECT_EQ(failed.failure.step, Step::designPressure);
    EXPECT_EQ(failed.failure.errorNumber, kDivisionByZero);
}

// On random pipes and lengths: the depth found is the least of a run of
// depths below MAOP (none of the 64 doubles under it is below, all 64 above
// it are), which is what a plain bisection over the whole wall finds too.
TEST_F(DepthAtMAOPTest, RandomPipesCrossOnceNearTheDepthFound) {
    std::mt19937_64 random(23);
    std::uniform_real_distribution<double> unit(0, 1);
    int found = 0;
    for (int i = 0; i < 400; ++i) {
        const double D = 6 + 42 * unit(random);
        const double t = 0.15 + 0.6 * unit(random);
        const double SMYS = 35000 + 45000 * unit(random);
        const double F = 0.4 + 0.4 * unit(random);
        const double P = std::floor(2 * SMYS * t * F / D + 0.5);
        const double MAOP = std::floor(P * (0.5 + 0.5 * unit(random))) + (i % 3 == 0 ? 0.5 : 0);
        const double L = 0.2 + 60 * unit(random) * unit(random);
        const Inputs pipe{MAOP, D, t, SMYS, F, 0, L};
        const DepthAtMAOP r = depthAtMAOP(pipe, 0);
        ASSERT_NE(r.kind, DepthAtMAOP::Kind::failed);
        if (r.kind == DepthAtMAOP::Kind::holds) {
            EXPECT_FALSE(belowAt(pipe, t));
            continue;
        }
        ++found;
        double down = r.depth, up = r.depth;
        for (int k = 0; k < 64; ++k) {
            down = std::nextafter(down, 0.0);
            up = std::nextafter(up, 1e9);
            ASSERT_FALSE(belowAt(pipe, down)) << i << " " << k;
            ASSERT_TRUE(belowAt(pipe, up)) << i << " " << k;
        }
        double lo = 0, hi = t;
        while (std::nextafter(lo, hi) < hi) {
            const double mid = lo + (hi - lo) / 2;
            if (belowAt(pipe, mid)) hi = mid;
            else lo = mid;
        }
        EXPECT_EQ(hi, r.depth) << i;
    }
    EXPECT_GT(found, 300);
}

}  // namespace
}  // namespace pipeval
