/*
 * Tests the complete assessment that assess() makes of one defect: the figures, the texts printed
 * for them, the verdict flags and the record of a failure. Most cases go through one example pipe,
 * varying depth, length and MAOP, then read the outcome's values and texts side by side. The
 * failure cases check that an assessment stops at a stage, keeps what earlier stages produced and
 * leaves later texts empty. The last tests pin two lookups: from stage to calculation and from
 * step to report address.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <set>
#include <string>

#include "engine/constants.h"
#include "engine/outcome.h"

namespace pipeval {
namespace {

// The initializer is positional: MAOP, D, t, SMYS, F, d, L. With these values P is
// 2*52000*0.375*0.72/24 = 1170 psi, above the default MAOP of 1000.
Outcome onExamplePipe(double d, double L, double MAOP = 1000) { return assess({MAOP, 24, 0.375, 52000, 0.72, d, L}); }

struct Shown {
    const char* name;
    double d, L;
    // Texts are compared character by character, so the number of decimals counts. An infinite
    // allowable length has an empty text here, while its factor is still printed.
    const char *P, *A, *Psafe, *depth, *depthA, *length, *lengthA;
    bool safe, reduce, infinite;
};

// The texts the result screen and the allowable-defect lines print.
TEST(Outcome, FiguresAsTheScreensShowThem) {
    // The long defect traced: A is 0.893*20/sqrt(24*0.375) = 5.953, above the limit of 4, so Psafe
    // is 1.1*1170*(1 - 0.1/0.375) = 943.8, shown as 944. That is below MAOP 1000, hence reduce.
    const Shown table[] = {
        {"worked example", 0.1, 6, "1170", "1.786", "1159", "0.2020", "1.786", "13.440", "4.000", true, false, false},
        {"long defect", 0.1, 20, "1170", "5.953", "944", "0.0840", "5.953", "13.440", "4.000", false, true, false},
        {"deep short defect", 0.3, 6, "1170", "1.786", "812", "0.2020", "1.786", "2.973", "0.885", false, true, false},
        {"shallow: infinite length", 0.03, 6, "1170", "1.786", "1170", "0.2020", "1.786", "", "5.000", true, false,
         true},
    };
    for (const Shown& c : table) {
        SCOPED_TRACE(c.name);
        Outcome o = onExamplePipe(c.d, c.L);
        ASSERT_TRUE(o.ok());
        EXPECT_EQ(o.P.text.str(), c.P);
        EXPECT_EQ(o.A.text.str(), c.A);
        EXPECT_EQ(o.Psafe.text.str(), c.Psafe);
        EXPECT_EQ(o.depthAllowed.text.str(), c.depth);
        EXPECT_EQ(o.depthAllowedA.text.str(), c.depthA);
        EXPECT_EQ(o.lengthAllowed.text.str(), c.length);
        EXPECT_EQ(o.lengthAllowedA.text.str(), c.lengthA);
        EXPECT_EQ(o.safeAtMAOP, c.safe);
        EXPECT_EQ(o.reduce, c.reduce);
        EXPECT_EQ(o.lengthInfinite, c.infinite);
        EXPECT_FALSE(o.maopAboveP);
    }
}

TEST(Outcome, ValuesBehindTheTexts) {
    Outcome o = onExamplePipe(0.1, 6);
    EXPECT_EQ(o.P.value, 1170);
    // K_MILLI is not exactly 0.001, so the expected value must be built with it: an exact
    // comparison with the literal 1.786 would fail.
    EXPECT_EQ(o.A.value, 1786 * K_MILLI);
    EXPECT_EQ(o.shownA, 1786 * K_MILLI);
    EXPECT_EQ(o.Psafe.value, 1159);  // the result screen's, not the length calculation's 1124
    EXPECT_EQ(o.dAllow, 202 * K_MILLI);
    EXPECT_EQ(o.aAllow, K_A_LIMIT);
    EXPECT_EQ(o.lengthAllowed.value, 13440 * K_MILLI);
    EXPECT_TRUE(o.shortDefect);
    // The depth screening, and MAOP above P.
    EXPECT_TRUE(onExamplePipe(0.3000001, 6).depthOver80);
    EXPECT_TRUE(onExamplePipe(0, 6).depthUnder10);
    // P is 2*50000*0.5*0.72/36 = 1000 psi here, so a MAOP of 1010 lies just above it.
    EXPECT_TRUE(assess({1010, 36, 0.5, 50000, 0.72, 0.05, 6}).maopAboveP);
    // A long defect's depth line prints its factor through "###.###".
    EXPECT_EQ(onExamplePipe(0.1, 200).depthAllowedA.text.str(), "59.533");
}

// A failure keeps the values whose lines the screens show before the report.
TEST(Outcome, FailureStopsAtItsStage) {
    Outcome divided = assess({1000, 0, 0.375, 52000, 0.72, 0.1, 6});
    EXPECT_EQ(divided.failedAt, Stage::pressures);
    EXPECT_EQ(divided.failure.step, Step::designPressure);
    EXPECT_EQ(divided.failure.errorNumber, kDivisionByZero);
    EXPECT_FALSE(divided.reached(Stage::shownA));
    EXPECT_TRUE(divided.P.text.view().empty());

    // A factor so large that the result screen's truncation leaves the double range.
    long double nearTop = DBL_MAX / 1.0000000712L;
    // With D 1 and t 0.25, sqrt(D*t) is 0.5; the 0.5 here cancels it, so A comes out near nearTop,
    // still finite. The pressures stage therefore passes and the overflow comes at shownA.
    double L = static_cast<double>(nearTop * 0.5L / static_cast<long double>(K_A_COEFF));
    Outcome printed = assess({1000, 1, 0.25, 52000, 0.72, 0.1, L});
    EXPECT_EQ(printed.failedAt, Stage::shownA);
    EXPECT_EQ(printed.failure.errorNumber, kOverflow);
    EXPECT_TRUE(printed.P.text.view().empty()) << "printed after the factor";

    // Zero depth with MAOP 1200 above P 1170 passes the pressure and depth stages and fails only
    // at the length factor, so the earlier texts must survive.
    Outcome length = onExamplePipe(0, 6, 1200);
    EXPECT_EQ(length.failedAt, Stage::allowableLength);
    EXPECT_EQ(length.failure.step, Step::lengthFactor);
    EXPECT_EQ(length.failure.errorNumber, kIllegalFunctionCall);
    EXPECT_EQ(calculationOf(length.failedAt), Calculation::allowableLength);
    EXPECT_EQ(length.Psafe.text.str(), "1170");
    EXPECT_EQ(length.depthAllowed.text.str(), "0.0690");
    EXPECT_TRUE(length.lengthAllowed.text.view().empty());
    EXPECT_TRUE(length.lengthAllowedA.text.view().empty());
}

TEST(Outcome, CalculationsOfTheStages) {
    EXPECT_EQ(calculationOf(Stage::pressures), Calculation::pressures);
    EXPECT_EQ(calculationOf(Stage::shownA), Calculation::pressures);
    EXPECT_EQ(calculationOf(Stage::allowableDepth), Calculation::allowableDepth);
    EXPECT_EQ(calculationOf(Stage::shownDepthA), Calculation::allowableDepth);
    EXPECT_EQ(calculationOf(Stage::allowableLength), Calculation::allowableLength);
    EXPECT_EQ(calculationOf(Stage::shownLengthA), Calculation::allowableLength);
    EXPECT_EQ(calculationName(Calculation::pressures), "pressures");
    EXPECT_EQ(calculationName(Calculation::allowableDepth), "allowable depth");
    EXPECT_EQ(calculationName(Calculation::allowableLength), "allowable length");
}

// The report's address of every step: fixed, one for each.
TEST(Outcome, EveryStepHasItsOwnFixedAddress) {
    // Listed in the order of the Step enumerators, since the index is cast to Step below.
    const char* expected[] = {
        "1A60:0042", "1A60:0071", "1A60:0093", "1A60:00C8", "1A60:00F2", "1A60:0127", "1A60:015B",
        "1A60:01A0", "1A60:01C4", "1A60:0315", "1B24:0034", "1B24:008E", "1B24:00B1", "1B24:00DA",
        "1B24:0119", "1B24:0142", "1B24:01E7", "1B24:0236", "1C08:0021", "1C08:0057", "1C08:007B",
        "1C08:00A6", "1C08:00D9", "1C08:00F5", "1C08:0124", "1C08:0150", "1C08:01B3", "1C08:01D7",
        "1C08:0206", "1C08:02C1", "1C08:0318",
    };
    // Must stop the test on a mismatch: the loop casts every index of this list to a Step.
    ASSERT_EQ(std::size(expected), static_cast<std::size_t>(Step::count));
    std::set<std::string> seen;
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        ErrorLocation at = errorLocationOf(static_cast<Step>(i));
        // Four hex digits, a colon, four more and the terminator make exactly 10.
        char text[10];
        std::snprintf(text, sizeof text, "%04X:%04X", at.segment, at.offset);
        EXPECT_EQ(std::string(text), expected[i]) << "step " << i;
        seen.insert(text);
    }
    EXPECT_EQ(seen.size(), std::size(expected));
}

}  // namespace
}  // namespace pipeval
