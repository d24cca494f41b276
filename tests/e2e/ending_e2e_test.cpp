// Every way out of the real program in a pseudo-terminal, repeated to catch
// races: several ending signals at random moments while result screens pour
// out and while the program closes, signals to a background and to a stopped
// job, a hang-up while a write is stuck. After each run the process has ended
// by the first signal and the terminal is as it was found: modes, main screen,
// cursor shown, colours reset.
//
// Each case runs PIPEVAL_ENDING_RUNS times (3 by default; scripts/endings runs
// them at volume); PIPEVAL_ENDING_SEED repeats one sequence of random moments.
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>
#include <gtest/gtest.h>

#include "e2e/program_e2e.h"

namespace pipeval::e2e {
namespace {

using Strings = std::vector<std::string>;
using Job = PtyTerminal::Options::Job;

int runsPerCase(int fallback) {
    const char* runs = std::getenv("PIPEVAL_ENDING_RUNS");
    return runs ? std::max(1, std::atoi(runs)) : fallback;
}

unsigned firstSeed() {
    const char* seed = std::getenv("PIPEVAL_ENDING_SEED");
    return seed ? static_cast<unsigned>(std::strtoul(seed, nullptr, 10)) : std::random_device{}();
}

// The worked example, then `count` more evaluations on the same pipe.
std::string answers(int count) {
    std::string text;
    for (const auto& line : workedLines()) text += line + "\n";
    for (int i = 0; i < count; ++i) text += "1\n.1\n6\n";
    return text;
}

// The last bytes the program wrote, control codes shown, for failure messages.
std::string escapedTail(const std::string& output) {
    std::string out;
    for (char c : output.substr(output.size() > 300 ? output.size() - 300 : 0)) {
        if (c == '\x1b') out += "\\e";
        else if (static_cast<unsigned char>(c) < 32) out += "^" + std::string(1, static_cast<char>(c + 64));
        else out += c;
    }
    return out;
}

void expectTerminalAsFoundAfterASignal(const PtyTerminal& t) {
    EXPECT_EQ(termiosDifferences(t.termiosBefore(), t.termiosNow()), Strings{});
    EXPECT_FALSE(t.altScreen());
    EXPECT_TRUE(t.cursor().visible);
    EXPECT_TRUE(t.penIsDefault()) << escapedTail(t.output());
}

// Sends `count` SIGTERMs, the first after `delay`, the others `gap` apart.
void sendSigterms(PtyTerminal& t, int count, std::chrono::microseconds delay, std::chrono::microseconds gap) {
    std::this_thread::sleep_for(delay);
    for (int i = 0; i < count; ++i) {
        if (i > 0) std::this_thread::sleep_for(gap);
        t.signal(SIGTERM);
    }
}

// Answers from a file, the screen on the terminal: result screens pour out
// when the signals come.
void sigtermsDuringHeavyOutput(int signals, unsigned seed) {
    SCOPED_TRACE("seed " + std::to_string(seed) + ", " + std::to_string(signals) + " signals");
    std::mt19937 random(seed);
    ScratchFile in("many-answers", answers(3000));
    PtyTerminal::Options options;
    options.stdinFile = in.path();
    PtyTerminal t({kProgramUnderTest}, options);
    ASSERT_TRUE(t.waitForTextShown("SAFE PRESS.")) << t.screenText();
    sendSigterms(t, signals, std::chrono::microseconds(random() % 200'000),
                 std::chrono::microseconds(random() % 3'000));
    ASSERT_TRUE(t.waitForExit()) << t.screenText();
    EXPECT_EQ(t.exitSignal(), SIGTERM) << "exit status " << t.exitCode().value_or(-1) << "\n"
                                       << escapedTail(t.output()) << "\n" << t.screenText();
    expectTerminalAsFoundAfterASignal(t);
}

// A short answer file: the program reaches the end of its input and closes
// while the signals come, before, during or after its closing sequence.
void sigtermsAroundTheClosingSequence(int signals, unsigned seed) {
    SCOPED_TRACE("seed " + std::to_string(seed) + ", " + std::to_string(signals) + " signals");
    std::mt19937 random(seed);
    ScratchFile in("few-answers", answers(0));
    PtyTerminal::Options options;
    options.stdinFile = in.path();
    PtyTerminal t({kProgramUnderTest}, options);
    sendSigterms(t, signals, std::chrono::microseconds(random() % 40'000),
                 std::chrono::microseconds(random() % 2'000));
    ASSERT_TRUE(t.waitForExit()) << t.screenText();
    // Ended by the signal, or on its own just before it.
    EXPECT_TRUE(t.exitSignal() == SIGTERM || t.exitCode() == 0);
    expectTerminalAsFoundAfterASignal(t);
}

TEST(Endings, TwoAndThreeSigtermsDuringHeavyRedirectedInputOutput) {
    unsigned seed = firstSeed();
    for (int run = 0; run < runsPerCase(3); ++run)
        for (int signals : {2, 3}) sigtermsDuringHeavyOutput(signals, seed++);
}

TEST(Endings, TwoAndThreeSigtermsAroundTheClosingSequence) {
    unsigned seed = firstSeed();
    for (int run = 0; run < runsPerCase(3); ++run)
        for (int signals : {2, 3}) sigtermsAroundTheClosingSequence(signals, seed++);
}

// The sample that every test run repeats a hundred times.
TEST(Endings, SampleOfAHundredDoubleSigtermsAroundTheClosingSequence) {
    unsigned seed = firstSeed();
    for (int run = 0; run < 100; ++run) sigtermsAroundTheClosingSequence(2, seed++);
}

// A job started in the background (as `timeout` starts it) stops at once,
// before it draws anything, when it would take the terminal over; SIGTERM
// with the SIGCONT a shell or `timeout` sends after it ends it.
TEST(Endings, SigtermEndsABackgroundJob) {
    for (int run = 0; run < runsPerCase(3); ++run) {
        for (bool fromFile : {false, true}) {
            SCOPED_TRACE(fromFile ? "answers from a file" : "keys from the terminal");
            ScratchFile in("answers", answers(0));
            PtyTerminal::Options options;
            options.job = Job::background;
            if (fromFile) options.stdinFile = in.path();
            PtyTerminal t({kProgramUnderTest}, options);
            ASSERT_TRUE(t.waitForStop()) << t.processState();
            t.signal(SIGTERM);
            t.signal(SIGCONT);
            ASSERT_TRUE(t.waitForExit()) << t.processState();
            EXPECT_EQ(t.exitSignal(), SIGTERM);
            EXPECT_EQ(t.output(), "");
            expectTerminalAsFoundAfterASignal(t);
        }
    }
}

// A job stopped by SIGTSTP has given the terminal back, and its shell has
// taken it: SIGTERM and SIGCONT end it without touching the terminal again.
TEST(Endings, SigtermEndsAStoppedJob) {
    for (int run = 0; run < runsPerCase(3); ++run) {
        PtyTerminal::Options options;
        options.job = Job::foreground;
        PtyTerminal t({kProgramUnderTest}, options);
        ASSERT_TRUE(t.waitForText(1, kPrompt1)) << t.screenText();
        t.type("10");
        ASSERT_TRUE(t.waitForText(1, "? 10")) << t.screenText();
        t.signal(SIGTSTP);
        ASSERT_TRUE(t.waitForStop()) << t.processState();
        ASSERT_TRUE(t.waitUntil([&] { return !t.altScreen(); })) << t.screenText();
        t.signal(SIGTERM);
        t.signal(SIGCONT);
        ASSERT_TRUE(t.waitForExit()) << t.processState();
        EXPECT_EQ(t.exitSignal(), SIGTERM);
        expectTerminalAsFoundAfterASignal(t);
    }
}

// Nobody reads the terminal, so the program's write waits; SIGHUP still ends
// it, and the terminal is given back once it is read again.
TEST(Endings, SighupWhileAWriteToTheTerminalWaits) {
    for (int run = 0; run < runsPerCase(3); ++run) {
        ScratchFile in("many-answers", answers(3000));
        PtyTerminal::Options options;
        options.stdinFile = in.path();
        PtyTerminal t({kProgramUnderTest}, options);
        ASSERT_TRUE(t.waitForBlockedWrite()) << t.processState();
        t.signal(SIGHUP);
        ASSERT_TRUE(t.waitForExit()) << t.processState();
        EXPECT_EQ(t.exitSignal(), SIGHUP);
        expectTerminalAsFoundAfterASignal(t);
    }
}

}  // namespace
}  // namespace pipeval::e2e
