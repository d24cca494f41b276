#pragma once
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <sys/resource.h>
#include <termios.h>
#include <utility>
#include <vector>

struct VTerm;
struct VTermScreen;

namespace pipeval::e2e {

using namespace std::chrono_literals;
using Timeout = std::chrono::milliseconds;
inline constexpr Timeout kDefaultTimeout = 10s;

// A colour as the emulator holds it: the terminal's default, an index into the
// 256-colour palette, or RGB.
struct TermColour {
    enum class Kind { defaultColour, indexed, rgb } kind = Kind::defaultColour;
    int index = -1;
    std::uint8_t red = 0, green = 0, blue = 0;
    bool operator==(const TermColour&) const = default;
};

struct TermCell {
    std::u32string chars;  // empty for an erased cell
    TermColour foreground;
    TermColour background;
    bool bold = false;
    bool blink = false;
    bool reverse = false;
    bool underline = false;
    char32_t codePoint() const { return chars.empty() ? U' ' : chars[0]; }
    std::string text() const;  // UTF-8, a space for an erased cell
};

struct TermCursor {
    int row = 1;     // 1-based
    int column = 1;  // 1-based
    bool visible = true;
    int shape = 1;  // 1 block, 2 underline, 3 bar (libvterm's VTERM_PROP_CURSORSHAPE_*)
    bool blinking = false;
};

// Keys whose bytes depend on the terminal's modes (cursor keys in application
// mode once the program has asked for keypad transmit, for instance).
enum class TermKey { enter, tab, backspace, escape, up, down, left, right, insert, del, home, end, pageUp, pageDown, f1 };
struct KeyModifiers {
    bool shift = false;
    bool ctrl = false;
    bool alt = false;
};

// A program run in a pseudo-terminal whose output is read by libvterm, the way
// a person's terminal would show it.
//
//   PtyTerminal t({testing::kProgramUnderTest});
//   ASSERT_TRUE(t.waitForText(1, "MAXIMUM ALLOWABLE"));
//   t.type("1440\r");
//   EXPECT_EQ(t.cell(1, 1).background.index, 4);
//   t.signal(SIGTERM);
//   ASSERT_TRUE(t.waitForExit());
//   EXPECT_EQ(termiosDifferences(t.termiosBefore(), t.termiosNow()), std::vector<std::string>{});
class PtyTerminal {
public:
    struct Options {
        int rows = 25;
        int columns = 80;
        std::string term = "xterm-256color";  // empty: TERM unset
        std::optional<std::string> escDelay;  // ESCDELAY in milliseconds
        std::string locale = "C.UTF-8";       // LC_ALL; empty: as inherited
        std::vector<std::string> environment;  // extra NAME=VALUE entries
        bool captureStderr = false;            // stderr to a pipe instead of the terminal
        std::optional<std::string> stdinFile;  // standard input from this file
        std::optional<std::string> stdoutFile;  // standard output to this file (created or emptied)
        std::vector<int> closedFds;             // standard streams the program starts with closed
        std::vector<int> ignoredSignals;        // ignored when it starts, as nohup leaves SIGHUP
        // How the program stands to the terminal's job control: the leader of
        // the terminal's session, or a job of a shell-like leader, either in
        // the foreground or in the background (not an orphaned group, so
        // SIGTTOU and SIGTSTP stop it). The leader takes the terminal back when
        // the job stops, as a shell does.
        enum class Job { sessionLeader, foreground, background } job = Job::sessionLeader;
        bool keepTerminalOpen = false;  // keeps a descriptor of the program's side, for pendingInput
    };


    explicit PtyTerminal(std::vector<std::string> argv);
    PtyTerminal(std::vector<std::string> argv, Options options);
    ~PtyTerminal();
    PtyTerminal(const PtyTerminal&) = delete;
    PtyTerminal& operator=(const PtyTerminal&) = delete;

    // Input: bytes as the terminal sends them for keys ("\r" is Enter, "\x03" Ctrl+C).
    void type(std::string_view bytes);
    // A key as the emulator sends it in the modes the program has set.
    void press(TermKey key, KeyModifiers modifiers = {});

    // Waiting: reads the program's output until `condition` holds or time runs out.
    bool waitUntil(const std::function<bool()>& condition, Timeout timeout = kDefaultTimeout);
    bool waitForText(int row, std::string_view text, Timeout timeout = kDefaultTimeout);  // row contains it
    bool waitForScreenText(std::string_view text, Timeout timeout = kDefaultTimeout);  // any row
    // Until `text` has been shown on any row, also on a screen that was erased
    // again before it could be looked at (output that pours out in one read).
    bool waitForTextShown(std::string_view text, Timeout timeout = kDefaultTimeout);
    bool waitForCursor(int row, int column, Timeout timeout = kDefaultTimeout);
    bool waitForExit(Timeout timeout = kDefaultTimeout);
    // Reads whatever output arrives within `quiet` (for "nothing more happens").
    void settle(Timeout quiet = 200ms);

    // The screen as shown, rows and columns from 1.
    TermCell cell(int row, int column) const;
    std::string rowText(int row) const;             // UTF-8, erased cells as spaces
    std::u32string rowCodePoints(int row) const;
    std::string screenText() const;                 // every row, for failure messages
    // Visibility and shape as a terminal shows them that, unlike libvterm, does
    // not keep them with a saved cursor position (DECSC/DECRC): taken from the
    // last ?25h/?25l and DECSCUSR in the output.
    TermCursor cursor() const;
    bool altScreen() const { return altScreen_; }
    // The rows of the screen as they stood each time just before the program
    // erased the display (ED) or left the alternate screen: what a person saw
    // of a screen that was then cleared at once.
    using Rows = std::vector<std::string>;
    const std::vector<Rows>& screensBeforeErasing() const { return screensBeforeErasing_; }
    int bells() const { return bells_; }
    int rows() const { return rows_; }
    int columns() const { return columns_; }

    // The terminal around the program.
    void resize(int rows, int columns);  // the kernel sends SIGWINCH
    void signal(int signal);
    void hangUp();  // closes the terminal: the program's side is hung up
    termios termiosBefore() const { return before_; }  // as the program found it
    termios termiosNow() const;                        // the slave's, through the master
    // Bytes typed and not read by anyone, left for the next program on the
    // terminal (needs keepTerminalOpen).
    int pendingInput() const;
    // The colours and attributes the emulator writes new text in are its defaults.
    bool penIsDefault() const;

    // The process.
    bool running() const { return !exited_; }
    std::optional<int> exitCode() const;    // when it exited normally
    std::optional<int> exitSignal() const;  // when a signal ended it
    const rusage& resourceUsage() const { return usage_; }  // once it has ended (ru_maxrss: peak memory)
    int pid() const { return pid_; }
    // The process state as the kernel shows it ('R', 'S', 'T' for stopped, ...), 0 once gone.
    char processState() const;
    // Waits, without reading the terminal, until the program sits in a write
    // (or its wait for room) that cannot go on because nobody reads what it wrote.
    bool waitForBlockedWrite(Timeout timeout = kDefaultTimeout);
    // Waits until the process is stopped ('T').
    bool waitForStop(Timeout timeout = kDefaultTimeout);
    // Reads the output until the program sleeps in a poll of its input: its
    // wait for a key, not a pause and not work. (Only a key wait polls while
    // "Hit any key to return to system" stands, so a key typed then counts.)
    bool waitForKeyWait(Timeout timeout = kDefaultTimeout);
    const std::string& output() const { return output_; }        // every byte it wrote to the terminal
    const std::string& errorOutput() const { return stderr_; }  // with captureStderr

private:
    void start(std::vector<std::string> argv, const Options& options);
    void pump(int waitMilliseconds);
    // Reads what the program has written, at most `most` bytes (the rest waits
    // for the next read).
    void readAvailable(std::size_t most = static_cast<std::size_t>(-1));
    void feed(std::string_view bytes);
    void reap();

    int master_ = -1;
    int slave_ = -1;      // kept with keepTerminalOpen
    int stderrPipe_ = -1;
    int pid_ = -1;        // the program
    int leader_ = -1;     // the shell-like leader of a job, else -1
    int statusPipe_ = -1;  // the job's wait status, from its leader
    bool exited_ = false;
    int status_ = 0;
    rusage usage_{};
    int rows_;
    int columns_;
    VTerm* vterm_ = nullptr;
    VTermScreen* screen_ = nullptr;
    termios before_{};
    std::string output_;
    std::string stderr_;
    bool altScreen_ = false;
    std::vector<Rows> screensBeforeErasing_;
    std::string heldBack_;  // the start of a control sequence split between reads
    int bells_ = 0;

    friend struct VTermCallbacks;
};

// The fields in which two terminal settings differ ("c_lflag: ECHO ICANON", "c_cc[VMIN]: 1 -> 0").
std::vector<std::string> termiosDifferences(const termios& expected, const termios& actual);

// The UTF-8 of a code point.
std::string utf8(char32_t c);

}  // namespace pipeval::e2e
