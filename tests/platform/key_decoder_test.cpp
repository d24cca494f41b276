/*
 * Feeds terminal bytes with made-up times into a KeyDecoder and compares the keys and bells it
 * returns with expected lists. Tests of whole sequences go through decode, which pushes at time 0
 * and drains the decoder well after the delay; tests of timing call push, poll and deadline
 * themselves with exact times, so nothing sleeps. A table of common sequences and the capabilities
 * read by capabilityOf are both run against decoders built from four terminfo entries. The curses
 * helpers work on the library's global current terminal and switch back to the one they found
 * before freeing their own.
 */
#include "platform/key_decoder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

namespace pipeval {

// Printed by gtest when a comparison fails.
void PrintTo(const Key& k, std::ostream* os) {
    // Codes are printed as numbers, so a failure shows 27 or 8 instead of sending the raw control
    // character to the terminal.
    if (k.isCharacter()) *os << "char " << int(k.code);
    else *os << "special " << int(k.special);
    if (k.shift) *os << "+shift";
    if (k.ctrl) *os << "+ctrl";
    if (k.alt) *os << "+alt";
}

namespace {

// The capability `name` of the terminfo entry `term`, read independently of the decoder.
std::optional<std::string> capabilityOf(const char* term, const char* name);
// Sets up `current` as the curses terminal, loads the keys of `other`, and
// tells whether `current` is still the terminal in use afterwards.
bool currentTerminalStaysAcrossLoading(const char* current, const char* other);

// Times are plain numbers handed to push and poll. With the default delay of 25 used here, bytes
// pushed at 0 are due at 25, so a poll at 1000 finds nothing still waiting.
constexpr std::int64_t kLater = 1000;  // well past any Esc delay

Key ch(unsigned char c) { return Key::character(c); }
// Fills the fields by position: the code, no special key, then three flags of which just the last,
// Alt, is set.
Key alt(unsigned char c) { return Key{c, SpecialKey::none, false, false, true}; }
Key sp(SpecialKey s) { return Key::of(s); }
Key shift(SpecialKey s) { return Key::of(s, true); }
Key ctrl(SpecialKey s) { return Key::of(s, false, true); }
Key altOf(SpecialKey s) { return Key::of(s, false, false, true); }
// The three flags go in the order shift, ctrl, alt. All are bool, so swapped arguments would still
// compile and expect the wrong key.
Key mods(SpecialKey s, bool sh, bool c, bool a) { return Key::of(s, sh, c, a); }

// Everything the decoder gives for `bytes` pushed at once, then after the delay.
std::vector<DecodedInput> decode(KeyDecoder& d, std::string_view bytes) {
    // Each call pushes at time 0 again, even on a decoder already polled at kLater. That works
    // because the loop below empties the decoder before returning.
    d.push(bytes, 0);
    // poll gives one item per call and nullopt when there is none, so the list keeps the order of
    // the keys and would also show any surplus ones.
    std::vector<DecodedInput> out;
    while (auto item = d.poll(kLater)) out.push_back(*item);
    return out;
}

// Takes keys alone; lists that contain a Bell are written out as vectors in the tests. An empty
// list stands for input that types nothing.
std::vector<DecodedInput> keys(std::initializer_list<Key> ks) {
    return std::vector<DecodedInput>(ks.begin(), ks.end());
}

struct Case {
    const char* what;
    // A std::string and not a C string, because the Ctrl+2 row is a single zero byte, which would
    // otherwise count as no bytes at all.
    std::string bytes;
    Key expected;
};

// What xterm-compatible terminals, tmux, screen, the Linux console and rxvt
// send for the keys of the line editor, whatever TERM says.
const std::vector<Case>& conventionalSequences() {
    // The modifier parameter is 1 plus a sum of bits: Shift 1, Alt 2, Ctrl 4, Meta 8. So 5 is
    // Ctrl, 6 is Ctrl+Shift (1+1+4), 7 is Ctrl+Alt (1+2+4) and 9 is Meta. Where a character code
    // comes with Ctrl, its control code is expected: 97 with modifier 5 gives 1, and 98 with
    // modifier 7 gives Alt with 2. Literals such as "\x1b" "a" are split because a hex escape
    // would take the following digit or letter a to f as part of itself.
    static const std::vector<Case> cases = {
        {"Up CSI", "\x1b[A", sp(SpecialKey::up)},
        {"Down SS3", "\x1bOB", sp(SpecialKey::down)},
        {"Right CSI", "\x1b[C", sp(SpecialKey::right)},
        {"Left SS3", "\x1bOD", sp(SpecialKey::left)},
        {"Home CSI H", "\x1b[H", sp(SpecialKey::home)},
        {"Home SS3 H", "\x1bOH", sp(SpecialKey::home)},
        {"Home 1~", "\x1b[1~", sp(SpecialKey::home)},
        {"Home rxvt 7~", "\x1b[7~", sp(SpecialKey::home)},
        {"End CSI F", "\x1b[F", sp(SpecialKey::end)},
        {"End SS3 F", "\x1bOF", sp(SpecialKey::end)},
        {"End 4~", "\x1b[4~", sp(SpecialKey::end)},
        {"End rxvt 8~", "\x1b[8~", sp(SpecialKey::end)},
        {"Ins", "\x1b[2~", sp(SpecialKey::insert)},
        {"Del", "\x1b[3~", sp(SpecialKey::del)},
        {"PgUp", "\x1b[5~", sp(SpecialKey::pageUp)},
        {"PgDn", "\x1b[6~", sp(SpecialKey::pageDown)},
        {"Ctrl+Left", "\x1b[1;5D", ctrl(SpecialKey::left)},
        {"Ctrl+Right", "\x1b[1;5C", ctrl(SpecialKey::right)},
        {"Ctrl+Home", "\x1b[1;5H", ctrl(SpecialKey::home)},
        {"Ctrl+End", "\x1b[1;5F", ctrl(SpecialKey::end)},
        {"Ctrl+PgUp", "\x1b[5;5~", ctrl(SpecialKey::pageUp)},
        {"Ctrl+PgDn", "\x1b[6;5~", ctrl(SpecialKey::pageDown)},
        {"Ctrl+Left SS3 modifier", "\x1bO5D", ctrl(SpecialKey::left)},
        {"Shift+Up", "\x1b[1;2A", shift(SpecialKey::up)},
        {"Alt+Left", "\x1b[1;3D", altOf(SpecialKey::left)},
        {"Ctrl+Shift+Right", "\x1b[1;6C", mods(SpecialKey::right, true, true, false)},
        {"Ctrl+Alt+Del", "\x1b[3;7~", mods(SpecialKey::del, false, true, true)},
        {"Meta counts as Alt", "\x1b[1;9D", altOf(SpecialKey::left)},
        {"Shift+Tab", "\x1b[Z", sp(SpecialKey::shiftTab)},
        {"F1", "\x1bOP", sp(SpecialKey::f1)},
        {"F2", "\x1bOQ", sp(SpecialKey::f2)},
        {"F3", "\x1bOR", sp(SpecialKey::f3)},
        {"F4", "\x1bOS", sp(SpecialKey::f4)},
        {"F1 vt220", "\x1b[11~", sp(SpecialKey::f1)},
        {"F4 vt220", "\x1b[14~", sp(SpecialKey::f4)},
        {"F5", "\x1b[15~", sp(SpecialKey::f5)},
        {"F6", "\x1b[17~", sp(SpecialKey::f6)},
        {"F7", "\x1b[18~", sp(SpecialKey::f7)},
        {"F8", "\x1b[19~", sp(SpecialKey::f8)},
        {"F9", "\x1b[20~", sp(SpecialKey::f9)},
        {"F10", "\x1b[21~", sp(SpecialKey::f10)},
        {"F11", "\x1b[23~", sp(SpecialKey::f11)},
        {"F12", "\x1b[24~", sp(SpecialKey::f12)},
        {"Shift+F1", "\x1b[1;2P", shift(SpecialKey::f1)},
        {"Ctrl+F4", "\x1b[1;5S", ctrl(SpecialKey::f4)},
        {"Ctrl+Shift+F3", "\x1b[1;6R", mods(SpecialKey::f3, true, true, false)},
        {"Shift+F1 SS3 modifier", "\x1bO2P", shift(SpecialKey::f1)},
        {"Ctrl+F5", "\x1b[15;5~", ctrl(SpecialKey::f5)},
        {"Shift+F10", "\x1b[21;2~", shift(SpecialKey::f10)},
        {"Alt+F12", "\x1b[24;3~", altOf(SpecialKey::f12)},
        {"Linux F1", "\x1b[[A", sp(SpecialKey::f1)},
        {"Linux F5", "\x1b[[E", sp(SpecialKey::f5)},
        {"Linux Shift+F3", "\x1b[25~", shift(SpecialKey::f3)},
        {"Linux Shift+F6", "\x1b[29~", shift(SpecialKey::f6)},
        {"Linux Shift+F10", "\x1b[34~", shift(SpecialKey::f10)},
        {"rxvt Shift+Right", "\x1b[c", shift(SpecialKey::right)},
        {"rxvt Ctrl+Left", "\x1bOd", ctrl(SpecialKey::left)},
        {"rxvt Ctrl+Home", "\x1b[7^", ctrl(SpecialKey::home)},
        {"rxvt Ctrl+PgDn", "\x1b[6^", ctrl(SpecialKey::pageDown)},
        {"rxvt Shift+Ins", "\x1b[2$", shift(SpecialKey::insert)},
        {"rxvt Ctrl+F1", "\x1b[11^", ctrl(SpecialKey::f1)},
        {"rxvt Ctrl+Shift+F2", "\x1b[12@", mods(SpecialKey::f2, true, true, false)},
        {"Alt by a second ESC", "\x1b\x1b[D", altOf(SpecialKey::left)},
        {"Alt+letter", "\x1b" "a", alt('a')},
        {"Alt+Shift+letter", "\x1bZ", alt('Z')},
        {"Alt+digit", "\x1b" "7", alt('7')},
        {"Alt+minus", "\x1b-", alt('-')},
        {"Alt+equals", "\x1b=", alt('=')},
        {"Alt+Backspace", "\x1b\x7f", alt(8)},
        {"Alt+Ctrl+C stays apart from the break", "\x1b\x03", alt(3)},
        {"Backspace as DEL", "\x7f", ch(8)},
        {"Ctrl+H", "\x08", ch(8)},
        {"Enter", "\r", ch(13)},
        {"Ctrl+J", "\n", ch(10)},
        {"Tab", "\t", ch(9)},
        {"Ctrl+C", "\x03", ch(3)},
        {"Ctrl+A", "\x01", ch(1)},
        {"Ctrl+Z", "\x1a", ch(26)},
        {"Ctrl+2 / Ctrl+@ / Ctrl+Space", std::string("\0", 1), ch(0)},
        {"Ctrl+backslash", "\x1c", ch(28)},
        {"Ctrl+]", "\x1d", ch(29)},
        {"Ctrl+^", "\x1e", ch(30)},
        {"Ctrl+_", "\x1f", ch(31)},
        {"keypad Enter", "\x1bOM", ch(13)},
        {"keypad 0", "\x1bOp", ch('0')},
        {"keypad minus", "\x1bOm", ch('-')},
        {"modifyOtherKeys Ctrl+a", "\x1b[27;5;97~", ch(1)},
        {"CSI u Ctrl+Alt+b", "\x1b[98;7u", alt(2)},
        {"CSI u Shift+Tab", "\x1b[9;2u", sp(SpecialKey::shiftTab)},
        {"CSI u Ctrl+2", "\x1b[50;5u", ch(0)},
    };
    return cases;
}

// The parameter is the name of a terminfo entry, which must be installed where the tests run.
class TerminfoDecoding : public ::testing::TestWithParam<const char*> {};

// Every conventional sequence decodes the same under each entry: the entries
// only add to the conventions, they do not contradict them.
TEST_P(TerminfoDecoding, ConventionalSequencesGiveTheirKeys) {
    // One decoder serves the whole table, so bytes left over from one row would spoil the next and
    // be noticed there.
    KeyDecoder d(terminfoKeySequences(GetParam()));
    for (const auto& c : conventionalSequences())
        EXPECT_EQ(decode(d, c.bytes), keys({c.expected})) << c.what;
}

// Pairs a terminfo capability name with the key its string must decode to; the bytes themselves
// come from the entry at run time.
struct CapabilityCase {
    const char* capability;
    Key expected;
};

// What the entry itself says each key sends decodes to that key.
TEST_P(TerminfoDecoding, SequencesOfTheEntryGiveTheirKeys) {
    const char* term = GetParam();
    // Function keys above 12 are numbered in blocks of twelve, one block for each modifier: kf13
    // to kf24 are Shift, from kf25 Ctrl, from kf37 Ctrl+Shift, from kf49 Alt. So kf24 is 12 + 12,
    // Shift+F12. In names such as kLFT5 and kDC3 the last digit is the same modifier number as in
    // the sequences above, and kLFT without a digit is Shift.
    static const CapabilityCase caps[] = {
        {"kcuu1", sp(SpecialKey::up)},       {"kcud1", sp(SpecialKey::down)},
        {"kcub1", sp(SpecialKey::left)},     {"kcuf1", sp(SpecialKey::right)},
        {"khome", sp(SpecialKey::home)},     {"kend", sp(SpecialKey::end)},
        {"kich1", sp(SpecialKey::insert)},   {"kdch1", sp(SpecialKey::del)},
        {"kpp", sp(SpecialKey::pageUp)},     {"knp", sp(SpecialKey::pageDown)},
        {"kcbt", sp(SpecialKey::shiftTab)},  {"kbs", ch(8)},
        {"kf1", sp(SpecialKey::f1)},         {"kf2", sp(SpecialKey::f2)},
        {"kf3", sp(SpecialKey::f3)},         {"kf4", sp(SpecialKey::f4)},
        {"kf5", sp(SpecialKey::f5)},         {"kf6", sp(SpecialKey::f6)},
        {"kf7", sp(SpecialKey::f7)},         {"kf8", sp(SpecialKey::f8)},
        {"kf9", sp(SpecialKey::f9)},         {"kf10", sp(SpecialKey::f10)},
        {"kf11", sp(SpecialKey::f11)},       {"kf12", sp(SpecialKey::f12)},
        {"kLFT5", ctrl(SpecialKey::left)},   {"kRIT5", ctrl(SpecialKey::right)},
        {"kHOM5", ctrl(SpecialKey::home)},   {"kEND5", ctrl(SpecialKey::end)},
        {"kPRV5", ctrl(SpecialKey::pageUp)}, {"kNXT5", ctrl(SpecialKey::pageDown)},
        {"kLFT", shift(SpecialKey::left)},   {"kDC3", altOf(SpecialKey::del)},
        {"kf13", shift(SpecialKey::f1)},     {"kf24", shift(SpecialKey::f12)},
        {"kf25", ctrl(SpecialKey::f1)},      {"kf37", mods(SpecialKey::f1, true, true, false)},
        {"kf49", altOf(SpecialKey::f1)},
    };
    // Counts the capabilities really compared, since those an entry lacks are skipped.
    int found = 0;
    KeyDecoder d(terminfoKeySequences(term));
    for (const auto& c : caps) {
        auto bytes = capabilityOf(term, c.capability);
        if (!bytes) continue;
        ++found;
        // A copy, because the table is static and shared by the runs for all four entries; the
        // exception for linux must not stay in it.
        Key expected = c.expected;
        // The Linux console numbers its shifted function keys from Shift+F3.
        if (std::string(term) == "linux" && std::string(c.capability) == "kf13") expected = shift(SpecialKey::f3);
        EXPECT_EQ(decode(d, *bytes), keys({expected})) << term << " " << c.capability;
    }
    // 24 is the twelve editing keys from kcuu1 to kbs plus F1 to F12. Without this check an entry
    // that isn't installed would skip every row and pass.
    EXPECT_GE(found, 24) << "the entry lacks the basic key capabilities";
}

// Runs both TerminfoDecoding tests once for each of the four entries.
INSTANTIATE_TEST_SUITE_P(Entries, TerminfoDecoding,
                         ::testing::Values("xterm-256color", "tmux-256color", "screen-256color", "linux"),
                         [](const auto& info) {
                             std::string name = info.param;
                             // gtest accepts only letters, digits and underscores in these names,
                             // so xterm-256color becomes xterm_256color.
                             for (char& c : name)
                                 if (c == '-') c = '_';
                             return name;
                         });

// An entry that cannot be found is answered with an empty list, not with an exception or a crash.
TEST(TerminfoKeys, UnknownEntryGivesNoSequences) {
    EXPECT_TRUE(terminfoKeySequences("no-such-terminal-xyz").empty());
    EXPECT_TRUE(terminfoKeySequences("").empty());
}

// The terminal layer has its own curses terminal set up when the keyboard is made.
TEST(TerminfoKeys, ReadingAnEntryLeavesTheCurrentTerminalAlone) {
    // The two entries must differ in what Up sends, because the helper recognises the current
    // terminal by that string as well as by its pointer.
    EXPECT_TRUE(currentTerminalStaysAcrossLoading("xterm-256color", "linux"));
}

TEST(TerminfoKeys, LinuxBackTabIsEscTabWhileElsewhereItIsAltTab) {
    // The same two bytes are decoded under both entries: where the entry names ESC TAB as a key it
    // beats the general rule that ESC before a character means Alt.
    KeyDecoder linux(terminfoKeySequences("linux"));
    KeyDecoder xterm(terminfoKeySequences("xterm-256color"));
    EXPECT_EQ(decode(linux, "\x1b\t"), keys({sp(SpecialKey::shiftTab)}));
    EXPECT_EQ(decode(xterm, "\x1b\t"), keys({alt(9)}));
}

TEST(KeyDecoderEntries, NamedCapabilitiesWinOverConventionsNumberedOnesDoNot) {
    // The last value in each row is true for a named capability and false for a numbered function
    // key. A named one replaces the convention for the same bytes; a numbered one counts only
    // where the conventions have no meaning for them. Even a named one is refused when it would
    // take over a printable byte or a Ctrl+letter, as the last two rows show, or typing that
    // character would become impossible.
    KeyDecoder d({
        {"\x1b[11~", sp(SpecialKey::home), true},           // entry says Home, not vt220 F1
        {"\x1b[25~", shift(SpecialKey::f1), false},         // kf13 on an xterm-numbered terminal
        {"\x1b[1;2Y", ctrl(SpecialKey::f9), false},         // unknown to the conventions
        {"\x7f", sp(SpecialKey::del), true},                // kdch1 = DEL
        {"\x0b", sp(SpecialKey::up), true},                 // arrows as Ctrl+letters: not taken
        {"a", sp(SpecialKey::f1), true},                    // a printable byte: not taken
    });
    EXPECT_EQ(decode(d, "\x1b[11~"), keys({sp(SpecialKey::home)}));
    // The numbered entry said Shift+F1, yet the convention for these bytes, Shift+F3, stands.
    EXPECT_EQ(decode(d, "\x1b[25~"), keys({shift(SpecialKey::f3)}));
    EXPECT_EQ(decode(d, "\x1b[1;2Y"), keys({ctrl(SpecialKey::f9)}));
    EXPECT_EQ(decode(d, "\x7f"), keys({sp(SpecialKey::del)}));
    // The literal is split so that the a is not read as a third hex digit. Both bytes come out as
    // plain characters, 0x0b being code 11.
    EXPECT_EQ(decode(d, "\x0b" "a"), keys({ch(11), ch('a')}));
}

// --- Esc and the delay -------------------------------------------------------

TEST(KeyDecoderEsc, LoneEscIsTheEscKeyOnceTheDelayHasPassed) {
    KeyDecoder d;
    d.push(0x1b, 100);
    EXPECT_EQ(d.poll(100), std::nullopt);
    EXPECT_EQ(d.poll(124), std::nullopt);
    // The deadline is the time of the push plus the delay, 100 + 25. It tells a caller how long it
    // may wait for more input before it has to poll again.
    EXPECT_EQ(d.deadline(), std::optional<std::int64_t>(125));
    // The deadline itself already counts as passed: 124 still waits, 125 delivers.
    EXPECT_EQ(d.poll(125), std::optional<DecodedInput>(ch(27)));
    // With nothing held back there is no deadline, so a caller need not wake up.
    EXPECT_EQ(d.deadline(), std::nullopt);
    EXPECT_EQ(d.poll(200), std::nullopt);
}

TEST(KeyDecoderEsc, EscThenLetterWithinTheDelayIsAlt) {
    KeyDecoder d;
    d.push(0x1b, 0);
    // 24 is the last whole time before the Esc falls due at 25. The pair is complete then and
    // comes out without further waiting.
    d.push('q', 24);
    EXPECT_EQ(d.poll(24), std::optional<DecodedInput>(alt('q')));
}

TEST(KeyDecoderEsc, EscThenLetterAfterTheDelayIsEscAndTheLetter) {
    KeyDecoder d;
    d.push(0x1b, 0);
    // No poll falls between the two pushes, so the decoder has to split them by the times given to
    // push: 30 is past 0 + 25.
    d.push('q', 30);
    EXPECT_EQ(d.poll(30), std::optional<DecodedInput>(ch(27)));
    EXPECT_EQ(d.poll(30), std::optional<DecodedInput>(ch('q')));
}

TEST(KeyDecoderEsc, TheDelayIsAConstructorSetting) {
    KeyDecoder d({}, 200);
    d.push(0x1b, 0);
    // With the default delay the Esc would have come out at 25; with 200 it is still held at 150
    // and joins the x.
    EXPECT_EQ(d.poll(150), std::nullopt);
    d.push('x', 150);
    EXPECT_EQ(d.poll(150), std::optional<DecodedInput>(alt('x')));
}

TEST(KeyDecoderEsc, EscapesAreNeverSwallowed) {
    KeyDecoder d;
    // Two ESCs are not Alt+Esc. The first acts as an Alt prefix only when a whole key sequence
    // follows, as in the table's row for Alt+Left.
    EXPECT_EQ(decode(d, "\x1b\x1b"), keys({ch(27), ch(27)}));
    EXPECT_EQ(decode(d, "\x1b\x1b\x1b"), keys({ch(27), ch(27), ch(27)}));
    // The second ESC pairs with the letter, which leaves the first as a key of its own.
    EXPECT_EQ(decode(d, "\x1b\x1bz"), keys({ch(27), alt('z')}));
    // "ESC [" and "ESC O" with nothing after them are Alt+[ and Alt+O.
    EXPECT_EQ(decode(d, "\x1b["), keys({alt('[')}));
    EXPECT_EQ(decode(d, "\x1bO"), keys({alt('O')}));
}

TEST(KeyDecoderEsc, EscDelayComesFromTheEnvironment) {
    const char* saved = std::getenv("ESCDELAY");
    // Copied at once, because the setenv calls below may invalidate the pointer from getenv.
    std::string keep = saved ? saved : "";
    ::setenv("ESCDELAY", "300", 1);
    EXPECT_EQ(escDelayFromEnvironment(), 300);
    ::setenv("ESCDELAY", "fast", 1);
    EXPECT_EQ(escDelayFromEnvironment(), kDefaultEscDelayMs);
    ::setenv("ESCDELAY", "-5", 1);
    EXPECT_EQ(escDelayFromEnvironment(), kDefaultEscDelayMs);
    ::setenv("ESCDELAY", "0", 1);  // no wait at all would split Alt keys and sequences
    EXPECT_EQ(escDelayFromEnvironment(), kDefaultEscDelayMs);
    ::setenv("ESCDELAY", "1", 1);
    // The smallest delay accepted: 1 is taken as it is, while 0 and negative numbers fall back to
    // the default.
    EXPECT_EQ(escDelayFromEnvironment(), 1);
    ::unsetenv("ESCDELAY");
    EXPECT_EQ(escDelayFromEnvironment(), kDefaultEscDelayMs);
    // A variable that was not set before stays unset, as the unsetenv above left it.
    if (saved) ::setenv("ESCDELAY", keep.c_str(), 1);
}

// --- Sequences that arrive in pieces or are not keys ----------------------------

TEST(KeyDecoderSequences, ASequenceSplitAcrossPushesIsOneKey) {
    KeyDecoder d;
    d.push("\x1b[1;", 0);
    EXPECT_EQ(d.poll(5), std::nullopt);
    // Still 0 + 25: polling at 5 finds no key and does not put the deadline off.
    EXPECT_EQ(d.deadline(), std::optional<std::int64_t>(25));
    d.push("5", 10);
    d.push("D", 20);
    // The last byte came at 20, before the deadline, so the three pieces make one Ctrl+Left and
    // nothing follows it.
    EXPECT_EQ(d.poll(20), std::optional<DecodedInput>(ctrl(SpecialKey::left)));
    EXPECT_EQ(d.poll(kLater), std::nullopt);
}

TEST(KeyDecoderSequences, KeysInOneBurstDecodeInOrder) {
    KeyDecoder d;
    // Each sequence ends at its own final byte, so the 2 right after ESC O P is typed and not
    // drawn into F1.
    EXPECT_EQ(decode(d, "1\x1b[D\x1bOP" "2\x1b[3~\r"),
              keys({ch('1'), sp(SpecialKey::left), sp(SpecialKey::f1), ch('2'), sp(SpecialKey::del), ch(13)}));
}

TEST(KeyDecoderSequences, UnknownAndMalformedSequencesLeaveNothingTyped) {
    struct Swallowed {
        const char* what;
        std::string bytes;
    };
    // Each row must be used up to its last byte. The X10 mouse report, for one, carries three
    // bytes after its M, which would otherwise be typed as a space and two exclamation marks; the
    // over-long row must be dropped through its closing tilde, not just up to some limit.
    const Swallowed cases[] = {
        {"unknown number", "\x1b[99~"},
        {"keypad 5 (begin)", "\x1b[E"},
        {"device attributes report", "\x1b[?1;2c"},
        {"focus in", "\x1b[I"},
        {"too many parameters", "\x1b[1;5;7;9D"},
        {"intermediate byte", "\x1b[1 q"},
        {"unknown SS3", "\x1bO~"},
        {"linux console unknown", "\x1b[[Z"},
        {"X10 mouse report", "\x1b[M !!"},
        {"SGR mouse report", "\x1b[<0;10;5M"},
        {"over-long sequence", "\x1b[" + std::string(200, '1') + "~"},
        {"incomplete sequence at the delay", "\x1b[1;5"},
    };
    for (const auto& c : cases) {
        // A new decoder for each row, so that a failure in one cannot spread to the others.
        KeyDecoder d;
        EXPECT_EQ(decode(d, c.bytes), keys({})) << c.what;
        // An ordinary letter must come through afterwards. This shows that the decoder is no
        // longer inside the sequence, and that the incomplete one was given up at the delay
        // instead of taking the k as its end.
        EXPECT_EQ(decode(d, "k"), keys({ch('k')})) << "after " << c.what;
    }
}

TEST(KeyDecoderSequences, BracketedPasteMarksAreDroppedAndTheTextKept) {
    KeyDecoder d;
    // Only the marks 200~ and 201~ vanish; the pasted characters become ordinary keys, the same as
    // if typed.
    EXPECT_EQ(decode(d, "\x1b[200~12\x1b[201~"), keys({ch('1'), ch('2')}));
}

TEST(KeyDecoderSequences, AControlByteInsideASequenceEndsItAndCounts) {
    KeyDecoder d;
    // The unfinished sequence is dropped but the Ctrl+C is kept, so a break gets through at any
    // point.
    EXPECT_EQ(decode(d, "\x1b[1;\x03"), keys({ch(3)}));
    // With nothing after it ESC O would be Alt+O; a control byte instead ends it as a broken
    // sequence and no Alt key appears.
    EXPECT_EQ(decode(d, "\x1bO\r"), keys({ch(13)}));
    // ESC is a control byte too: it drops the unfinished part and begins a new sequence, here
    // Left.
    EXPECT_EQ(decode(d, "\x1b[2\x1b[D"), keys({sp(SpecialKey::left)}));
}

TEST(KeyDecoderSequences, ResetForgetsHeldBackBytesAndResults) {
    KeyDecoder d;
    // Leaves both kinds of state behind: a and b are finished keys not yet polled, and the rest is
    // an unfinished sequence.
    d.push("ab\x1b[1;", 0);
    d.reset();
    EXPECT_EQ(d.deadline(), std::nullopt);
    // Had the held bytes survived, 5D would have completed them to Ctrl+Left, with a and b in
    // front.
    EXPECT_EQ(decode(d, "5D"), keys({ch('5'), ch('D')}));
}

// --- UTF-8 -------------------------------------------------------------------

TEST(KeyDecoderUtf8, CharactersOfTheCodePageEnterAsTheirCodes) {
    KeyDecoder d;
    // The two bytes carry the bits of U+00E9 (0x03 shifted left by 6, plus 0x29), which is then
    // looked up in the code page: 130, not 0xE9. The codes expected here are those of code page
    // 437.
    EXPECT_EQ(decode(d, "\xc3\xa9"), keys({ch(130)}));          // e acute
    EXPECT_EQ(decode(d, "\xc3\x87\xc3\xbf"), keys({ch(128), ch(152)}));  // C cedilla, y diaeresis
    EXPECT_EQ(decode(d, "\xe2\x96\x91"), keys({ch(176)}));      // light shade
    EXPECT_EQ(decode(d, "\xcf\x80"), keys({ch(227)}));          // pi
    EXPECT_EQ(decode(d, "\xc2\xa0"), keys({ch(255)}));          // no-break space
    // The Alt prefix applies to the whole character, not to its first byte.
    EXPECT_EQ(decode(d, "\x1b\xc3\xa9"), keys({alt(130)}));
}

TEST(KeyDecoderUtf8, ACharacterSplitAcrossPushesIsOneKey) {
    KeyDecoder d;
    d.push(0xe2, 0);
    d.push(0x96, 3);
    // 0xe2 announces three bytes, so after two the decoder waits and does not ring the bell yet.
    EXPECT_EQ(d.poll(3), std::nullopt);
    d.push(0x91, 6);
    EXPECT_EQ(d.poll(6), std::optional<DecodedInput>(ch(176)));
}

TEST(KeyDecoderUtf8, CharactersOutsideTheCodePageRingTheBell) {
    KeyDecoder d;
    EXPECT_EQ(decode(d, "\xe2\x82\xac"), (std::vector<DecodedInput>{Bell{}}));      // euro sign
    // Code page 437 draws this face at code 1, but as a key that code is Ctrl+A, so the character
    // is refused.
    EXPECT_EQ(decode(d, "\xe2\x98\xba"), (std::vector<DecodedInput>{Bell{}}));      // smiling face: a control glyph
    // One bell for the character, not one for each of its four bytes.
    EXPECT_EQ(decode(d, "\xf0\x9f\x98\x80"), (std::vector<DecodedInput>{Bell{}}));  // emoji
    EXPECT_EQ(decode(d, "\xc2\x85"), (std::vector<DecodedInput>{Bell{}}));          // C1 control
}

TEST(KeyDecoderUtf8, BrokenUtf8RingsTheBellAndTheNextByteCounts) {
    KeyDecoder d;
    // The a cannot continue the character begun by 0xc3, so the bell stands for the lead byte
    // alone and the a is still typed.
    EXPECT_EQ(decode(d, "\xc3" "a"), (std::vector<DecodedInput>{Bell{}, ch('a')}));
    EXPECT_EQ(decode(d, "\xa9"), (std::vector<DecodedInput>{Bell{}}));              // stray continuation
    EXPECT_EQ(decode(d, "\xff"), (std::vector<DecodedInput>{Bell{}}));
    // 0xc0 can never begin a valid character and rings by itself, then 0xaf rings as a stray
    // continuation. In the next case 0xe0 is a proper lead byte, so its three bytes are taken
    // together and ring once.
    EXPECT_EQ(decode(d, "\xc0\xaf"), (std::vector<DecodedInput>{Bell{}, Bell{}}));  // overlong '/'
    EXPECT_EQ(decode(d, "\xe0\x80\xaf"), (std::vector<DecodedInput>{Bell{}}));      // overlong, three bytes
    EXPECT_EQ(decode(d, "\xed\xa0\x80"), (std::vector<DecodedInput>{Bell{}}));      // surrogate
    EXPECT_EQ(decode(d, "\xe2\x82"), (std::vector<DecodedInput>{Bell{}}));          // cut short at the delay
    // An ESC that interrupts a character still starts its own sequence, so the arrow key is not
    // lost.
    EXPECT_EQ(decode(d, "\xc3\x1b[D"), (std::vector<DecodedInput>{Bell{}, sp(SpecialKey::left)}));
}

}  // namespace
}  // namespace pipeval

// Reading terminfo directly, apart from the code under test; <term.h> comes
// last because of its macros.
#include <curses.h>
#include <term.h>

namespace pipeval {
namespace {

std::optional<std::string> capabilityOf(const char* term, const char* name) {
    // setupterm replaces the global cur_term, so the terminal in use is remembered to be put back
    // on either way out.
    TERMINAL* previous = cur_term;
    int status = 0;
    // Passing a status pointer makes setupterm return an error for an unknown entry; with a null
    // pointer it would print a message and end the program.
    if (setupterm(term, -1, &status) != OK) {
        set_curterm(previous);
        return std::nullopt;
    }
    TERMINAL* loaded = cur_term;
    const char* value = tigetstr(name);
    std::optional<std::string> result;
    // tigetstr returns null for a capability the entry lacks and -1 for a name that is not a
    // string capability. The text is copied here because it belongs to the terminal freed below.
    if (value != nullptr && value != reinterpret_cast<const char*>(-1)) result = std::string(value);
    // Switch back first and delete afterwards, so that cur_term never points to a freed terminal.
    set_curterm(previous);
    del_curterm(loaded);
    return result;
}

bool currentTerminalStaysAcrossLoading(const char* current, const char* other) {
    TERMINAL* previous = cur_term;
    int status = 0;
    if (setupterm(current, -1, &status) != OK) return false;
    TERMINAL* mine = cur_term;
    // Checks that the other entry was really read; if it was missing, nothing could have disturbed
    // the current terminal and the test would prove nothing.
    bool loaded = !terminfoKeySequences(other).empty();
    const char* up = tigetstr("kcuu1");
    // The pointer shows that the same terminal is current, and the string that its data still
    // answers: xterm-256color sends ESC O A for Up, where linux sends ESC [ A.
    bool stays = loaded && cur_term == mine && up != nullptr && std::string(up) == "\x1bOA";
    set_curterm(previous);
    del_curterm(mine);
    return stays;
}

}  // namespace
}  // namespace pipeval
