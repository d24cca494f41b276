// The keys of the line editor, sent through a pseudo-terminal as each kind of
// terminal sends them, reach the program as the right PC keys.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "console/key.h"
#include "e2e/pty_terminal.h"
#include "platform/key_decoder.h"

namespace pipeval::e2e {
namespace {

struct KeyCase {
    std::string what;
    std::string bytes;
    Key expected;
};

Key ch(unsigned char c) { return Key::character(c); }
Key alt(unsigned char c) { return Key{c, SpecialKey::none, false, false, true}; }
Key sp(SpecialKey s, bool shift = false, bool ctrl = false, bool alt = false) { return Key::of(s, shift, ctrl, alt); }

// The driver's line for a key.
std::string shown(Key k) {
    char line[64];
    std::snprintf(line, sizeof line, "key %d %d %d %d %d", k.code, static_cast<int>(k.special), k.shift, k.ctrl,
                  k.alt);
    return line;
}

std::string trimmed(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

// Keys as every xterm-compatible terminal sends them (cursor keys in normal mode).
std::vector<KeyCase> xtermKeys() {
    return {
        {"Up", "\x1b[A", sp(SpecialKey::up)},
        {"Down", "\x1b[B", sp(SpecialKey::down)},
        {"Right", "\x1b[C", sp(SpecialKey::right)},
        {"Left", "\x1b[D", sp(SpecialKey::left)},
        {"Home", "\x1b[H", sp(SpecialKey::home)},
        {"End", "\x1b[F", sp(SpecialKey::end)},
        {"Ins", "\x1b[2~", sp(SpecialKey::insert)},
        {"Del", "\x1b[3~", sp(SpecialKey::del)},
        {"PgUp", "\x1b[5~", sp(SpecialKey::pageUp)},
        {"PgDn", "\x1b[6~", sp(SpecialKey::pageDown)},
        {"Ctrl+Left", "\x1b[1;5D", sp(SpecialKey::left, false, true)},
        {"Ctrl+Right", "\x1b[1;5C", sp(SpecialKey::right, false, true)},
        {"Ctrl+Home", "\x1b[1;5H", sp(SpecialKey::home, false, true)},
        {"Ctrl+End", "\x1b[1;5F", sp(SpecialKey::end, false, true)},
        {"Ctrl+PgUp", "\x1b[5;5~", sp(SpecialKey::pageUp, false, true)},
        {"Ctrl+PgDn", "\x1b[6;5~", sp(SpecialKey::pageDown, false, true)},
        {"Shift+Tab", "\x1b[Z", sp(SpecialKey::shiftTab)},
        {"F1", "\x1bOP", sp(SpecialKey::f1)},
        {"F4", "\x1bOS", sp(SpecialKey::f4)},
        {"F5", "\x1b[15~", sp(SpecialKey::f5)},
        {"F10", "\x1b[21~", sp(SpecialKey::f10)},
        {"F12", "\x1b[24~", sp(SpecialKey::f12)},
        {"Shift+F1", "\x1b[1;2P", sp(SpecialKey::f1, true)},
        {"Ctrl+F5", "\x1b[15;5~", sp(SpecialKey::f5, false, true)},
        {"Alt+F12", "\x1b[24;3~", sp(SpecialKey::f12, false, false, true)},
        {"Alt+a", "\x1b" "a", alt('a')},
        {"Alt+5", "\x1b" "5", alt('5')},
        {"Alt+minus", "\x1b-", alt('-')},
        {"Alt+equals", "\x1b=", alt('=')},
        {"Esc alone", "\x1b", ch(27)},
        {"Backspace", "\x7f", ch(8)},
        {"Tab", "\t", ch(9)},
        {"Enter", "\r", ch(13)},
        {"Ctrl+J", "\n", ch(10)},
        {"Ctrl+C", "\x03", ch(3)},
        {"Ctrl+2", std::string("\0", 1), ch(0)},
        {"Ctrl+S", "\x13", ch(19)},
        {"Ctrl+Q", "\x11", ch(17)},
        {"Ctrl+Z", "\x1a", ch(26)},
        {"Ctrl+V", "\x16", ch(22)},
        {"Ctrl+O", "\x0f", ch(15)},
        {"Ctrl+backslash", "\x1c", ch(28)},
        {"Ctrl+]", "\x1d", ch(29)},
        {"Ctrl+^", "\x1e", ch(30)},
        {"Ctrl+_", "\x1f", ch(31)},
        {"e acute", "\xc3\xa9", ch(130)},
        {"digit", "7", ch('7')},
    };
}

// The keys the entry of `term` names (kcuu1, khome, kf1, kLFT5, ...), as a
// terminal of that kind sends them.
std::vector<KeyCase> entryKeys(const char* term) {
    std::vector<KeyCase> cases;
    for (const auto& s : terminfoKeySequences(term))
        if (s.overridesBuiltIn) cases.push_back({std::string(term) + " entry", s.bytes, s.key});
    return cases;
}

std::vector<KeyCase> joined(std::vector<KeyCase> a, const std::vector<KeyCase>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

bool inRawMode(const PtyTerminal& t) { return (t.termiosNow().c_lflag & ICANON) == 0; }

constexpr int kKeysPerRun = 20;  // one row each, below the 25 rows of the screen

// Runs `command` (which ends with the driver's key mode) once per batch of
// keys; when `ready` says the driver reads its terminal in raw mode, types each
// key once the one before has been shown, and checks each row.
void expectKeysShown(const std::vector<KeyCase>& cases, PtyTerminal::Options options,
                     const std::function<std::vector<std::string>(int)>& command,
                     const std::function<bool(const PtyTerminal&)>& ready) {
    for (std::size_t first = 0; first < cases.size(); first += kKeysPerRun) {
        int count = static_cast<int>(std::min<std::size_t>(kKeysPerRun, cases.size() - first));
        PtyTerminal t(command(count), options);
        ASSERT_TRUE(t.waitUntil([&] { return ready(t); })) << t.screenText();
        for (int i = 0; i < count; ++i) {
            const KeyCase& c = cases[first + i];
            t.type(c.bytes);
            ASSERT_TRUE(t.waitForText(i + 1, "key ")) << c.what << "\n" << t.screenText();
            EXPECT_EQ(trimmed(t.rowText(i + 1)), shown(c.expected)) << options.term << ": " << c.what;
        }
        t.type("x");
        EXPECT_TRUE(t.waitForExit()) << t.screenText();
    }
}

std::vector<std::string> driverShowing(int count) { return {PIPEVAL_DRIVER, "keys", std::to_string(count)}; }

class KeysUnderTerm : public ::testing::TestWithParam<const char*> {};

TEST_P(KeysUnderTerm, EveryKeyOfTheEditorArrivesAsItsPcKey) {
    PtyTerminal::Options options;
    options.term = GetParam();
    expectKeysShown(joined(xtermKeys(), entryKeys(GetParam())), options, driverShowing, inRawMode);
}

INSTANTIATE_TEST_SUITE_P(Terminals, KeysUnderTerm,
                         ::testing::Values("xterm-256color", "tmux-256color", "screen-256color", "linux"),
                         [](const auto& info) {
                             std::string name = info.param;
                             for (char& c : name)
                                 if (c == '-') c = '_';
                             return name;
                         });

TEST(KeysUnderTerm, EscDelayFromTheEnvironmentMakesALateLetterAlt) {
    PtyTerminal::Options options{};
    options.escDelay.emplace("3000");
    PtyTerminal t(driverShowing(1), options);
    ASSERT_TRUE(t.waitUntil([&] { return inRawMode(t); }));
    t.type("\x1b");
    t.settle(std::chrono::milliseconds(100));
    EXPECT_EQ(trimmed(t.rowText(1)), "");
    t.type("b");
    ASSERT_TRUE(t.waitForText(1, "key "));
    EXPECT_EQ(trimmed(t.rowText(1)), shown(alt('b')));
    t.type("x");
    EXPECT_TRUE(t.waitForExit());
}

// A real tmux between the terminal and the program: the terminal outside is an
// xterm, tmux turns its keys into its own and hands them on.
class InsideTmux : public ::testing::Test {
protected:
    void SetUp() override {
        if (::access("/usr/bin/tmux", X_OK) != 0) GTEST_SKIP() << "tmux is not installed";
        char dir[] = "/tmp/pipeval-tmux-XXXXXX";
        ASSERT_NE(::mkdtemp(dir), nullptr);
        dir_ = dir;
        std::ofstream conf(dir_ + "/tmux.conf");
        conf << "set -g default-terminal tmux-256color\n"
                "set -g status off\n"
                "set -s escape-time 0\n"
                "set -g prefix None\n"
                "unbind C-b\n";
    }
    void TearDown() override {
        if (dir_.empty()) return;
        for (int run = 1; run <= runs_; ++run) {
            std::string kill = "tmux -S " + socket(run) + " kill-server >/dev/null 2>&1";
            [[maybe_unused]] int ignored = std::system(kill.c_str());
            std::remove(socket(run).c_str());
        }
        std::remove((dir_ + "/tmux.conf").c_str());
        ::rmdir(dir_.c_str());
    }
    // Each run has a server of its own: the server of the run before ends
    // when its last session does, and a client that found its socket still
    // there would reach a server on its way out ("server exited unexpectedly").
    std::string socket(int run) const { return dir_ + "/socket" + std::to_string(run); }
    std::vector<std::string> tmuxRunning(int count) {
        ++runs_;
        return {"/usr/bin/tmux", "-S", socket(runs_), "-f", dir_ + "/tmux.conf", "new-session",
                std::string(PIPEVAL_DRIVER) + " keys " + std::to_string(count)};
    }
    // The driver runs on tmux's own pseudo-terminal for the pane.
    bool paneInRawMode() const {
        std::string query = "tmux -S " + socket(runs_) + " display-message -p '#{pane_tty}' 2>/dev/null";
        FILE* pipe = ::popen(query.c_str(), "r");
        if (pipe == nullptr) return false;
        char tty[256] = {};
        bool got = std::fgets(tty, sizeof tty, pipe) != nullptr;
        ::pclose(pipe);
        if (!got) return false;
        std::string path(tty);
        while (!path.empty() && (path.back() == '\n' || path.back() == ' ')) path.pop_back();
        int fd = ::open(path.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
        if (fd < 0) return false;
        termios mode{};
        bool raw = ::tcgetattr(fd, &mode) == 0 && (mode.c_lflag & ICANON) == 0;
        ::close(fd);
        return raw;
    }
    std::string dir_;
    int runs_ = 0;
};

TEST_F(InsideTmux, EveryKeyOfTheEditorArrivesAsItsPcKey) {
    PtyTerminal::Options options;
    options.term = "xterm-256color";
    expectKeysShown(
        xtermKeys(), options, [this](int count) { return tmuxRunning(count); },
        [this](const PtyTerminal&) { return paneInRawMode(); });
}

}  // namespace
}  // namespace pipeval::e2e
