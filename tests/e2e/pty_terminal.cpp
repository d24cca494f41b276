/*
 * Runs a program on a pseudo-terminal and feeds what it writes to a libvterm emulator, so that
 * tests can type keys and read cells, rows and the cursor. start() forks the child; from then on
 * waitUntil() and pump() take in output through readAvailable() and notice the exit through
 * reap(), with no thread behind them. Each piece read is added to output_ and goes through feed(),
 * which notes the screen before every erasing sequence. Keys from press() and the emulator's own
 * answers return to the program through type(). Whether the program is blocked or stopped is read
 * from Linux's /proc.
 */
#include "e2e/pty_terminal.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utmp.h>

#include <vterm.h>

#include "platform/terminal_text.h"

extern char** environ;

namespace pipeval::e2e {

namespace {

// The most a wait reads before it looks at the screen again: a program that
// writes faster than the emulator takes it in would otherwise keep one read
// going to its end, and every screen in between would go unseen.
constexpr std::size_t kReadBetweenLooks = 32 * 1024;

// The default flag is tested first, because a default colour also carries an indexed or RGB value
// and would otherwise be reported as that.
TermColour colourOf(const VTermColor& colour, bool foreground) {
    TermColour out;
    if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&colour) : VTERM_COLOR_IS_DEFAULT_BG(&colour)) return out;
    if (VTERM_COLOR_IS_INDEXED(&colour)) {
        out.kind = TermColour::Kind::indexed;
        out.index = colour.indexed.idx;
    } else {
        out.kind = TermColour::Kind::rgb;
        out.red = colour.rgb.red;
        out.green = colour.rgb.green;
        out.blue = colour.rgb.blue;
    }
    return out;
}

// The test for '=' keeps "TERM" from matching "TERMINFO=...". It stays inside the entry, since
// strncmp has already matched that many characters.
bool hasPrefix(const char* entry, std::string_view name) {
    return std::strncmp(entry, name.data(), name.size()) == 0 && entry[name.size()] == '=';
}

// Copies the test's own environment without the variables that describe its terminal: an inherited
// LINES or COLUMNS could contradict the size of the pty. They come back only if the options supply
// them. LC_ALL is dropped only when a locale replaces it.
std::vector<std::string> childEnvironment(const PtyTerminal::Options& options) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        bool replaced = false;
        for (std::string_view name : {"TERM", "LINES", "COLUMNS", "ESCDELAY"})
            replaced = replaced || hasPrefix(*e, name);
        if (!options.locale.empty()) replaced = replaced || hasPrefix(*e, "LC_ALL");
        if (!replaced) env.emplace_back(*e);
    }
    if (!options.term.empty()) env.push_back("TERM=" + options.term);
    if (!options.locale.empty()) env.push_back("LC_ALL=" + options.locale);
    if (options.escDelay) env.push_back("ESCDELAY=" + *options.escDelay);
    for (const auto& extra : options.environment) env.push_back(extra);
    return env;
}

// The pointers lead into `strings`, which must stay alive and unchanged until execve. The closing
// null is the end mark execve needs.
std::vector<char*> pointers(std::vector<std::string>& strings) {
    std::vector<char*> out;
    for (auto& s : strings) out.push_back(s.data());
    out.push_back(nullptr);
    return out;
}

// A write may take only part of the data, so it goes on from there. An error other than EINTR ends
// it without a report.
void writeWhole(int fd, const void* data, std::size_t size) {
    const char* bytes = static_cast<const char*>(data);
    while (size > 0) {
        ssize_t n = ::write(fd, bytes, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        bytes += n;
        size -= static_cast<std::size_t>(n);
    }
}

// False when the other end closes or an error comes before all `size` bytes are in, even if some
// were read.
bool readWhole(int fd, void* data, std::size_t size) {
    char* bytes = static_cast<char*>(data);
    while (size > 0) {
        ssize_t n = ::read(fd, bytes, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// In the child that leads the terminal's session: the program becomes a job
// of its own process group, in the foreground or not, and this process stays
// as its shell. It tells the harness the job's pid, takes the terminal back
// whenever the job stops, and at the end passes on the job's wait status.
[[noreturn]] void leadJob(bool foreground, int tty, int statusFd, const std::vector<int>& closedFds,
                          char** args, char** envp) {
    // Holds the job back until its process group is set and, if wanted, has the terminal. Without
    // it the program could start reading while still in the background and be stopped by SIGTTIN.
    int go[2];
    if (::pipe(go) < 0) ::_exit(126);
    pid_t job = ::fork();
    if (job < 0) ::_exit(126);
    // Job and leader both call setpgid, so the group exists whichever of them runs first.
    if (job == 0) {
        ::setpgid(0, 0);
        ::close(go[1]);
        // No byte is ever sent: the read returns when the leader closes its end. The job had to
        // close its own copy of that end first, or it would wait for itself.
        char byte;
        [[maybe_unused]] ssize_t ignored = ::read(go[0], &byte, 1);  // until the leader is ready
        ::close(go[0]);
        ::close(tty);
        // Closed last, after the redirections, so a test can start the program with a standard
        // stream missing.
        for (int fd : closedFds) ::close(fd);
        ::execve(args[0], args, envp);
        ::_exit(127);
    }
    ::close(go[0]);
    ::setpgid(job, job);
    // Without this, tcsetpgrp from a background group would stop the leader itself. The job was
    // forked before, so its own SIGTTOU setting is untouched.
    std::signal(SIGTTOU, SIG_IGN);  // a shell hands the terminal over from the background
    if (foreground) ::tcsetpgrp(tty, job);
    writeWhole(statusFd, &job, sizeof job);
    ::close(go[1]);
    // WUNTRACED makes waitpid return for stops as well as for the end, so this loop goes round
    // once for each stop and leaves only when the job is over.
    for (;;) {
        int status = 0;
        if (::waitpid(job, &status, WUNTRACED) < 0) {
            if (errno == EINTR) continue;
            ::_exit(126);
        }
        // The job stays stopped until someone sends it SIGCONT, and it then runs in the
        // background, as the terminal is not handed back to it here.
        if (WIFSTOPPED(status)) {
            ::tcsetpgrp(tty, ::getpgrp());
            continue;
        }
        // The raw wait status, which reap() reads from the other end of the pipe.
        writeWhole(statusFd, &status, sizeof status);
        ::_exit(0);
    }
}

}  // namespace

std::string utf8(char32_t c) {
    std::string out;
    appendUtf8(out, c);
    return out;
}

// An empty cell counts as a space, so every column adds something to a row's text.
std::string TermCell::text() const {
    std::string out;
    for (char32_t c : chars) appendUtf8(out, c);
    return out.empty() ? " " : out;
}

// libvterm is a C library and calls plain functions with a user pointer. Here that pointer is the
// PtyTerminal given in the constructor, so the object must stay at its address while the emulator
// lives.
struct VTermCallbacks {
    static PtyTerminal& of(void* user) { return *static_cast<PtyTerminal*>(user); }

    // Only the alternate screen is tracked here; the cursor's visibility and shape come from
    // cursorModesIn().
    static int settermprop(VTermProp prop, VTermValue* value, void* user) {
        PtyTerminal& t = of(user);
        switch (prop) {
            case VTERM_PROP_ALTSCREEN: t.altScreen_ = value->boolean; break;
            default: break;
        }
        return 1;
    }
    static int bell(void* user) {
        ++of(user).bells_;
        return 1;
    }
    // Answers of the emulator (cursor position reports and the like) go back as input.
    static void output(const char* bytes, std::size_t length, void* user) {
        of(user).type(std::string_view(bytes, length));
    }
    static const VTermScreenCallbacks screen;
};

// libvterm keeps a pointer to this table, not a copy, so it has static storage. The callbacks left
// null are skipped.
const VTermScreenCallbacks VTermCallbacks::screen = [] {
    VTermScreenCallbacks callbacks{};
    callbacks.settermprop = VTermCallbacks::settermprop;
    callbacks.bell = VTermCallbacks::bell;
    return callbacks;
}();

PtyTerminal::PtyTerminal(std::vector<std::string> argv) : PtyTerminal(std::move(argv), Options{}) {}

PtyTerminal::PtyTerminal(std::vector<std::string> argv, Options options)
    : rows_(options.rows), columns_(options.columns) {
    vterm_ = vterm_new(rows_, columns_);
    vterm_set_utf8(vterm_, 1);
    vterm_output_set_callback(vterm_, VTermCallbacks::output, this);
    screen_ = vterm_obtain_screen(vterm_);
    vterm_screen_set_callbacks(screen_, &VTermCallbacks::screen, this);
    // Until this is called the emulator has no second buffer and does not follow a switch to the
    // alternate screen.
    vterm_screen_enable_altscreen(screen_, 1);
    vterm_screen_reset(screen_, 1);
    start(std::move(argv), options);
}

// Everything that can fail with a message is opened before the fork, where it can still throw. The
// descriptors are close-on-exec, so the program gets only its standard streams, whose dup2 copies
// do not carry that flag. The terminal's modes are saved in before_ while no program can have
// changed them yet.
void PtyTerminal::start(std::vector<std::string> argv, const Options& options) {
    winsize size{};
    size.ws_row = static_cast<unsigned short>(rows_);
    size.ws_col = static_cast<unsigned short>(columns_);
    int slave = -1;
    if (::openpty(&master_, &slave, nullptr, nullptr, &size) < 0) throw std::runtime_error("openpty failed");
    ::tcgetattr(slave, &before_);
    ::fcntl(master_, F_SETFD, FD_CLOEXEC);
    ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
    // -1 stands for "not in use" in all these descriptors, and the later steps test for it.
    int errPipe[2] = {-1, -1};
    if (options.captureStderr && ::pipe2(errPipe, O_CLOEXEC) < 0) throw std::runtime_error("pipe failed");

    // Built before the fork, so the child has nothing to allocate; `env` and `argv` own the text
    // that the pointers lead to.
    std::vector<std::string> env = childEnvironment(options);
    std::vector<char*> envp = pointers(env);
    std::vector<char*> args = pointers(argv);
    int stdinFd = -1;
    if (options.stdinFile) {
        stdinFd = ::open(options.stdinFile->c_str(), O_RDONLY | O_CLOEXEC);
        if (stdinFd < 0) throw std::runtime_error("cannot open " + *options.stdinFile);
    }
    int stdoutFd = -1;
    if (options.stdoutFile) {
        stdoutFd = ::open(options.stdoutFile->c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (stdoutFd < 0) throw std::runtime_error("cannot create " + *options.stdoutFile);
    }

    // As a session leader the program is the direct child. Otherwise the child runs leadJob() and
    // the program is its grandchild.
    const bool asJob = options.job != Options::Job::sessionLeader;
    int statusPipe[2] = {-1, -1};
    if (asJob && ::pipe2(statusPipe, O_CLOEXEC) < 0) throw std::runtime_error("pipe failed");

    pid_ = ::fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
        ::login_tty(slave);  // new session, the pty as controlling terminal and fds 0-2
        // Keeps a way to the terminal for leadJob() once standard input may be a file. It is taken
        // before the redirections, and numbered 10 or higher to stay clear of the standard
        // streams.
        int tty = ::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 10);
        // After login_tty, which puts the pty on descriptors 0 to 2 and would undo these.
        if (stdinFd >= 0) ::dup2(stdinFd, STDIN_FILENO);
        if (stdoutFd >= 0) ::dup2(stdoutFd, STDOUT_FILENO);
        if (errPipe[1] >= 0) ::dup2(errPipe[1], STDERR_FILENO);
        // Ignored signals and the signal mask survive execve, so the settings of whatever runs the
        // tests would reach the program. The signals a test wants ignored are set after the reset,
        // or it would wipe them out.
        for (int s = 1; s < NSIG; ++s) std::signal(s, SIG_DFL);
        for (int s : options.ignoredSignals) std::signal(s, SIG_IGN);
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        // leadJob() does not return, so the lines below it serve only a session leader.
        if (asJob)
            leadJob(options.job == Options::Job::foreground, tty, statusPipe[1], options.closedFds, args.data(),
                    envp.data());
        for (int fd : options.closedFds) ::close(fd);
        ::execve(args[0], args.data(), envp.data());
        ::_exit(127);
    }
    // The copy kept here is what pendingInput() asks. Without it, reads from the master fail once
    // the program's side is closed.
    if (options.keepTerminalOpen)
        slave_ = slave;
    else
        ::close(slave);
    // The parent's write end must be closed before the read below: if the leader dies early, the
    // read then ends instead of hanging.
    if (asJob) {
        ::close(statusPipe[1]);
        statusPipe_ = statusPipe[0];
        leader_ = pid_;
        pid_t job = -1;
        // Blocks until the leader has sent the job's pid. From here pid_ is the job, used for
        // signals and /proc, and leader_ is the child to wait for.
        if (!readWhole(statusPipe_, &job, sizeof job)) throw std::runtime_error("the job did not start");
        pid_ = job;
    }
    // With the parent's copy of the stderr write end gone, readAvailable() can see the end of that
    // pipe.
    if (stdinFd >= 0) ::close(stdinFd);
    if (stdoutFd >= 0) ::close(stdoutFd);
    if (errPipe[1] >= 0) ::close(errPipe[1]);
    stderrPipe_ = errPipe[0];
    if (stderrPipe_ >= 0) ::fcntl(stderrPipe_, F_SETFL, ::fcntl(stderrPipe_, F_GETFL) | O_NONBLOCK);
}

// Kills a program that still runs, then waits so that no zombie is left. A job is not our child,
// so its leader collects it and we wait for the leader. The status pipe is closed only after that,
// so the leader's last write still finds a reader.
PtyTerminal::~PtyTerminal() {
    if (pid_ > 0 && !exited_) {
        ::kill(pid_, SIGKILL);
        if (leader_ < 0) ::waitpid(pid_, &status_, 0);
    }
    if (leader_ > 0) ::waitpid(leader_, nullptr, 0);
    if (statusPipe_ >= 0) ::close(statusPipe_);
    if (slave_ >= 0) ::close(slave_);
    if (master_ >= 0) ::close(master_);
    if (stderrPipe_ >= 0) ::close(stderrPipe_);
    if (vterm_) vterm_free(vterm_);
}

// The master does not block, so a full input queue gives EAGAIN. pump() then takes in output,
// because a program stuck on writing would never get round to reading its input. After hangUp()
// the write fails and the bytes are dropped.
void PtyTerminal::type(std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = ::write(master_, bytes.data(), bytes.size());
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) {
            pump(5);
            continue;
        }
        if (n <= 0) return;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

namespace {

// There is no default case, so the compiler can warn when a new TermKey is not handled here.
VTermKey vtermKeyOf(TermKey key) {
    using Key = TermKey;
    switch (key) {
        case Key::enter: return VTERM_KEY_ENTER;
        case Key::tab: return VTERM_KEY_TAB;
        case Key::backspace: return VTERM_KEY_BACKSPACE;
        case Key::escape: return VTERM_KEY_ESCAPE;
        case Key::up: return VTERM_KEY_UP;
        case Key::down: return VTERM_KEY_DOWN;
        case Key::left: return VTERM_KEY_LEFT;
        case Key::right: return VTERM_KEY_RIGHT;
        case Key::insert: return VTERM_KEY_INS;
        case Key::del: return VTERM_KEY_DEL;
        case Key::home: return VTERM_KEY_HOME;
        case Key::end: return VTERM_KEY_END;
        case Key::pageUp: return VTERM_KEY_PAGEUP;
        case Key::pageDown: return VTERM_KEY_PAGEDOWN;
        case Key::f1: return static_cast<VTermKey>(VTERM_KEY_FUNCTION(1));
    }
    return VTERM_KEY_NONE;
}

}  // namespace

// Goes through the emulator because the bytes of a key depend on modes the program has set: Up is
// ESC [ A normally, but ESC O A with application cursor keys.
void PtyTerminal::press(TermKey key, KeyModifiers modifiers) {
    int mod = VTERM_MOD_NONE;
    if (modifiers.shift) mod |= VTERM_MOD_SHIFT;
    if (modifiers.ctrl) mod |= VTERM_MOD_CTRL;
    if (modifiers.alt) mod |= VTERM_MOD_ALT;
    // The emulator hands the bytes to its output callback, which types them.
    vterm_keyboard_key(vterm_, vtermKeyOf(key), static_cast<VTermModifier>(mod));
}

namespace {

// The sequences before which the screen is noted: erasing the display and
// leaving the alternate screen.
constexpr std::string_view kErasing[] = {"\x1b[J", "\x1b[0J", "\x1b[1J", "\x1b[2J", "\x1b[3J",
                                         "\x1b[?1049l", "\x1b[?1047l", "\x1b[?47l"};

// npos is the largest value, so the minimum is the earliest match, or npos when no sequence
// occurs.
std::size_t erasingAt(std::string_view bytes) {
    std::size_t at = std::string_view::npos;
    for (std::string_view sequence : kErasing) at = std::min(at, bytes.find(sequence));
    return at;
}

// How many bytes at the end could start one of those sequences, cut off by the read.
std::size_t cutOffTail(std::string_view bytes) {
    // For bytes ending in ESC [ 2 the result is 3, since they could become ESC [ 2 J. Only proper
    // beginnings are tried, longest first; whole sequences have already been handled by feed().
    std::size_t longest = 0;
    for (std::string_view sequence : kErasing)
        for (std::size_t n = std::min(bytes.size(), sequence.size() - 1); n > longest; --n)
            if (bytes.substr(bytes.size() - n) == sequence.substr(0, n)) {
                longest = n;
                break;
            }
    return longest;
}

}  // namespace

// Splits the output at each erasing sequence, so that the emulator shows the screen just as it was
// before it is wiped. Bytes held back from the last call go in front, which lets a sequence cut in
// two by a read still be found.
void PtyTerminal::feed(std::string_view bytes) {
    std::string pending = heldBack_ + std::string(bytes);
    heldBack_.clear();
    std::string_view rest = pending;
    for (std::size_t at = erasingAt(rest); at != std::string_view::npos; at = erasingAt(rest)) {
        vterm_input_write(vterm_, rest.data(), at);
        Rows rows;
        for (int row = 1; row <= rows_; ++row) rows.push_back(rowText(row));
        screensBeforeErasing_.push_back(std::move(rows));
        // Only the ESC is passed on, enough to keep the next search from finding the same sequence
        // again. The emulator keeps its parsing state and gets the rest of the sequence with the
        // following bytes.
        vterm_input_write(vterm_, rest.data() + at, 1);
        rest.remove_prefix(at + 1);
    }
    // A possible beginning of a sequence waits in heldBack_ for the next read, so the emulator can
    // lag a few bytes behind output_.
    std::size_t tail = cutOffTail(rest);
    vterm_input_write(vterm_, rest.data(), rest.size() - tail);
    heldBack_ = std::string(rest.substr(rest.size() - tail));
}

// `most` is tested between reads, so the total can pass it by less than one buffer. It limits the
// terminal's output only; standard error is read until nothing is left.
void PtyTerminal::readAvailable(std::size_t most) {
    char buffer[8192];
    std::size_t read = 0;
    while (master_ >= 0 && read < most) {
        ssize_t n = ::read(master_, buffer, sizeof buffer);
        if (n > 0) {
            output_.append(buffer, static_cast<std::size_t>(n));
            feed(std::string_view(buffer, static_cast<std::size_t>(n)));
            read += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        break;  // EAGAIN: nothing more now; EIO: the program's side is closed
    }
    while (stderrPipe_ >= 0) {
        ssize_t n = ::read(stderrPipe_, buffer, sizeof buffer);
        if (n > 0) {
            stderr_.append(buffer, static_cast<std::size_t>(n));
            continue;
        }
        // End of file: every write end is closed. The -1 also stops pump() from polling the pipe.
        if (n == 0) {
            ::close(stderrPipe_);
            stderrPipe_ = -1;
        }
        break;
    }
}

// Notices the end of the program without blocking, and does so once: after exited_ is set it
// returns at once. What was written just before the end can still be in the pty, hence the last
// readAvailable().
void PtyTerminal::reap() {
    if (exited_ || pid_ <= 0) return;
    if (leader_ > 0) {
        // The leader passes the job's status on, then ends.
        pollfd status{statusPipe_, POLLIN, 0};
        // poll with no wait tells whether the status has come, so readWhole() does not block on a
        // job that still runs. If the leader died without sending it, the read fails and exited_
        // stays false.
        if (::poll(&status, 1, 0) != 1 || !readWhole(statusPipe_, &status_, sizeof status_)) return;
        ::waitpid(leader_, nullptr, 0);
        leader_ = -1;
        exited_ = true;
        readAvailable();
        return;
    }
    // usage_ is filled on this path only, as wait4 reports on our own child and not on a leader's
    // job.
    if (::wait4(pid_, &status_, WNOHANG, &usage_) == pid_) {
        exited_ = true;
        readAvailable();  // whatever it wrote before it ended
    }
}

void PtyTerminal::pump(int waitMilliseconds) {
    pollfd fds[2];
    int count = 0;
    // After the exit the master would report a hang-up on every poll and return at once, turning
    // the waits into a busy loop.
    if (!exited_ && master_ >= 0) fds[count++] = {master_, POLLIN, 0};
    if (stderrPipe_ >= 0) fds[count++] = {stderrPipe_, POLLIN, 0};
    // With nothing to poll, the same time is slept away, so a caller's loop keeps its pace.
    if (count > 0) {
        ::poll(fds, static_cast<nfds_t>(count), waitMilliseconds);
    } else {
        ::usleep(static_cast<useconds_t>(waitMilliseconds) * 1000);
    }
    readAvailable(kReadBetweenLooks);
    reap();
}

// The condition is tested at least once, even with a time-out of zero, and always after fresh
// output has been taken in.
bool PtyTerminal::waitUntil(const std::function<bool()>& condition, Timeout timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        readAvailable(kReadBetweenLooks);
        reap();
        if (condition()) return true;
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        // Short slices: an ended child leaves POLLHUP standing, and the exit must be seen.
        pump(static_cast<int>(std::min<long>(left.count(), 20)));
    }
}

bool PtyTerminal::waitForText(int row, std::string_view text, Timeout timeout) {
    return waitUntil([&] { return rowText(row).find(text) != std::string::npos; }, timeout);
}

// The text must lie within one row, because screenText() puts bars and a row number between rows.
// Those numbers are searched too, so short digits can match them.
bool PtyTerminal::waitForScreenText(std::string_view text, Timeout timeout) {
    return waitUntil([&] { return screenText().find(text) != std::string::npos; }, timeout);
}

// Also finds text that came and was erased between two looks, by searching the screens feed()
// noted. Those noted before the call count as well, since `looked` starts at 0; it lives across
// the looks, so each old screen is searched once.
bool PtyTerminal::waitForTextShown(std::string_view text, Timeout timeout) {
    std::size_t looked = 0;  // the erased screens looked at so far
    auto shownBefore = [&] {
        for (; looked < screensBeforeErasing_.size(); ++looked)
            for (const std::string& row : screensBeforeErasing_[looked])
                if (row.find(text) != std::string::npos) return true;
        return false;
    };
    return waitUntil([&] { return shownBefore() || screenText().find(text) != std::string::npos; }, timeout);
}

bool PtyTerminal::waitForCursor(int row, int column, Timeout timeout) {
    return waitUntil([&] { return cursor().row == row && cursor().column == column; }, timeout);
}

bool PtyTerminal::waitForExit(Timeout timeout) {
    return waitUntil([&] { return exited_; }, timeout);
}

// The condition is never true, so output is taken in for the whole of `quiet`, even if the program
// falls silent earlier.
void PtyTerminal::settle(Timeout quiet) {
    waitUntil([] { return false; }, quiet);
}

// Rows and columns count from 1 here and from 0 in libvterm.
TermCell PtyTerminal::cell(int row, int column) const {
    VTermScreenCell raw{};
    vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &raw);
    TermCell out;
    // A zero ends the characters of a cell, but a full cell has none, so the index is bounded as
    // well.
    for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && raw.chars[i] != 0; ++i) out.chars.push_back(raw.chars[i]);
    out.foreground = colourOf(raw.fg, true);
    out.background = colourOf(raw.bg, false);
    out.bold = raw.attrs.bold;
    out.blink = raw.attrs.blink;
    out.reverse = raw.attrs.reverse;
    out.underline = raw.attrs.underline != 0;
    return out;
}

std::string PtyTerminal::rowText(int row) const {
    std::string out;
    for (int column = 1; column <= columns_; ++column) out += cell(row, column).text();
    return out;
}

std::u32string PtyTerminal::rowCodePoints(int row) const {
    std::u32string out;
    for (int column = 1; column <= columns_; ++column) out.push_back(cell(row, column).codePoint());
    return out;
}

// Row 3 comes out as " 3|", its text and a closing bar, which keeps trailing spaces visible in a
// failure message.
std::string PtyTerminal::screenText() const {
    std::string out;
    for (int row = 1; row <= rows_; ++row) {
        // Appended piece by piece: a temporary concatenation draws a false
        // -Wrestrict warning from g++ 12 at -O3.
        if (row < 10) out += ' ';
        out += std::to_string(row);
        out += '|';
        out += rowText(row);
        out += "|\n";
    }
    return out;
}

namespace {

// The cursor's visibility and shape as the last control sequences for them set it.
struct CursorModes {
    // These values hold until the program sends a sequence of its own: a visible, blinking block.
    bool visible = true;
    int shape = 1;
    bool blinking = true;
};

// Goes through all the output from its start, so later settings replace earlier ones. A sequence
// still incomplete at the end changes nothing.
CursorModes cursorModesIn(const std::string& output) {
    CursorModes modes;
    std::size_t at = 0;
    while ((at = output.find("\x1b[", at)) != std::string::npos) {
        at += 2;
        bool isPrivate = at < output.size() && output[at] == '?';
        std::size_t end = output.find_first_not_of("?0123456789; ", at);
        if (end == std::string::npos) break;
        std::string params = output.substr(at, end - at);
        char final = output[end];
        if (isPrivate && (final == 'h' || final == 'l')) {
            std::size_t p = 1;
            // One sequence can set several modes. For ESC [ ?12;25h the first round sees "12", the
            // second "25", which shows the cursor.
            while (p <= params.size()) {
                std::size_t semi = params.find(';', p);
                if (params.substr(p, semi - p) == "25") modes.visible = final == 'h';
                if (semi == std::string::npos) break;
                p = semi + 1;
            }
        } else if (!isPrivate && final == 'q' && !params.empty() && params.back() == ' ') {
            // ESC [ 4, space, q gives the parameters "4 " and n = 4, a steady underline. Without a
            // number only the space is there and n is 0.
            int n = params.size() > 1 ? std::atoi(params.c_str()) : 0;
            // DECSCUSR: 0-2 block, 3-4 underline, 5-6 bar; odd (and 0) blink.
            modes.shape = n <= 2 ? 1 : n <= 4 ? 2 : 3;
            modes.blinking = n == 0 || n % 2 == 1;
        }
        at = end;
    }
    return modes;
}

}  // namespace

// The position comes from the emulator, the rest from output_. That is searched in full on each
// call, so keep the result where several fields are needed.
TermCursor PtyTerminal::cursor() const {
    VTermPos position{};
    vterm_state_get_cursorpos(vterm_obtain_state(vterm_), &position);
    CursorModes modes = cursorModesIn(output_);
    return TermCursor{position.row + 1, position.col + 1, modes.visible, modes.shape, modes.blinking};
}

// The emulator changes size before the kernel is told, so whatever the program draws on SIGWINCH
// is taken in at the new size.
void PtyTerminal::resize(int rows, int columns) {
    rows_ = rows;
    columns_ = columns;
    vterm_set_size(vterm_, rows, columns);
    winsize size{};
    size.ws_row = static_cast<unsigned short>(rows);
    size.ws_col = static_cast<unsigned short>(columns);
    ::ioctl(master_, TIOCSWINSZ, &size);  // the kernel tells the program with SIGWINCH
}

// Reaches the program's process alone, not its group. Nothing is sent after the exit, when the pid
// may belong to another process.
void PtyTerminal::signal(int signal) {
    if (pid_ > 0 && !exited_) ::kill(pid_, signal);
}

// Closing the master acts like closing a terminal window: the kernel hangs the line up with
// SIGHUP. The -1 keeps later reads and polls away from the closed descriptor.
void PtyTerminal::hangUp() {
    if (master_ < 0) return;
    ::close(master_);
    master_ = -1;
}

// Gives -1 unless the terminal was started with keepTerminalOpen.
int PtyTerminal::pendingInput() const {
    int count = -1;
    if (slave_ >= 0) ::ioctl(slave_, FIONREAD, &count);
    return count;
}

// Looks at the pen for text still to be written, not at cells on the screen. The colours must be
// the terminal's defaults, not merely equal to them in value.
bool PtyTerminal::penIsDefault() const {
    VTermState* state = vterm_obtain_state(vterm_);
    VTermValue value{};
    vterm_state_get_penattr(state, VTERM_ATTR_FOREGROUND, &value);
    if (!VTERM_COLOR_IS_DEFAULT_FG(&value.color)) return false;
    vterm_state_get_penattr(state, VTERM_ATTR_BACKGROUND, &value);
    if (!VTERM_COLOR_IS_DEFAULT_BG(&value.color)) return false;
    for (VTermAttr attr : {VTERM_ATTR_BOLD, VTERM_ATTR_BLINK, VTERM_ATTR_REVERSE}) {
        vterm_state_get_penattr(state, attr, &value);
        if (value.boolean) return false;
    }
    return true;
}

// The state letter follows the program's name, which is in parentheses and may itself contain
// spaces or a ')', so the last ')' is sought. In "42 (a b) S 1" the letter two places after it is
// S. The result is 0 when the process has ended or cannot be read.
char PtyTerminal::processState() const {
    if (exited_) return 0;
    std::ifstream stat("/proc/" + std::to_string(pid_) + "/stat");
    std::string line;
    std::getline(stat, line);
    std::size_t close = line.rfind(')');
    return close == std::string::npos || close + 2 >= line.size() ? 0 : line[close + 2];
}

namespace {

// The number of the system call the process sits in, -1 when running or gone.
long currentSystemCall(int pid) {
    // The first field is the call's number, or "running" for a process that is not blocked. An
    // unreadable file also gives -1.
    std::ifstream in("/proc/" + std::to_string(pid) + "/syscall");
    std::string first;
    if (!(in >> first) || first == "running") return -1;
    return std::atol(first.c_str());
}

}  // namespace

bool PtyTerminal::waitForBlockedWrite(Timeout timeout) {
    // Does not use waitUntil(), whose reading would make room in the pty and let the write go on.
    auto deadline = std::chrono::steady_clock::now() + timeout;
    int inARow = 0;
    while (std::chrono::steady_clock::now() < deadline) {
        long call = currentSystemCall(pid_);
        // A write to a pipe waits for room in ppoll first.
        bool blocked = processState() == 'S' && (call == SYS_write || call == SYS_ppoll);
        // Five looks in a row, 10 ms apart, so a write that is held up only briefly does not
        // count. One look that differs starts the count again.
        inARow = blocked ? inARow + 1 : 0;
        if (inARow == 5) return true;
        ::usleep(10'000);
    }
    return false;
}

bool PtyTerminal::waitForKeyWait(Timeout timeout) {
    // Output is taken in while waiting, so the program cannot be stuck on a full terminal before
    // it gets to its key wait.
    return waitUntil(
        [&] {
            long call = currentSystemCall(pid_);
#ifdef SYS_poll
            // poll and ppoll count as the same wait. Some architectures have no poll call, and
            // there SYS_poll is not defined.
            if (call == SYS_poll) call = SYS_ppoll;
#endif
            return call == SYS_ppoll && processState() == 'S';
        },
        timeout);
}

bool PtyTerminal::waitForStop(Timeout timeout) {
    // 'T' is the state of a process stopped by a signal, such as SIGTSTP.
    return waitUntil([&] { return processState() == 'T'; }, timeout);
}

// On Linux the master reports the modes of the program's side, so this works after the program has
// ended. After hangUp() the call fails and the result is all zeros.
termios PtyTerminal::termiosNow() const {
    termios now{};
    ::tcgetattr(master_, &now);
    return now;
}

// Empty while the program runs and when a signal ended it; exitSignal() then has the answer.
std::optional<int> PtyTerminal::exitCode() const {
    if (!exited_ || !WIFEXITED(status_)) return std::nullopt;
    return WEXITSTATUS(status_);
}

std::optional<int> PtyTerminal::exitSignal() const {
    if (!exited_ || !WIFSIGNALED(status_)) return std::nullopt;
    return WTERMSIG(status_);
}

namespace {

struct FlagName {
    tcflag_t bit;
    const char* name;
};

// These tables only supply names for the report. A changed bit that is not listed still shows up,
// as "other bits".
constexpr FlagName kInputFlags[] = {{IGNBRK, "IGNBRK"}, {BRKINT, "BRKINT"}, {IGNPAR, "IGNPAR"},
                                    {PARMRK, "PARMRK"}, {INPCK, "INPCK"},   {ISTRIP, "ISTRIP"},
                                    {INLCR, "INLCR"},   {IGNCR, "IGNCR"},   {ICRNL, "ICRNL"},
                                    {IXON, "IXON"},     {IXANY, "IXANY"},   {IXOFF, "IXOFF"},
                                    {IMAXBEL, "IMAXBEL"}, {IUTF8, "IUTF8"}};
constexpr FlagName kOutputFlags[] = {{OPOST, "OPOST"}, {ONLCR, "ONLCR"}, {OCRNL, "OCRNL"},
                                     {ONOCR, "ONOCR"}, {ONLRET, "ONLRET"}};
// CSIZE is a mask of several bits, so a change from 8 to 7 data bits reads "+CSIZE": the new value
// differs and is not zero.
constexpr FlagName kControlFlags[] = {{CSIZE, "CSIZE"}, {CSTOPB, "CSTOPB"}, {CREAD, "CREAD"},
                                      {PARENB, "PARENB"}, {PARODD, "PARODD"}, {HUPCL, "HUPCL"},
                                      {CLOCAL, "CLOCAL"}};
constexpr FlagName kLocalFlags[] = {{ISIG, "ISIG"},     {ICANON, "ICANON"},   {ECHO, "ECHO"},
                                    {ECHOE, "ECHOE"},   {ECHOK, "ECHOK"},     {ECHONL, "ECHONL"},
                                    {NOFLSH, "NOFLSH"}, {TOSTOP, "TOSTOP"},   {ECHOCTL, "ECHOCTL"},
                                    {ECHOKE, "ECHOKE"}, {IEXTEN, "IEXTEN"}};

// Adds one line for a field that differs and nothing for an equal one. If ICANON and ECHO were on
// and are now off, the line is "c_lflag: -ICANON -ECHO".
template <std::size_t N>
void compareFlags(std::vector<std::string>& out, const char* field, tcflag_t expected, tcflag_t actual,
                  const FlagName (&names)[N]) {
    if (expected == actual) return;
    std::string line = std::string(field) + ":";
    tcflag_t known = 0;
    for (const auto& n : names) {
        known |= n.bit;
        if ((expected & n.bit) != (actual & n.bit)) line += std::string(" ") + ((actual & n.bit) ? "+" : "-") + n.name;
    }
    // The exclusive or leaves the changed bits, and the mask takes away the named ones. The
    // numbers printed are the whole field before and after, in decimal.
    if (((expected ^ actual) & ~known) != 0) line += " (other bits " + std::to_string(expected) + " -> " + std::to_string(actual) + ")";
    out.push_back(line);
}

}  // namespace

// An empty result means that no difference was found. A plus marks a flag that is on in `actual`
// but not in `expected`, so the order of the arguments matters.
std::vector<std::string> termiosDifferences(const termios& expected, const termios& actual) {
    std::vector<std::string> out;
    compareFlags(out, "c_iflag", expected.c_iflag, actual.c_iflag, kInputFlags);
    compareFlags(out, "c_oflag", expected.c_oflag, actual.c_oflag, kOutputFlags);
    compareFlags(out, "c_cflag", expected.c_cflag, actual.c_cflag, kControlFlags);
    compareFlags(out, "c_lflag", expected.c_lflag, actual.c_lflag, kLocalFlags);
    for (int i = 0; i < NCCS; ++i) {
        if (expected.c_cc[i] != actual.c_cc[i])
            out.push_back("c_cc[" + std::to_string(i) + "]: " + std::to_string(expected.c_cc[i]) + " -> " +
                          std::to_string(actual.c_cc[i]));
    }
    if (cfgetispeed(&expected) != cfgetispeed(&actual)) out.push_back("input speed");
    if (cfgetospeed(&expected) != cfgetospeed(&actual)) out.push_back("output speed");
    return out;
}

}  // namespace pipeval::e2e
