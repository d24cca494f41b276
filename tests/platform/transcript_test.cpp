#include "platform/transcript.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "console/console.h"
#include "console/input.h"
#include "console/line_editor.h"
#include "dialogue/cycle.h"
#include "runtime/runtime.h"
#include "runtime/session.h"
#include "support/recording_host.h"
#include "support/scripted_keyboard.h"

namespace pipeval {
namespace {

struct TranscriptTest : ::testing::Test {
    std::string written;
    int writes = 0;
    Transcript transcript{[this](std::string_view text) {
        written += text;
        ++writes;
    }};
    Console screen;

    void SetUp() override { screen.attach(&transcript); }
};

TEST_F(TranscriptTest, RecordsWhatThePrintingDoesAsPlainText) {
    screen.setScreenMode(0, 0, 0, {});  // re-establishes the display: no clear-screen statement
    screen.setColours(14, 1, 0);
    screen.clearScreen();
    screen.printText("MAOP? ", ItemEnd::noLineEnd);
    screen.recordTypedLine("1440", 7);
    screen.lineEnd();
    screen.printText("P =", ItemEnd::withLineEnd);
    screen.putChar(1);
    screen.putChar(127);
    screen.putChar(200);
    screen.putChar(13);  // a line end
    EXPECT_EQ(written, "");  // nothing before a flush
    transcript.flush();
    EXPECT_EQ(written, "\fMAOP? 1440\nP =\n\u263A\u2302\u255A\n");
    EXPECT_EQ(written.find('\x1b'), std::string::npos);
}

TEST_F(TranscriptTest, WrapOfAFullRowIsALineEnd) {
    screen.printText(std::string(85, 'x'), ItemEnd::noLineEnd);
    transcript.flush();
    EXPECT_EQ(written, std::string(80, 'x') + "\n" + std::string(5, 'x'));
}

TEST_F(TranscriptTest, TypedCodesOutsideAsciiAreTheirGlyphs) {
    screen.recordTypedLine("a\x81", 1);
    transcript.flush();
    EXPECT_EQ(written, "a\u00FC");
}

// The editor's rows: from the start column to column 80, then 80 a row; a line
// that fills its last row moves the cursor on, which is a line end too.
TEST_F(TranscriptTest, TypedLineIsBrokenWhereTheEditorBreaksItOnTheScreen) {
    struct Case {
        int startColumn;
        std::string text;
        std::string expected;
    };
    const std::string x80(80, 'x');
    const Case cases[] = {
        {1, "", ""},
        {80, "", ""},
        {63, std::string(17, '1'), std::string(17, '1')},
        {63, std::string(18, '1'), std::string(18, '1') + "\n"},
        {63, std::string(19, '1'), std::string(18, '1') + "\n1"},
        {80, "ab", "a\nb"},
        {1, x80, x80 + "\n"},
        {1, std::string(255, 'x'), x80 + "\n" + x80 + "\n" + x80 + "\n" + std::string(15, 'x')},
        {60, std::string(100, 'x'), std::string(21, 'x') + "\n" + std::string(79, 'x')},
        {79, "ab\x81", "ab\n\u00FC"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.startColumn) + ": " + c.text);
        written.clear();
        screen.recordTypedLine(c.text, c.startColumn);
        transcript.flush();
        EXPECT_EQ(written, c.expected);
    }
}

TEST_F(TranscriptTest, WritesInLargePiecesNotPerCharacter) {
    for (int i = 0; i < 100000; ++i) screen.putChar('7');
    transcript.flush();
    // a row is left only when the next character comes: 1249 wraps
    EXPECT_EQ(written.size(), 100000u + 1249u);
    EXPECT_LE(writes, 3);
    transcript.flush();
    EXPECT_LE(writes, 3);  // an empty flush writes nothing
}

// What a signal handler would send: everything put since the last flush, whole.
TEST_F(TranscriptTest, UnflushedIsWhatWasPutSinceTheLastFlush) {
    screen.putText("1000");
    screen.lineEnd();
    EXPECT_EQ(transcript.unflushed(), "1000\n");
    EXPECT_EQ(written, "");
    transcript.flush();
    EXPECT_EQ(transcript.unflushed(), "");
    screen.putChar('7');
    EXPECT_EQ(transcript.unflushed(), "7");
    EXPECT_EQ(written, "1000\n");
}

// ---- the transcript beside the cell model, through the whole dialogue -------------

// The transcript since the last clear screen, split at its line ends: the last
// line is the one the cursor is on.
std::vector<std::string> linesSinceLastClear(const std::string& transcript) {
    std::size_t clear = transcript.rfind('\f');
    std::size_t start = clear == std::string::npos ? 0 : clear + 1;
    std::vector<std::string> lines(1);
    for (std::size_t i = start; i < transcript.size(); ++i) {
        if (transcript[i] == '\n')
            lines.emplace_back();
        else
            lines.back() += transcript[i];
    }
    return lines;
}

// Empty when the transcript's last lines hold rows 1 to the cursor's row of
// the cell model, one for one; otherwise the first row that differs.
std::string differenceFromScreen(const std::string& transcript, const Console& screen) {
    std::vector<std::string> lines = linesSinceLastClear(transcript);
    const int rows = screen.cursorRow();
    if (static_cast<int>(lines.size()) < rows)
        return std::to_string(lines.size()) + " lines for " + std::to_string(rows) + " rows";
    for (int row = 1; row <= rows; ++row) {
        std::string line = lines[lines.size() - static_cast<std::size_t>(rows - row) - 1];
        std::string shown = screen.rowText(row);
        if (line.size() > shown.size() || line + std::string(shown.size() - line.size(), ' ') != shown)
            return "row " + std::to_string(row) + "\n screen:     [" + shown + "]\n transcript: [" + line + "]";
    }
    if (static_cast<int>(lines.back().size()) + 1 != screen.cursorColumn())
        return "cursor in column " + std::to_string(screen.cursorColumn()) + ", last line [" + lines.back() + "]";
    return "";
}

// The transcript that also notes when a typed line has ended.
class LineWatchingTranscript : public Transcript {
public:
    using Transcript::Transcript;
    void lineTyped(std::string_view text, int startColumn) override {
        Transcript::lineTyped(text, startColumn);
        lineOpen = false;
    }
    bool lineOpen = false;
};

// Compares the transcript with the screen at the start of every line, when the
// prompt is shown and nothing is typed yet; the keys come from a scripted
// keyboard, which a test may fill as the dialogue goes.
class ComparingKeyboard : public Keyboard {
public:
    ComparingKeyboard(LineWatchingTranscript& transcript, const std::string& written, const Console& screen)
        : transcript_(transcript), written_(written), screen_(screen) {}

    bool keyWaiting() override { return keys.keyWaiting(); }
    std::optional<Key> nextKey() override {
        if (!transcript_.lineOpen) startLine();
        return keys.nextKey();
    }
    void discardPending() override { keys.discardPending(); }

    ScriptedKeyboard keys;
    std::function<void()> atLineStart;
    std::string difference;  // the first one found
    int comparisons = 0;

private:
    void startLine() {
        transcript_.lineOpen = true;
        transcript_.flush();
        ++comparisons;
        if (difference.empty()) difference = differenceFromScreen(written_, screen_);
        if (atLineStart) atLineStart();
    }

    LineWatchingTranscript& transcript_;
    const std::string& written_;
    const Console& screen_;
};

class TranscriptBesideTheScreen : public ::testing::Test {
protected:
    // Also called again inside a test that runs a table of cases: a fresh session each time.
    void SetUp() override {
        written.clear();
        session.emplace();
        session->host = &host;
        console().attach(&transcript);
    }
    // The whole dialogue with redirected output, until the keys run out.
    void runDialogue(Keyboard& keys) {
        session->keyboard = &keys;
        SessionScope installed(*session);
        try {
            runEvaluationCycle();
        } catch (const ProgramEnded&) {
        }
    }
    Console& console() { return session->console; }

    RecordingHost host;
    std::optional<Session> session;
    std::string written;
    LineWatchingTranscript transcript{[this](std::string_view piece) { written += piece; }};
};

std::string digits(std::size_t count) {
    std::string line;
    for (std::size_t i = 0; i < count; ++i) line += static_cast<char>('1' + i % 9);
    return line;
}

std::vector<std::string> workedThenMenu(std::vector<std::string> menuLines) {
    std::vector<std::string> lines = {"1000", "24", ".375", "52000", ".72", ".1", "6"};
    lines.insert(lines.end(), menuLines.begin(), menuLines.end());
    return lines;
}

// Data prompts are 60 characters and "? ", so a line is typed from column 63;
// the menu prompt's "? " ends in column 59 of its second row. The two are
// compared at every prompt, the one after the last line too.
TEST_F(TranscriptBesideTheScreen, TypedLinesTakeTheRowsTheScreenShowsThemOn) {
    struct Case {
        const char* name;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"17 characters: ends in column 79", {"1000", digits(17)}},
        {"18 characters: fills column 80", {"1000", digits(18)}},
        {"19 characters: wraps", {"1000", digits(19)}},
        {"100 characters", {"1000", digits(100)}},
        {"255 characters", {"1000", digits(255)}},
        {"after a refusal", {"1000", "x", digits(100)}},
        {"menu: ends in column 79", workedThenMenu({std::string(20, 'x')})},
        {"menu: fills column 80", workedThenMenu({std::string(21, 'x')})},
        {"menu: near the bottom, the text area scrolls",
         workedThenMenu({std::string(100, 'x'), std::string(255, 'y'), std::string(180, 'z')})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        ComparingKeyboard keys(transcript, written, console());
        for (const std::string& line : c.lines) keys.keys.type(line).type("\r").endBurst();
        runDialogue(keys);
        EXPECT_EQ(keys.difference, "");
        EXPECT_EQ(keys.comparisons, static_cast<int>(c.lines.size()) + 1);
    }
}

// A prompt that fills its row leaves the line-full state: the typed line starts
// in column 1 of the next row.
TEST_F(TranscriptBesideTheScreen, ALineAfterAPromptThatFillsItsRowBreaksFromColumn1) {
    ScriptedKeyboard keys;
    keys.type(std::string(80, '7')).type("\r");
    double field = 0;
    inputNumber(console(), keys, std::string(78, 'P'), field);
    transcript.flush();
    EXPECT_EQ(written, std::string(78, 'P') + "? \n" + std::string(80, '7') + "\n\n");
    EXPECT_EQ(differenceFromScreen(written, console()), "");
}

// Answers made up as the dialogue asks, typed ahead as from redirected input.
// Now and then an answer is long (spaces or zeros around the value, erased junk
// before it, rubbed-out junk after it) or refused.
class AnswerMaker {
public:
    explicit AnswerMaker(std::uint64_t seed) : random_(seed) {}

    std::string answerAt(const std::string& promptRow) { return dressed(valueFor(promptRow)); }
    int menuPrompts = 0;

private:
    std::size_t below(std::size_t n) { return static_cast<std::size_t>(random_() % n); }

    std::string valueFor(const std::string& promptRow) {
        static const std::vector<std::pair<std::string, std::vector<std::string>>> values = {
            {"FURTHER EVALU", {""}},  // the acknowledge prompts of a deep or shallow defect
            {"(MAOP)", {"1000"}},
            {"DIAMETER", {"24"}},
            {"THICKNESS", {".375"}},
            {"(SMYS)", {"52000"}},
            {"FACTOR", {".72"}},
            {"DEPTH", {".1", ".2", ".03", ".35"}},
            {"LENGTH", {"6", "2", "20"}},
            {"TO QUIT.", {"1", "2"}},
        };
        for (const auto& [label, choices] : values) {
            if (promptRow.find(label) == std::string::npos) continue;
            if (label == "TO QUIT.") ++menuPrompts;
            return choices[below(choices.size())];
        }
        ADD_FAILURE() << "no known prompt on the cursor's row: " << promptRow;
        return "";
    }

    std::string junk(std::size_t most) {
        std::string text(1 + below(most), ' ');
        for (char& c : text) c = static_cast<char>('a' + below(26));
        return text;
    }

    std::string dressed(const std::string& value) {
        const std::size_t room = kMaxLineLength - value.size();
        switch (below(8)) {
            case 0: return std::string(below(room + 1), ' ') + value;
            case 1: return value + std::string(below(room + 1), ' ');
            case 2: return std::string(below(room + 1), '0') + value;
            case 3: return junk(kMaxLineLength);                   // refused
            case 4: return junk(kMaxLineLength) + "\x1b" + value;  // Esc erases the junk
            case 5: {
                std::string tail = junk(room);
                return value + tail + std::string(tail.size(), '\b');  // rubbed out again
            }
            default: return value;
        }
    }

    std::mt19937_64 random_;
};

TEST_F(TranscriptBesideTheScreen, RandomDialoguesKeepTheTranscriptOnTheScreensRows) {
    constexpr int kRuns = 300;
    constexpr std::uint64_t kFirstSeed = 1000;
    int menuPrompts = 0;
    for (int run = 0; run < kRuns; ++run) {
        const std::uint64_t seed = kFirstSeed + static_cast<std::uint64_t>(run);
        SetUp();
        ComparingKeyboard keys(transcript, written, console());
        AnswerMaker answers(seed);
        int linesLeft = 20 + static_cast<int>(seed % 80);
        keys.atLineStart = [&] {
            if (linesLeft-- == 0) return;
            keys.keys.type(answers.answerAt(console().rowText(console().cursorRow()))).type("\r");
        };
        runDialogue(keys);
        menuPrompts += answers.menuPrompts;
        ASSERT_EQ(keys.difference, "") << "seed " << seed;
    }
    EXPECT_GE(menuPrompts, kRuns);  // the runs get through to the menu, again and again
}

}  // namespace
}  // namespace pipeval
