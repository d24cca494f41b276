#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "engine/constants.h"
#include "engine/engine.h"
#include "engine_fixture.h"

namespace pipeval {
namespace {

const std::string kDeepPrompt =
    "DEPTH OF CORROSION EXCEEDS 80% OF PIPEWALL. PIPE MUST BE REPLACED.  "
    "PRESS <ENTER> FOR FURTHER EVALUATION.? ";
const std::string kShallowPrompt =
    "CORROSION DEPTH IS LESS THAN 10% OF PIPE WALL. NO RESTRICTINS ON OPERATION.  "
    "PRESS <ENTER> FOR FURTHER EVALUTION ? ";

class PressuresTest : public EngineTest {
protected:
    // Runs the evaluation, answering each acknowledge prompt with Enter.
    void evaluate(int prompts) {
        for (int i = 0; i < prompts; ++i) keys().type("\r");
        evaluatePressures();
        EXPECT_EQ(keys().remaining(), 0u);
    }
    static bool shows(const std::string& text) { return screenText().find(text) != std::string::npos; }
    static int promptsShown() { return shows(kDeepPrompt) + shows(kShallowPrompt); }
};

struct Figures {
    const char* name;
    double d, L;
    bool deepPrompt, shallowPrompt;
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
        evaluate(f.deepPrompt + f.shallowPrompt);
        const Assessment& a = assessment();
        EXPECT_EQ(a.P, f.P);
        EXPECT_EQ(a.A, f.A);
        EXPECT_EQ(a.Psafe, f.Psafe);
        EXPECT_EQ(shows(kDeepPrompt), f.deepPrompt);
        EXPECT_EQ(shows(kShallowPrompt), f.shallowPrompt);
    }
    EXPECT_EQ(1786 * K_MILLI, 1.786000084830448);
}

TEST_F(PressuresTest, BlankLineThenThePromptsInOrder) {
    // t negative and D positive: d is above K_DEEP*t and not above K_SHALLOW*t,
    // so both prompts show, then the root of D*t < 0 fails.
    pipe(1000, 24, -0.375, 52000, 0.72);
    defect(-0.3, 6);
    keys().type("7\r").type("\r");
    EXPECT_PROGRAM_ENDS(evaluatePressures());
    EXPECT_EQ(reportedMessage(), "Illegal function call");
    EXPECT_EQ(console().rowText(1), std::string(80, ' '));
    std::string screen = screenText();
    std::size_t deep = screen.find(kDeepPrompt), shallow = screen.find(kShallowPrompt);
    EXPECT_EQ(deep, 80u);  // the prompt starts right after the blank line
    ASSERT_NE(shallow, std::string::npos);
    EXPECT_GT(shallow, deep);
    EXPECT_EQ(assessment().answer, 0);  // the last prompt's answer
    EXPECT_EQ(assessment().P, -1170);
}

TEST_F(PressuresTest, DepthScreens) {
    struct Case {
        double t, d;
        bool deep, shallow;
    } cases[] = {
        {0.375, 0.3, false, false},        // exactly 80 % in decimal is not above K_DEEP*t
        {0.375, 0.3000001, true, false},
        {0.25, 0.2, false, false},
        {0.25, 0.025, false, true},        // K_SHALLOW*t is slightly above 0.025
        {0.25, 0.0250001, false, false},
        {0.25, 0, false, true},
        {0.375, 0.4, true, false},         // deeper than the wall
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.d);
        SetUp();
        pipe(1000, 24, c.t, 52000, 0.72);
        defect(c.d, 6);
        evaluate(c.deep + c.shallow);
        EXPECT_EQ(shows(kDeepPrompt), c.deep);
        EXPECT_EQ(shows(kShallowPrompt), c.shallow);
        EXPECT_EQ(depthExceedsDeepLimit(), c.deep);
    }
}

TEST_F(PressuresTest, AcknowledgeAnswerIsStored) {
    examplePipe();
    defect(0.03, 6);
    keys().type("12\r");
    evaluatePressures();
    EXPECT_EQ(assessment().answer, 12);
}

TEST_F(PressuresTest, FactorTruncatingToTheLimitIsALongDefect) {
    // L 13.438 gives A = 4.00004...; its truncation 4000*K_MILLI is above K_A_LIMIT.
    examplePipe();
    defect(0.1, 13.438);
    evaluate(0);
    ASSERT_EQ(assessment().A, 4000 * K_MILLI);
    EXPECT_EQ(assessment().Psafe, 944);  // the long-defect pressure, as for L 20
}

TEST_F(PressuresTest, NegativeLengthIsAShortDefect) {
    examplePipe();
    defect(0.1, -6);
    evaluate(0);
    EXPECT_EQ(assessment().A, -1787 * K_MILLI);  // truncation toward minus infinity
    EXPECT_EQ(assessment().Psafe, 1159);         // its square is positive
}

TEST_F(PressuresTest, ZeroValuesThatDoNotDivide) {
    examplePipe();
    defect(0, 0);
    evaluate(1);
    EXPECT_EQ(assessment().A, 0);
    EXPECT_EQ(assessment().Psafe, 1170);
}

// ---- failures: each at its step, after what came before it ----

class PressureFailures : public PressuresTest {
protected:
    static constexpr double kUntouched = 12345;
    void markUntouched() {
        assessment().P = assessment().A = assessment().Psafe = kUntouched;
    }
    // Runs the evaluation to its failure; the step is known from what was assigned.
    std::string failingStep() {
        markUntouched();
        EXPECT_PROGRAM_ENDS(evaluatePressures());
        const Assessment& a = assessment();
        if (a.P == kUntouched) return "P";
        if (a.A == kUntouched) return "A";
        if (a.Psafe == kUntouched) return "Psafe";
        return "none";
    }
};

struct FailureCase {
    const char* name;
    double D, t, SMYS, d, L;
    int prompts;
    const char* message;
    const char* step;
};

TEST_F(PressureFailures, EachAtItsStepWithItsOwnLocation) {
    const double twoThirds = K_TWO_THIRDS;
    const FailureCase table[] = {
        {"D = 0", 0, 0.375, 52000, 0.1, 6, 0, "Division by zero", "P"},
        {"D = 0 and SMYS = 0", 0, 0.375, 0, 0.1, 6, 0, "Overflow", "P"},
        {"D negative", -24, 0.375, 52000, 0.1, 6, 0, "Illegal function call", "A"},
        {"t = 0", 24, 0, 52000, 0.1, 6, 1, "Division by zero", "A"},
        // A = 0, so S = 1, and t = K_TWO_THIRDS, d = 1 make Q exactly 0 (N is not).
        {"Q = 0", 24, twoThirds, 52000, 1, 0, 1, "Division by zero", "Psafe"},
        {"P beyond the double range", 0.001, 0.375, 1e308, 0.1, 6, 0, "Overflow", "P"},
    };
    std::map<std::string, std::string> addressOfStep;
    std::set<std::string> addresses;
    for (const FailureCase& c : table) {
        SCOPED_TRACE(c.name);
        SetUp();
        pipe(1000, c.D, c.t, c.SMYS, 0.72);
        defect(c.d, c.L);
        for (int i = 0; i < c.prompts; ++i) keys().type("\r");
        EXPECT_EQ(failingStep(), c.step);
        EXPECT_EQ(reportedMessage(), c.message);
        EXPECT_EQ(promptsShown(), c.prompts);  // what came before stays on the screen
        auto [known, first] = addressOfStep.emplace(c.step, reportedAddress());
        if (first) addresses.insert(reportedAddress());
        EXPECT_EQ(reportedAddress(), known->second) << "one step, one location";
    }
    EXPECT_EQ(addresses.size(), 3u) << "different steps, different locations";
}

}  // namespace
}  // namespace pipeval
