// The real program with its standard input from a file: with standard output
// to a file it writes a plain transcript, with it on the terminal it shows the
// dialogue; either way it ends when the answers run out, without a key wait.
#include <algorithm>
#include <regex>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <gtest/gtest.h>

#include "e2e/program_e2e.h"

namespace pipeval::e2e {
namespace {

std::string joinedLines(const std::vector<std::string>& lines, std::string_view end) {
    std::string out;
    for (const auto& line : lines) out += line + std::string(end);
    return out;
}

// The worked example as a transcript up to the menu prompt's "? ": the clear
// screen of the set-up, the seven prompt rows, the empty row of the evaluation,
// the clear screen of the result and its rows (the menu's first row ends by
// wrapping).
std::string workedTranscriptToMenu() {
    std::string result = joinedLines(workedResultRows(), "\n");
    result.pop_back();  // no line end after the menu's "? "
    return "\f" + joinedLines(workedPromptRows(), "\n") + "\n" + "\f" + result;
}

// The transcript that ends with the report for exhausted input, after `before`.
void expectEndsWithInputPastEnd(const std::string& transcript, const std::string& before) {
    ASSERT_GE(transcript.size(), before.size());
    EXPECT_EQ(transcript.substr(0, before.size()), before);
    std::string report = transcript.substr(before.size());
    EXPECT_TRUE(std::regex_match(
        report, std::regex("\r\nInput past end of file in module PIPEVAL  at address [0-9A-F]{4}:[0-9A-F]{4}\r\n")))
        << report;
    EXPECT_EQ(transcript.find('\x1b'), std::string::npos);
}

// Runs the program on the terminal with both standard streams redirected: it
// must end by itself, write nothing to the terminal and leave it as it was.
std::string runBatch(const std::string& answers) {
    ScratchFile in("answers", answers);
    ScratchFile out("transcript");
    PtyTerminal::Options options;
    options.stdinFile = in.path();
    options.stdoutFile = out.path();
    PtyTerminal t({kProgramUnderTest}, options);
    EXPECT_TRUE(t.waitForExit()) << "waits for something";
    EXPECT_EQ(t.exitCode(), 0);
    EXPECT_EQ(t.output(), "");
    EXPECT_EQ(termiosDifferences(t.termiosBefore(), t.termiosNow()), std::vector<std::string>{});
    return out.contents();
}

TEST(RedirectedInput, LinesEndedByLineFeedsRunTheDialogueToTheEndOfTheAnswers) {
    // The report follows the menu prompt's "? " on a line of its own.
    expectEndsWithInputPastEnd(runBatch(joinedLines(workedLines(), "\n")), workedTranscriptToMenu());
}

TEST(RedirectedInput, CarriageReturnLineFeedEndsALineOnce) {
    expectEndsWithInputPastEnd(runBatch(joinedLines(workedLines(), "\r\n")), workedTranscriptToMenu());
}

TEST(RedirectedInput, LastLineWithoutItsEndIsNotTaken) {
    std::vector<std::string> lines = workedLines();
    std::string answers = joinedLines(lines, "\n");
    answers.pop_back();  // "6" without its line end
    std::vector<std::string> rows = workedPromptRows();
    std::string seventh = rows.back();
    rows.pop_back();
    expectEndsWithInputPastEnd(runBatch(answers), "\f" + joinedLines(rows, "\n") + seventh);
}

TEST(RedirectedInput, ByteThreeIsTheBreakKey) {
    std::string transcript = runBatch("1000\n12\x03" "24\n");
    EXPECT_EQ(transcript, "\f" + std::string(kPrompt1) + "1000\n" + std::string(kPrompt2) + "12*Break*");
}

TEST(RedirectedInput, WithTheScreenOnTheTerminalShowsTheDialogueAndTheReportThenEndsAtOnce) {
    ScratchFile in("answers", joinedLines(workedLines(), "\n"));
    PtyTerminal::Options options;
    options.stdinFile = in.path();
    PtyTerminal t({kProgramUnderTest}, options);
    ASSERT_TRUE(t.waitForExit()) << t.screenText();  // no key is typed
    EXPECT_EQ(t.exitCode(), 0);

    // What the screen showed before each clear: the seven typed prompts before
    // the result screen, and last the result screen with the report on the row
    // below the menu prompt, before the display was given back.
    std::vector<std::vector<std::string>> shownScreens;
    for (const auto& rows : t.screensBeforeErasing())
        if (rows != screenRows({})) shownScreens.push_back(rows);
    ASSERT_FALSE(shownScreens.empty());
    std::vector<std::string> prompts = workedPromptRows();
    EXPECT_NE(std::find(shownScreens.begin(), shownScreens.end(), screenRows(prompts)), shownScreens.end());
    std::vector<std::string> expected = workedResultScreen().rows;
    const std::vector<std::string>& shown = shownScreens.back();
    for (int row = 1; row <= 20; ++row) EXPECT_EQ(shown[row - 1], expected[row - 1]) << "row " << row;
    EXPECT_TRUE(std::regex_match(
        shown[20], std::regex("Input past end of file in module PIPEVAL  at address [0-9A-F]{4}:[0-9A-F]{4} *")))
        << shown[20];
    for (int row = 22; row <= kRows; ++row) EXPECT_EQ(shown[row - 1], padded("")) << "row " << row;
    EXPECT_EQ(t.output().find(std::string(kHitAnyKey)), std::string::npos);
    // Given back, the terminal keeps those rows, the results with the report,
    // where the shell's prompt would otherwise stand alone.
    expectTerminalAsFoundWithRowsLeft(t, shown);
}

// The last screen the terminal showed with the answers from a file, before the
// display was given back.
std::vector<std::string> lastScreenShown(const std::string& answers) {
    ScratchFile in("answers", answers);
    PtyTerminal::Options options;
    options.stdinFile = in.path();
    PtyTerminal t({kProgramUnderTest}, options);
    EXPECT_TRUE(t.waitForExit()) << t.screenText();
    return lastScreenShown(t);
}

// The transcript's lines after its last clear screen, CR LF and LF both line
// ends; the last line is the one the cursor was left on.
std::vector<std::string> linesAfterLastClear(const std::string& transcript) {
    std::vector<std::string> lines(1);
    for (std::size_t i = transcript.rfind('\f') + 1; i < transcript.size(); ++i) {
        if (transcript[i] == '\r') continue;
        if (transcript[i] == '\n')
            lines.emplace_back();
        else
            lines.back() += transcript[i];
    }
    return lines;
}

// A long typed line takes as many lines in the transcript as rows on the
// screen; one that fills column 80 is followed by the empty row the editor's
// move to the next row leaves.
TEST(RedirectedInput, TranscriptLinesAreTheRowsTheTerminalShows) {
    const std::string fillsRow = "123456789012345678";  // from column 63 to 80
    const std::vector<std::string> cases = {
        "1000\r" + fillsRow + "\r",
        "1000\r" + std::string(100, '7') + "\r",
        joinedLines(workedLines(), "\r") + std::string(21, 'x') + "\r" + std::string(150, 'y') + "\r",
    };
    for (const std::string& answers : cases) {
        SCOPED_TRACE(answers);
        std::vector<std::string> lines = linesAfterLastClear(runBatch(answers));
        std::vector<std::string> shown = lastScreenShown(answers);
        // The text area's 24 rows hold the last lines, after a scroll too.
        std::size_t first = lines.size() > 24 ? lines.size() - 24 : 0;
        for (std::size_t row = 0; row < shown.size(); ++row) {
            std::string line = first + row < lines.size() ? lines[first + row] : "";
            EXPECT_EQ(padded(line), shown[row]) << "row " << row + 1;
        }
    }
    std::vector<std::string> issueExample = linesAfterLastClear(runBatch("1000\r" + fillsRow + "\r"));
    ASSERT_GE(issueExample.size(), 4u);
    EXPECT_EQ(issueExample[1], std::string(kPrompt2) + fillsRow);
    EXPECT_EQ(issueExample[2], "");
    EXPECT_EQ(issueExample[3], kPrompt3);
}

// With the keys from a pipe and the screen on the terminal, Ctrl+C typed at the
// terminal neither ends the program nor shows: the program ends at the end of
// its input as usual.
TEST(RedirectedInput, InterruptKeyAtTheTerminalIsTakenOverToo) {
    char dir[] = "/tmp/pipeval-fifo-XXXXXX";
    ASSERT_NE(::mkdtemp(dir), nullptr);
    std::string fifo = std::string(dir) + "/keys";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    int writer = ::open(fifo.c_str(), O_RDWR | O_CLOEXEC);  // does not wait for a reader
    ASSERT_GE(writer, 0);
    PtyTerminal::Options options;
    options.stdinFile = fifo;
    PtyTerminal t({kProgramUnderTest}, options);
    ASSERT_EQ(::write(writer, "1000\n", 5), 5);
    ASSERT_TRUE(t.waitForText(2, "ENTER OUTSIDE DIAMETER OF PIPE (D) INCHES")) << t.screenText();
    t.type("\x03x");
    t.settle();
    EXPECT_TRUE(t.running());
    EXPECT_EQ(t.rowText(2), padded("ENTER OUTSIDE DIAMETER OF PIPE (D) INCHES                   ? "));
    ::close(writer);  // the end of the input
    ASSERT_TRUE(t.waitForExit()) << t.screenText();
    EXPECT_EQ(t.exitCode(), 0);
    EXPECT_NE(t.output().find("Input past end of file in module PIPEVAL "), std::string::npos);
    expectTerminalAsFoundWithRowsLeft(t, lastScreenShown(t));
    ::unlink(fifo.c_str());
    ::rmdir(dir);
}

}  // namespace
}  // namespace pipeval::e2e
