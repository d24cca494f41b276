#include "platform/transcript.h"

#include <gtest/gtest.h>

#include "console/console.h"

namespace pipeval {
namespace {

struct TranscriptTest : ::testing::Test {
    std::string written;
    int writes = 0;
    Transcript transcript{[this](std::string_view text) {
        written += text;
        ++writes;
    }};
    Console& screen = console();

    void SetUp() override {
        screen.reset();
        screen.attach(&transcript);
    }
    void TearDown() override { screen.attach(nullptr); }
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

}  // namespace
}  // namespace pipeval
