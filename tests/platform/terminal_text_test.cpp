/*
 * Checks the text, colour and mode helpers of the terminal layer by calling them on fixed values
 * and comparing the results, so no terminal is needed. The tests share no state and can run in any
 * order.
 */
#include "platform/terminal_text.h"

#include <gtest/gtest.h>

#include "platform/codepage.h"
#include "platform/raw_mode.h"

namespace pipeval {
namespace {

TEST(Utf8, EncodesEveryLength) {
    struct Case {
        char32_t c;
        std::string bytes;
    };
    // One case for each UTF-8 length, one to four bytes. U+00FC is binary 11 111100: the upper
    // bits give the lead byte C3, the lower six give BC.
    for (const Case& c : {Case{U'A', "A"}, Case{U'\u00FC', "\xC3\xBC"}, Case{U'\u263A', "\xE2\x98\xBA"},
                          Case{U'\U0001F600', "\xF0\x9F\x98\x80"}}) {
        std::string out;
        appendUtf8(out, c.c);
        EXPECT_EQ(out, c.bytes);
    }
}

TEST(Utf8, EveryGlyphOfTheCodePageIsOneCharacter) {
    // Control codes such as 0 and 13 are included: they too must give a glyph, never an empty
    // string.
    for (int code = 0; code < 256; ++code) {
        std::string out;
        appendUtf8(out, glyphOf(static_cast<std::uint8_t>(code)));
        ASSERT_FALSE(out.empty());
        // one lead byte, the rest continuation bytes
        for (std::size_t i = 1; i < out.size(); ++i) ASSERT_EQ(static_cast<unsigned char>(out[i]) & 0xC0, 0x80);
    }
}

// A terminfo delay is removed only when complete, from $< to >, with or without the slash. A lone
// dollar sign or an unclosed $< is ordinary text and stays.
TEST(Padding, DelaysAreRemoved) {
    EXPECT_EQ(withoutPadding("\x1b[H$<5>\x1b[2J$<50/>"), "\x1b[H\x1b[2J");
    EXPECT_EQ(withoutPadding("cost $5"), "cost $5");
    EXPECT_EQ(withoutPadding("open $<3"), "open $<3");
}

TEST(WrapWords, BreaksBetweenWordsAndInsideLongOnes) {
    using Lines = std::vector<std::string>;
    // "please enlarge" would need 14 columns, while "enlarge it" needs exactly 10 and still fits.
    EXPECT_EQ(wrapWords("please enlarge it", 10), (Lines{"please", "enlarge it"}));
    EXPECT_EQ(wrapWords("please enlarge it", 80), (Lines{"please enlarge it"}));
    EXPECT_EQ(wrapWords("abcdefghij", 4), (Lines{"abcd", "efgh", "ij"}));
    // A width of zero gives no lines at all.
    EXPECT_EQ(wrapWords("a b", 0), Lines{});
}

TEST(Colours, PcColoursMapToTerminalColours) {
    // black blue green cyan red magenta brown grey, then the bright ones
    const int expected[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};
    // The two numberings swap the red and blue bits and keep green and bright: 1 becomes 4, 3
    // becomes 6, and 12 (1100) becomes 9 (1001).
    for (int pc = 0; pc < 16; ++pc) EXPECT_EQ(terminalColourOf(pc), expected[pc]) << pc;
}

TEST(Colours, LookOfAnAttributeByTerminal) {
    struct Case {
        std::uint8_t attribute;
        int colours;
        CellLook look;
    };
    // The low four bits are the foreground, the next three the background, and the top bit is
    // blinking. 0x1E is foreground 14 on background 1, which map to 11 and 4; with only 8 colours,
    // 11 becomes 3 plus bold. A colour of -1 means none is set.
    const Case cases[] = {
        {0x1E, 256, {11, 4, false, false}},  // yellow on blue
        {0x1E, 16, {11, 4, false, false}},
        {0x1E, 8, {3, 4, true, false}},      // yellow is bold brown
        {0x07, 8, {7, 0, false, false}},
        {0x9F, 256, {15, 4, false, true}},   // blinking bright white on blue
        {0x9F, 0, {-1, -1, false, true}},    // no colours
        {0x78, 8, {0, 7, true, false}},      // dark grey on grey: bold black
    };
    for (const Case& c : cases) EXPECT_EQ(cellLookOf(c.attribute, c.colours), c.look) << int(c.attribute) << "/" << c.colours;
}

TEST(RawMode, KeysArriveUnprocessedOutputStays) {
    // The starting values are set opposite to what raw mode needs, VMIN and VTIME included, so a
    // setting left untouched shows up as a failure.
    termios cooked{};
    cooked.c_iflag = ICRNL | IXON | IXOFF | BRKINT | IUTF8;
    cooked.c_oflag = OPOST | ONLCR;
    cooked.c_lflag = ECHO | ECHOE | ICANON | ISIG | IEXTEN;
    cooked.c_cc[VMIN] = 0;
    cooked.c_cc[VTIME] = 5;
    termios raw = rawModeOf(cooked);
    EXPECT_EQ(raw.c_lflag & (ECHO | ICANON | ISIG | IEXTEN), 0u);
    EXPECT_EQ(raw.c_iflag & (ICRNL | IXON | IXOFF | BRKINT), 0u);
    EXPECT_EQ(raw.c_iflag & IUTF8, static_cast<tcflag_t>(IUTF8));
    // Output processing stays on, so a line feed is still sent as CR LF.
    EXPECT_EQ(raw.c_oflag, cooked.c_oflag);
    // One byte and no timer: a read blocks until something arrives, rather than returning empty.
    EXPECT_EQ(raw.c_cc[VMIN], 1);
    EXPECT_EQ(raw.c_cc[VTIME], 0);
}

}  // namespace
}  // namespace pipeval
