// The terminal output cost of the real program in a pseudo-terminal of 80x25
// (TERM=xterm-256color), read through libvterm as a person's terminal shows it.
//
//   pipeval_pty_bytes BINARY [--chars N] [--startups N] [--dump]
//
// One interactive session: pipe and defect data typed one character at a time
// (each character waits for its echo), evaluations through the menu, then the
// terminal is shrunk to 80x24 (the text area alone), to 80x23 (too small: the
// notice), grown back and grown by one column, and the break key
// ends the session. Then N short sessions measure the time to the first prompt.
// Prints one line of key=value pairs:
//   bytes_per_typed_char    bytes written per typed character (average)
//   bytes_per_result_screen bytes from the Enter of L to the menu prompt (average)
//   visible_per_result_screen non-space characters on that screen (average)
//   bytes_per_resize        the redraw when the terminal grows by one column
//   resize_text_area_bytes  the redraw at 80x24, rows 1-24 without the bottom line
//   resize_shrink_bytes, resize_grow_bytes  the notice at 80x23, the redraw back at 80x25
//   first_prompt_median_ms, first_prompt_min_ms  exec to the first prompt drawn
//   session_maxrss_kib      peak memory of the whole session (ru_maxrss through wait4)
//   session_vmhwm_kib       the same from /proc just before the end (the exec'd image only)
// With --dump the bytes of one typed character, one result screen and one
// resize go to standard error, control characters escaped.
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "e2e/pty_terminal.h"

namespace {

using pipeval::e2e::PtyTerminal;
using pipeval::e2e::Timeout;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr std::string_view kFirstPrompt = "MAXIMUM ALLOWABLE PRESSURE (MAOP) #/SQ. IN.";
constexpr std::string_view kMenuEnd = "<CTRL+Break> TO QUIT.? ";
constexpr int kPromptAnswerColumn = 63;
constexpr int kMenuAnswerColumn = 60;
constexpr Timeout kQuiet = 30ms;  // no output for this long: the program is waiting for a key

// The worked example, each value written out to 16 characters (it stays on the
// prompt's row and stores the same value).
constexpr const char* kPipeValues[] = {"1000.00000000000", "24.0000000000000", ".375000000000000",
                                       "52000.0000000000", ".720000000000000"};
constexpr const char* kDefectValues[] = {".100000000000000", "6.00000000000000"};

[[noreturn]] void fail(const std::string& what, const PtyTerminal& t) {
    std::fprintf(stderr, "pipeval_pty_bytes: %s\n%s", what.c_str(), t.screenText().c_str());
    std::exit(1);
}

std::string escaped(std::string_view bytes) {
    std::string out;
    for (unsigned char c : bytes) {
        if (c == 0x1b) {
            out += "\\e";
        } else if (c < 0x20 || c == 0x7f) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", c);
            out += hex;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

// Reads output until none has come for `quiet`: what the last key caused is all in.
void drain(PtyTerminal& t, Timeout quiet = kQuiet) {
    std::size_t seen = t.output().size();
    auto lastChange = Clock::now();
    t.waitUntil(
        [&] {
            if (t.output().size() != seen) {
                seen = t.output().size();
                lastChange = Clock::now();
            }
            return Clock::now() - lastChange >= quiet;
        },
        10s);
}

int visibleCharacters(const PtyTerminal& t) {
    int count = 0;
    for (int row = 1; row <= t.rows(); ++row)
        for (int column = 1; column <= t.columns(); ++column)
            if (t.cell(row, column).codePoint() != U' ') ++count;
    return count;
}

bool showsMenuPrompt(const PtyTerminal& t) {
    auto at = t.cursor();
    return at.column == kMenuAnswerColumn && t.rowText(at.row).find(kMenuEnd) != std::string::npos;
}

struct Figures {
    long typedChars = 0;
    long typedBytes = 0;
    long resultScreens = 0;
    long resultBytes = 0;
    long resultVisible = 0;
    long textAreaBytes = 0;
    long shrinkBytes = 0;
    long growBytes = 0;
    long columnBytes = 0;
    long maxrssKib = 0;
    long vmhwmKib = 0;
    std::vector<double> startupMs;
};

class Session {
public:
    Session(PtyTerminal& t, Figures& f, bool dump) : t_(t), f_(f), dump_(dump) {}

    // One character, waiting for its echo at the cursor and the cursor one on.
    void typeCharacter(char c) {
        auto before = t_.cursor();
        std::size_t start = t_.output().size();
        t_.type(std::string(1, c));
        bool echoed = t_.waitUntil([&] {
            auto now = t_.cursor();
            return t_.cell(before.row, before.column).codePoint() == static_cast<char32_t>(c) &&
                   now.row == before.row && now.column == before.column + 1;
        });
        if (!echoed) fail(std::string("no echo of '") + c + "'", t_);
        drain(t_);
        std::string_view written = std::string_view(t_.output()).substr(start);
        if (dump_ && f_.typedChars == 1) std::fprintf(stderr, "typed '%c': %s\n", c, escaped(written).c_str());
        f_.typedBytes += static_cast<long>(written.size());
        ++f_.typedChars;
    }

    void answer(std::string_view text) {
        for (char c : text) typeCharacter(c);
    }

    // Enter at a data prompt: the next prompt (or whatever follows) is drawn.
    void enter() {
        t_.type("\r");
        drain(t_);
    }

    void answerPrompt(std::string_view text) {
        if (t_.cursor().column != kPromptAnswerColumn) fail("not at a data prompt", t_);
        answer(text);
        enter();
    }

    // Enter after L: the evaluation stage, up to the menu prompt.
    void evaluate() {
        if (t_.cursor().column != kPromptAnswerColumn) fail("not at the length prompt", t_);
        answer(kDefectValues[1]);
        std::size_t start = t_.output().size();
        t_.type("\r");
        if (!t_.waitUntil([&] { return showsMenuPrompt(t_); })) fail("no menu prompt after the evaluation", t_);
        drain(t_);
        std::string_view written = std::string_view(t_.output()).substr(start);
        if (dump_ && f_.resultScreens == 0) std::fprintf(stderr, "result screen: %s\n", escaped(written).c_str());
        f_.resultBytes += static_cast<long>(written.size());
        f_.resultVisible += visibleCharacters(t_);
        ++f_.resultScreens;
    }

    void outerCycle() {
        for (const char* value : kPipeValues) answerPrompt(value);
        answerPrompt(kDefectValues[0]);
        evaluate();
    }

    void innerCycle() {
        answer("1");
        enter();
        answerPrompt(kDefectValues[0]);
        evaluate();
    }

    long resizeTo(int rows, int columns, const char* what) {
        std::size_t start = t_.output().size();
        t_.resize(rows, columns);
        if (!t_.waitUntil([&] { return t_.output().size() > start; })) fail(std::string("no redraw: ") + what, t_);
        drain(t_, 100ms);
        std::string_view written = std::string_view(t_.output()).substr(start);
        if (dump_) std::fprintf(stderr, "%s: %s\n", what, escaped(written).c_str());
        return static_cast<long>(written.size());
    }

    void resizes() {
        f_.textAreaBytes = resizeTo(24, 80, "shrink to 80x24");
        if (!showsMenuPrompt(t_) || t_.screenText().find("enlarge it.") != std::string::npos)
            fail("the text area with the menu prompt is not shown at 80x24", t_);
        f_.shrinkBytes = resizeTo(23, 80, "shrink to 80x23");
        if (t_.screenText().find("enlarge it.") == std::string::npos) fail("no notice at 80x23", t_);
        f_.growBytes = resizeTo(25, 80, "grow to 80x25");
        if (!showsMenuPrompt(t_)) fail("the menu prompt is not back at 80x25", t_);
        f_.columnBytes = resizeTo(25, 81, "grow to 81x25");
        if (!showsMenuPrompt(t_)) fail("the menu prompt is not back at 81x25", t_);
    }

    void breakAndEnd() {
        f_.vmhwmKib = peakOfImage(t_.pid());
        t_.type("\x03");
        if (!t_.waitForScreenText("Hit any key to return to system")) fail("no key wait after the break", t_);
        t_.settle(400ms);  // keys typed during the pause before the wait do not count
        t_.type("x");
        if (!t_.waitForExit()) fail("the program did not end", t_);
        f_.maxrssKib = t_.resourceUsage().ru_maxrss;
    }

private:
    static long peakOfImage(int pid) {
        std::ifstream status("/proc/" + std::to_string(pid) + "/status");
        std::string line;
        while (std::getline(status, line))
            if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
        return -1;
    }

    PtyTerminal& t_;
    Figures& f_;
    bool dump_;
};

void interactiveSession(const std::string& binary, long chars, bool dump, Figures& f) {
    PtyTerminal t({binary});
    if (!t.waitUntil([&] { return t.cursor().row == 1 && t.cursor().column == kPromptAnswerColumn; }))
        fail("no first prompt", t);
    drain(t);
    Session s(t, f, dump);
    s.outerCycle();
    while (f.typedChars < chars) s.innerCycle();
    s.resizes();
    s.breakAndEnd();
}

double startupMilliseconds(const std::string& binary) {
    auto start = Clock::now();
    PtyTerminal t({binary});
    bool shown = t.waitUntil([&] {
        return t.cursor().row == 1 && t.cursor().column == kPromptAnswerColumn &&
               t.rowText(1).find(kFirstPrompt) != std::string::npos;
    });
    auto elapsed = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    if (!shown) fail("no first prompt", t);
    t.signal(SIGTERM);
    t.waitForExit();
    return elapsed;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

double ratio(long a, long b) { return b > 0 ? static_cast<double>(a) / static_cast<double>(b) : 0; }

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s BINARY [--chars N] [--startups N] [--dump]\n", argv[0]);
        return 2;
    }
    std::string binary = argv[1];
    long chars = 200;
    int startups = 20;
    bool dump = false;
    for (int i = 2; i < argc; ++i) {
        std::string_view arg = argv[i];
        if (arg == "--chars" && i + 1 < argc) chars = std::atol(argv[++i]);
        else if (arg == "--startups" && i + 1 < argc) startups = std::atoi(argv[++i]);
        else if (arg == "--dump") dump = true;
    }

    Figures f;
    // The memory session first, while this process is small: a forked child
    // counts the pages it shared with its parent before the exec.
    interactiveSession(binary, chars, dump, f);
    for (int i = 0; i < startups; ++i) f.startupMs.push_back(startupMilliseconds(binary));

    std::printf("bytes_per_typed_char=%.1f typed_chars=%ld bytes_per_result_screen=%.0f result_screens=%ld "
                "visible_per_result_screen=%.0f bytes_per_resize=%ld resize_text_area_bytes=%ld "
                "resize_shrink_bytes=%ld resize_grow_bytes=%ld first_prompt_median_ms=%.2f first_prompt_min_ms=%.2f "
                "startup_runs=%d session_maxrss_kib=%ld session_vmhwm_kib=%ld\n",
                ratio(f.typedBytes, f.typedChars), f.typedChars, ratio(f.resultBytes, f.resultScreens),
                f.resultScreens, ratio(f.resultVisible, f.resultScreens), f.columnBytes, f.textAreaBytes,
                f.shrinkBytes, f.growBytes, f.startupMs.empty() ? 0 : median(f.startupMs),
                f.startupMs.empty() ? 0 : *std::min_element(f.startupMs.begin(), f.startupMs.end()), startups,
                f.maxrssKib, f.vmhwmKib);
    return 0;
}
