// The methods beside the classic one: the golden values to their published
// digits, the branch and limit edges, the states a record can give, and the
// allowable depth the report's curves draw.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string_view>

#include "engine/methods/dnv.h"
#include "engine/methods/effective_area.h"
#include "engine/methods/evaluate.h"
#include "engine/methods/grades.h"
#include "engine/methods/modified.h"
#include "engine/methods/pcorrc.h"

namespace pipeval::methods {
namespace {

// D 30, t .375, d .15, L 8, SMYS 52 000, SMTS 66 700 (F 1: Psafe = Pf).
MethodInputs golden() {
    MethodInputs m;
    m.in = {1000, 30, .375, 52000, 1, .15, 8};
    m.SMTS = 66700;
    return m;
}

double up(double x) { return std::nextafter(x, std::numeric_limits<double>::infinity()); }

// The classic equation in failure-pressure form: flow stress 1.1*SMYS,
// M = sqrt(1 + 0.8*L^2/(D*t)), the parabolic area 2/3*d*L. The golden value
// "Pf classic form" is this, not the engine's safe pressure (whole psi, its
// own constants and the factor A truncated to thousandths).
double classicFailurePressure(const Inputs& in) {
    const double M = std::sqrt(1 + 0.8 * (in.L * in.L) / (in.D * in.t));
    const double r = in.d / in.t;
    return (2 * (1.1 * in.SMYS) * in.t / in.D) * (1 - (2.0 / 3) * r) / (1 - (2.0 / 3) * r / M);
}

TEST(Methods, GoldenValuesToTheirDigits) {
    const MethodInputs g = golden();
    EXPECT_NEAR(classicFailurePressure(g.in), 1182.5, 0.05);

    const MethodResult modified = modifiedMethod(g);
    EXPECT_NEAR(modified.Pf, 1219.3, 0.05);
    EXPECT_NEAR(modified.factor, 2.1120, 0.00005);

    const MethodResult dnv = dnvMethod(g);
    EXPECT_NEAR(dnv.Pf, 1334.2, 0.05);
    EXPECT_NEAR(dnv.factor, 1.6624, 0.00005);
    EXPECT_DOUBLE_EQ(dnv.Psafe, 0.9 * dnv.Pf);  // F1 0.9 times F 1

    EXPECT_NEAR(pcorrcMethod(g).Pf, 1337.2, 0.05);

    // The flat profile of depth d over L is the rectangle, area d*L.
    const MethodResult flat = rectangleMethod(g, .15, 8);
    EXPECT_NEAR(flat.Pf, 1147.29, 0.005);
    EXPECT_NEAR(flat.factor, 2.1120, 0.00005);
    EXPECT_DOUBLE_EQ(flat.eaArea, .15 * 8);

    // The modified method's long branch: D 24, t .25, d .1, L 30, z = 150.
    MethodInputs longDefect = golden();
    longDefect.in.D = 24;
    longDefect.in.t = .25;
    longDefect.in.d = .1;
    longDefect.in.L = 30;
    const MethodResult longBranch = modifiedMethod(longDefect);
    EXPECT_DOUBLE_EQ(longBranch.factor, 0.032 * 150 + 3.3);  // z = 900/6 = 150 exactly; M 8.1
    EXPECT_NEAR(longBranch.Pf, 889.85, 0.005);
}

TEST(Methods, SafePressureIsTheDesignFactorTimesPf) {
    MethodInputs g = golden();
    g.in.F = .72;
    EXPECT_DOUBLE_EQ(modifiedMethod(g).Psafe, .72 * modifiedMethod(g).Pf);
    EXPECT_DOUBLE_EQ(pcorrcMethod(g).Psafe, .72 * pcorrcMethod(g).Pf);
    g.dnvModelFactor = 0.8;
    EXPECT_DOUBLE_EQ(dnvMethod(g).Psafe, (0.8 * .72) * dnvMethod(g).Pf);
}

struct Edge {
    const char* what;
    Method method;
    double D, t, d, L;
    MethodState state;
    bool within;             // when computed
    std::string_view text;   // the limit broken, or the reason
};

MethodResult run(const Edge& e) {
    MethodInputs m = golden();
    m.in.D = e.D;
    m.in.t = e.t;
    m.in.d = e.d;
    m.in.L = e.L;
    return e.method == Method::effectiveArea ? rectangleMethod(m, e.d, e.L) : evaluateMethod(e.method, m);
}

constexpr auto C = MethodState::computed;
constexpr auto I = MethodState::invalid;
const double k80 = 0.8 * .375, k85 = 0.85 * .375;

const Edge kEdges[] = {
    // z = L^2/(D*t) = 100/2 exactly: the square root; just above it, the line.
    {"z = 50", Method::modified, 8, .25, .1, 10, C, true, ""},
    {"z just above 50", Method::modified, 8, .25, .1, up(10), C, true, ""},
    {"z = 50", Method::effectiveArea, 8, .25, .1, 10, C, true, ""},
    {"d = 0.8t", Method::modified, 30, .375, k80, 8, C, true, ""},
    {"d just above 0.8t", Method::modified, 30, .375, up(k80), 8, C, false, "d > 0.8t"},
    {"d = 0.8t", Method::effectiveArea, 30, .375, k80, 8, C, true, ""},
    {"d just above 0.8t", Method::effectiveArea, 30, .375, up(k80), 8, C, false, "d > 0.8t"},
    {"d = 0.85t", Method::dnv, 30, .375, k85, 8, C, true, ""},
    {"d just above 0.85t", Method::dnv, 30, .375, up(k85), 8, C, false, "d > 0.85t"},
    {"d = 0.8t", Method::pcorrc, 30, .375, k80, 8, C, true, ""},
    {"d = t", Method::modified, 30, .375, .375, 8, C, false, "d > 0.8t"},
    {"d = t", Method::effectiveArea, 30, .375, .375, 8, C, false, "d > 0.8t"},
    {"d = t", Method::dnv, 30, .375, .375, 8, C, false, "d > 0.85t"},
    {"d = t", Method::pcorrc, 30, .375, .375, 8, I, false, "t - d is zero: a division by zero"},
    {"d just below t", Method::pcorrc, 30, .375, std::nextafter(.375, 0.0), 8, C, true, ""},
    {"d above t", Method::modified, 30, .375, up(.375), 8, I, false, "d is deeper than the wall: t - d is negative"},
    {"d above t", Method::dnv, 30, .375, .4, 8, I, false, "d is deeper than the wall: t - d is negative"},
    {"d above t", Method::effectiveArea, 30, .375, .4, 8, I, false,
     "a profile depth is deeper than the wall: t - d is negative"},
    {"L = 0", Method::modified, 30, .375, .15, 0, C, true, ""},
    {"L = 0", Method::dnv, 30, .375, .15, 0, C, true, ""},
    {"L = 0", Method::pcorrc, 30, .375, .15, 0, C, true, ""},
    {"L = 0", Method::effectiveArea, 30, .375, .15, 0, I, false, "the profile has no length"},
    {"L tiny", Method::effectiveArea, 30, .375, .15, 1e-300, C, true, ""},
    {"d = t, L = 0", Method::dnv, 30, .375, .375, 0, I, false, "1 - (d/t)/Q is zero"},
    {"D = 0", Method::modified, 0, .375, .15, 8, I, false, "D is not positive"},
    {"t negative", Method::dnv, 30, -.375, .15, 8, I, false, "t is not positive"},
    {"d negative", Method::pcorrc, 30, .375, -.15, 8, I, false, "d is negative"},
    {"D = t", Method::dnv, .375, .375, .15, 8, I, false, "D - t is not positive"},
};

TEST(Methods, BranchAndLimitEdges) {
    for (const Edge& e : kEdges) {
        SCOPED_TRACE(std::string(methodName(e.method)) + ": " + e.what);
        const MethodResult r = run(e);
        ASSERT_EQ(r.state, e.state) << r.reason;
        if (e.state == C) {
            EXPECT_EQ(r.withinLimits, e.within);
            EXPECT_EQ(r.limit, e.text);
            EXPECT_TRUE(std::isfinite(r.Pf) && r.Pf >= 0 && std::isfinite(r.Psafe) && r.Psafe >= 0);
        } else {
            EXPECT_EQ(r.reason, e.text);
        }
    }
}

TEST(Methods, TheBranchOfMAtFifty) {
    // Below and at z = 50 the square root, above it the line, which is a
    // little higher there (4.9 against 4.8926): M rises through the branch.
    const double atFifty = bulgingFactor(50).M;
    EXPECT_DOUBLE_EQ(atFifty, std::sqrt(1 + 0.6275 * 50 - 0.003375 * 2500));
    EXPECT_DOUBLE_EQ(bulgingFactor(up(50)).M, 0.032 * up(50) + 3.3);
    EXPECT_GT(bulgingFactor(up(50)).M, atFifty);
    EXPECT_EQ(run(kEdges[0]).factor, atFifty);
    EXPECT_GT(run(kEdges[1]).factor, atFifty);
    // M - 1 keeps its digits for a short defect, where 1 + tiny rounds to 1.
    EXPECT_DOUBLE_EQ(bulgingFactor(1e-20).MminusOne, 0.6275e-20 / 2);
}

TEST(Methods, ShortDefectsKeepTheWholeWall) {
    // L = 0: M = Q = 1 and no exponent, so the depth has no effect.
    const MethodInputs g = golden();
    MethodInputs zero = g;
    zero.in.L = 0;
    EXPECT_DOUBLE_EQ(modifiedMethod(zero).Pf, 2 * 62000 * .375 / 30);
    EXPECT_DOUBLE_EQ(dnvMethod(zero).Pf, 2 * .375 * 66700 / (30 - .375));
    EXPECT_DOUBLE_EQ(pcorrcMethod(zero).Pf, 2 * 66700 * .375 / 30);
    EXPECT_NEAR(rectangleMethod(g, .15, 1e-300).Pf, 2 * 62000 * .375 / 30, 1e-9);
}

TEST(Methods, WithoutSmtsOrProfileNotApplicable) {
    MethodInputs g = golden();
    g.SMTS.reset();
    EXPECT_EQ(dnvMethod(g).state, MethodState::notApplicable);
    EXPECT_EQ(dnvMethod(g).reason, "no SMTS");
    EXPECT_EQ(pcorrcMethod(g).reason, "no SMTS");
    EXPECT_TRUE(modifiedMethod(g).computed());
    EXPECT_EQ(effectiveAreaMethod(g, {}).state, MethodState::notApplicable);
    EXPECT_EQ(effectiveAreaMethod(g, {}).reason, "no profile");
}

TEST(Methods, NonFiniteIntermediatesAreInvalid) {
    MethodInputs huge = golden();
    huge.in.L = 1e200;  // L^2 beyond the double range
    EXPECT_EQ(modifiedMethod(huge).reason, "z = L^2/(D*t) is not finite");
    EXPECT_EQ(dnvMethod(huge).reason, "(L/sqrt(D*t))^2 is not finite");
    MethodInputs strong = golden();
    strong.in.F = 1e308;  // F*Pf beyond the double range
    EXPECT_EQ(modifiedMethod(strong).reason, "the safe pressure F*Pf is negative or not finite");
    EXPECT_EQ(dnvMethod(strong).reason, "the safe pressure F1*F*Pf is negative or not finite");
    EXPECT_EQ(pcorrcMethod(strong).reason, "the safe pressure F*Pf is negative or not finite");
    const Station wide[] = {{0, .1}, {1e300, .1}};
    EXPECT_EQ(effectiveAreaMethod(golden(), wide).reason, "z = L^2/(D*t) of a sub-length is not finite");
    MethodInputs negative = golden();
    negative.in.F = -1;
    EXPECT_EQ(modifiedMethod(negative).reason, "the safe pressure F*Pf is negative or not finite");
    negative.in.F = 1;
    negative.SMTS = -1;
    EXPECT_EQ(pcorrcMethod(negative).reason, "SMTS is negative");
}

TEST(Methods, NamesReadBack) {
    for (Method m : kMethods) EXPECT_EQ(methodNamed(methodName(m)), m);
    EXPECT_EQ(methodName(Method::effectiveArea), "effective-area");
    EXPECT_FALSE(methodNamed("DNV"));
    EXPECT_FALSE(methodNamed("all"));
}

TEST(Methods, Api5lPsl1Grades) {
    ASSERT_EQ(api5lPsl1Grades().size(), 9u);
    const auto x52 = gradeNamed("X52");
    ASSERT_TRUE(x52);
    EXPECT_EQ(x52->SMYS, 52000);
    EXPECT_EQ(x52->SMTS, 66000);
    for (const char* text : {"x52", "X-52", "API 5L X52", "5L X52", "X52 PSL1", "api 5l x-52 psl1"})
        EXPECT_EQ(gradeNamed(text).value_or(Grade{}).name, "X52") << text;
    EXPECT_EQ(gradeNamed("Grade B").value_or(Grade{}).SMTS, 60000);
    EXPECT_EQ(gradeNamed("Gr. B").value_or(Grade{}).SMYS, 35000);
    EXPECT_EQ(gradeNamed("X80").value_or(Grade{}).SMTS, 90000);
    for (const char* text : {"", "X", "X53", "X52N", "X52 PSL2", "L360", "52"}) EXPECT_FALSE(gradeNamed(text)) << text;
}

// The allowable depth solved from each method's own function: at it the
// safe pressure holds MAOP, one double deeper it does not.
TEST(Methods, AllowableDepthSolvesTheMethodsOwnFunction) {
    MethodInputs pipe = golden();
    pipe.in.F = .72;
    pipe.in.MAOP = 800;
    for (Method m : {Method::modified, Method::effectiveArea, Method::dnv, Method::pcorrc}) {
        SCOPED_TRACE(methodName(m));
        for (double L : {0.5, 8.0, 40.0, 400.0}) {
            const auto depth = methodAllowableDepth(m, pipe, L);
            ASSERT_TRUE(depth);
            MethodInputs at = pipe;
            at.in.L = L;
            auto safe = [&](double d) {
                at.in.d = d;
                return (m == Method::effectiveArea ? rectangleMethod(at, d, L) : evaluateMethod(m, at)).Psafe;
            };
            if (depth->atLimit) {
                EXPECT_GE(safe(depth->depth), pipe.in.MAOP);
                continue;
            }
            EXPECT_GE(safe(depth->depth), pipe.in.MAOP);
            EXPECT_LT(safe(up(depth->depth)), pipe.in.MAOP);
        }
    }
    // A short defect holds MAOP to the limit; a pipe that does not hold MAOP
    // uncorroded has no allowable depth.
    const auto shortOne = methodAllowableDepth(Method::dnv, pipe, 0.01);
    ASSERT_TRUE(shortOne);
    EXPECT_TRUE(shortOne->atLimit);
    EXPECT_EQ(shortOne->depth, 0.85 * .375);
    pipe.in.MAOP = 5000;
    EXPECT_FALSE(methodAllowableDepth(Method::modified, pipe, 8));
    pipe.SMTS.reset();
    pipe.in.MAOP = 800;
    EXPECT_FALSE(methodAllowableDepth(Method::pcorrc, pipe, 8));
}

}  // namespace
}  // namespace pipeval::methods
