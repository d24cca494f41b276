/*
 * Drives a TerminalKeyboard through a pseudo-terminal: a test types bytes at the master side, and
 * the keyboard reads them from the slave side and decodes them with the xterm-256color sequences.
 * What the keyboard reports goes through callbacks that bump a Counts, so each test declares the
 * terminal and the counts before the keyboard that refers to them. The delay given to the decoder
 * sets how long a lone Esc stays undecided, and the Esc tests choose it to be either very long or
 * very short.
 */
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/time.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/keyboards.h"

namespace pipeval {
namespace {

// A pseudo-terminal whose slave side is in raw mode, as the terminal layer leaves it.
class RawPty {
public:
    RawPty() {
        // O_NOCTTY keeps the pseudo-terminal from becoming the controlling terminal of the test
        // process, where a hang-up would also raise SIGHUP.
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) std::abort();
        slave_ = ::open(::ptsname(master_), O_RDWR | O_NOCTTY);
        if (slave_ < 0) std::abort();
        // In the default cooked mode the line discipline would hold bytes back until a line end
        // and turn 0x03 into a signal instead of input.
        termios t{};
        ::tcgetattr(slave_, &t);
        ::cfmakeraw(&t);
        ::tcsetattr(slave_, TCSANOW, &t);
    }
    // A test may have hung up already; hangUp() sets master_ to -1, so the master is not closed
    // twice.
    ~RawPty() {
        hangUp();
        ::close(slave_);
    }
    // Types `bytes` at the terminal and waits until the slave side can read them.
    void type(const std::string& bytes) {
        if (::write(master_, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) std::abort();
        // Bytes take a moment to cross to the slave side, and a keyWaiting() check right after
        // typing needs them there. The wait is at most five seconds.
        pollfd p{slave_, POLLIN, 0};
        ::poll(&p, 1, 5000);
    }
    void hangUp() {
        if (master_ >= 0) ::close(master_);
        master_ = -1;
    }
    int slave() const { return slave_; }

private:
    int master_ = -1;
    int slave_ = -1;
};

struct Counts {
    int interrupted = 0;
    int lost = 0;
    int bells = 0;
};

// The callbacks hold `c` by reference, so it must outlive the keyboard that receives them.
TerminalEvents countingEvents(Counts& c) {
    return {[&c] { ++c.interrupted; }, [&c] { ++c.lost; }, [&c] { ++c.bells; }};
}

KeyDecoder xtermDecoder(int escDelayMs) { return KeyDecoder(terminfoKeySequences("xterm-256color"), escDelayMs); }

TEST(TerminalKeyboard, DecodesWhatTheTerminalSends) {
    RawPty pty;
    Counts counts;
    TerminalKeyboard k(pty.slave(), countingEvents(counts), xtermDecoder(25));
    // In order: Ctrl+Left (xterm modifier 5), a UTF-8 e acute that becomes code page value 130,
    // the euro sign, x, DEL that is read as backspace (8), and Ctrl+C as plain code 3.
    pty.type("\x1b[1;5D\xc3\xa9\xe2\x82\xac" "x\x7f\x03");
    EXPECT_EQ(k.nextKey(), Key::of(SpecialKey::left, false, true));
    EXPECT_EQ(k.nextKey(), Key::character(130));
    EXPECT_EQ(k.nextKey(), Key::character('x'));  // the euro sign gave no key
    EXPECT_EQ(counts.bells, 1);
    EXPECT_EQ(k.nextKey(), Key::character(8));
    EXPECT_EQ(k.nextKey(), Key::character(3));
    EXPECT_EQ(counts.lost, 0);
}

TEST(TerminalKeyboard, KeyWaitingTellsWithoutTaking) {
    RawPty pty;
    Counts counts;
    TerminalKeyboard k(pty.slave(), countingEvents(counts), xtermDecoder(25));
    EXPECT_FALSE(k.keyWaiting());
    pty.type("7\x1b[A");
    EXPECT_TRUE(k.keyWaiting());
    // Asking again gives the same answer, and the 7 still comes from nextKey() afterwards.
    EXPECT_TRUE(k.keyWaiting());
    EXPECT_EQ(k.nextKey(), Key::character('7'));
    EXPECT_TRUE(k.keyWaiting());
    EXPECT_EQ(k.nextKey(), Key::of(SpecialKey::up));
    EXPECT_FALSE(k.keyWaiting());
}

// A lone Esc within its delay is not yet a key: it may still become Alt.
TEST(TerminalKeyboard, LoneEscIsNotWaitingWhileItsDelayRuns) {
    RawPty pty;
    Counts counts;
    // Five seconds is far longer than the test takes, so the f arrives while the Esc is still
    // undecided and the two become one Alt+F key.
    TerminalKeyboard k(pty.slave(), countingEvents(counts), xtermDecoder(5000));
    pty.type("\x1b");
    EXPECT_FALSE(k.keyWaiting());
    pty.type("f");
    EXPECT_EQ(k.nextKey(), (Key{'f', SpecialKey::none, false, false, true}));
}

TEST(TerminalKeyboard, NextKeyGivesALoneEscWhenItsDelayEnds) {
    RawPty pty;
    Counts counts;
    // With nothing typed after the Esc, nextKey() has to let the 5 ms run out and then give code
    // 27.
    TerminalKeyboard k(pty.slave(), countingEvents(counts), xtermDecoder(5));
    pty.type("\x1b");
    EXPECT_EQ(k.nextKey(), Key::character(27));
}

TEST(TerminalKeyboard, DiscardPendingDropsTypedAheadKeys) {
    RawPty pty;
    Counts counts;
    TerminalKeyboard k(pty.slave(), countingEvents(counts), xtermDecoder(25));
    pty.type("abc");
    EXPECT_TRUE(k.keyWaiting());
    // The discard has to cover keys already seen by keyWaiting(), bytes typed since, and a
    // sequence only half arrived. If the \x1b[ survived, the D typed later would complete it as
    // the left arrow.
    pty.type("def\x1b[");
    k.discardPending();
    EXPECT_FALSE(k.keyWaiting());
    pty.type("D");
    EXPECT_EQ(k.nextKey(), Key::character('D'));
}

// While the screen is hidden the keys are gathered, not taken; only a break
// key among them is looked for. Alt+C is no break key.
TEST(TerminalKeyboard, BreakKeyQueuedLooksAtTheKeysWithoutTakingThem) {
    RawPty pty;
    Counts counts;
    TerminalKeyboard k(pty.slave(), countingEvents(counts), xtermDecoder(25));
    EXPECT_FALSE(k.breakKeyQueued());
    // The literal is split because c is a hex digit and would otherwise be taken into the \x1b
    // escape.
    pty.type("12\x1b" "c");
    EXPECT_FALSE(k.breakKeyQueued());
    pty.type("\x03");
    EXPECT_TRUE(k.breakKeyQueued());
    EXPECT_EQ(k.nextKey(), Key::character('1'));
    EXPECT_EQ(k.nextKey(), Key::character('2'));
}

TEST(TerminalKeyboard, AHangUpIsReportedAsLost) {
    RawPty pty;
    Counts counts;
    TerminalKeyboard k(pty.slave(), countingEvents(counts), xtermDecoder(25));
    pty.type("1");
    // This call must come before the hang-up: it brings the 1 into the keyboard, from where it can
    // still be delivered.
    EXPECT_TRUE(k.keyWaiting());
    pty.hangUp();
    EXPECT_EQ(k.nextKey(), Key::character('1'));  // decoded before the hang-up
    EXPECT_EQ(k.nextKey(), std::nullopt);
    EXPECT_EQ(counts.lost, 1);
    // The loss is reported once: later calls give no key and leave the count at 1.
    EXPECT_EQ(k.nextKey(), std::nullopt);
    EXPECT_FALSE(k.keyWaiting());
    EXPECT_EQ(counts.lost, 1);
}

volatile sig_atomic_t alarms = 0;
// SIGALRM needs a handler of its own, since its default action would end the process.
void onAlarm(int) { alarms = alarms + 1; }

// A signal that breaks the wait is passed on, and the wait goes on.
TEST(TerminalKeyboard, ASignalDuringTheWaitIsPassedOn) {
    RawPty pty;
    Counts counts;
    TerminalEvents events = countingEvents(counts);
    // The key is typed only from inside the callback, so nextKey() can return q only if the signal
    // was passed on and the wait then resumed.
    events.interrupted = [&] {
        ++counts.interrupted;
        pty.type("q");
    };
    TerminalKeyboard k(pty.slave(), events, xtermDecoder(25));
    struct sigaction action {}, previous{};
    action.sa_handler = onAlarm;
    ::sigemptyset(&action.sa_mask);
    ::sigaction(SIGALRM, &action, &previous);
    // it_interval stays zero, so the alarm fires once, after 20 ms, which leaves nextKey() time to
    // start waiting.
    itimerval timer{};
    timer.it_value.tv_usec = 20000;
    ::setitimer(ITIMER_REAL, &timer, nullptr);
    EXPECT_EQ(k.nextKey(), Key::character('q'));
    EXPECT_EQ(counts.interrupted, 1);
    ::sigaction(SIGALRM, &previous, nullptr);
}

}  // namespace
}  // namespace pipeval
