#include "platform/platform.h"

#include <algorithm>

#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <exception>
#include <langinfo.h>
#include <memory>
#include <optional>
#include <string>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include "console/console.h"
#include "console/keyboard.h"
#include "platform/bounded_write.h"
#include "platform/keyboards.h"
#include "platform/raw_mode.h"
#include "platform/signals.h"
#include "platform/standard_output.h"
#include "platform/terminal.h"
#include "platform/transcript.h"
#include "runtime/host.h"
#include "runtime/session.h"

namespace pipeval {

namespace {

constexpr long kPauseNanoseconds = 150'000'000;

void writeAll(int fd, std::string_view text) {
    const char* bytes = text.data();
    std::size_t length = text.size();
    while (length > 0) {
        ssize_t n = ::write(fd, bytes, length);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;  // output gone: nothing sensible is left to do with it
        bytes += n;
        length -= static_cast<std::size_t>(n);
    }
}

class PlatformHost : public RuntimeHost {
public:
    bool inputConsole = false;
    bool outputConsole = false;
    Transcript* transcript = nullptr;
    StandardOutput* output = nullptr;

    bool inputIsConsole() const override { return inputConsole; }
    bool outputIsConsole() const override { return outputConsole; }
    void writeOutput(std::string_view text) override {
        if (transcript) transcript->flush();
        if (output) output->write(text);
    }
    void pause() override {
        timespec left{0, kPauseNanoseconds};
        while (::nanosleep(&left, &left) < 0 && errno == EINTR) {
        }
    }
};

constexpr int kHiddenWaitMilliseconds = 100;
// The longest the last screen's rows may wait for a terminal that takes no output.
constexpr int kLastScreenMilliseconds = 1000;

// The terminal keyboard, with the screen brought up to date before each wait.
// While the notice of a too small terminal hides the screen, typed keys wait
// in the queue (nothing goes into a line unseen) until the screen is back;
// only the break key, which the notice offers, is taken at once, and it also
// ends the closing key wait that the hidden screen cannot show.
class WaitingKeyboard : public Keyboard {
public:
    WaitingKeyboard(TerminalKeyboard& keys, std::function<void()> beforeWait,
                    std::function<bool()> screenHidden)
        : keys_(keys), beforeWait_(std::move(beforeWait)), screenHidden_(std::move(screenHidden)) {}
    bool keyWaiting() override { return !screenHidden_() && keys_.keyWaiting(); }
    std::optional<Key> nextKey() override {
        beforeWait_();
        while (screenHidden_()) {
            if (brokeWhileHidden_ || keys_.breakKeyQueued()) {
                keys_.discardPending();
                brokeWhileHidden_ = true;
                return Key::character(3);
            }
            waitForInput();
            beforeWait_();
        }
        return keys_.nextKey();
    }
    void discardPending() override { keys_.discardPending(); }

private:
    void waitForInput() {
        pollfd fds[2] = {{keys_.fd(), POLLIN, 0}, {signalWakeFd(), POLLIN, 0}};
        ::poll(fds, signalWakeFd() >= 0 ? 2 : 1, kHiddenWaitMilliseconds);
    }

    TerminalKeyboard& keys_;
    std::function<void()> beforeWait_;
    std::function<bool()> screenHidden_;
    bool brokeWhileHidden_ = false;
};

struct Platform {
    bool started = false;
    bool safetyNetSet = false;
    Console* screen = nullptr;  // the session's, shown on the terminal or in the transcript
    PlatformHost host;
    std::optional<StandardOutput> output;
    std::optional<TerminalKeyboard> terminalKeys;
    std::optional<StreamKeyboard> streamKeys;
    std::optional<WaitingKeyboard> waitingKeys;
    std::unique_ptr<TerminalRenderer> renderer;
    std::optional<Transcript> transcript;
};

Platform& platform() {
    static Platform instance;
    return instance;
}

std::terminate_handler previousTerminate = nullptr;

// Async-signal-safe: what was printed to a redirected standard output and not
// yet written goes out before an ending signal ends the process.
void flushAtSignal() {
    Platform& p = platform();
    if (!p.output) return;
    p.output->writeRestInHandler(p.transcript ? p.transcript->unflushed() : std::string_view());
}

// A standard stream that is closed is opened on /dev/null, before anything
// else opens a descriptor: none of the program's own may land on 0, 1 or 2.
void openClosedStandardStreams() {
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
        int opened = ::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
        if (opened >= 0 && opened != fd) {
            ::dup2(opened, fd);
            ::close(opened);
        }
    }
}

// Resizes and continues after a stop, noted by the signal handlers.
void takeSignalRequests() {
    Platform& p = platform();
    drainSignalWake();
    if (takeResumeRequest()) {
        // The modes first: from then on an ending signal gives the screen back again.
        terminal_guard::reapplyRaw();
        if (p.renderer) p.renderer->resume();
    }
    if (takeResizeRequest() && p.renderer) p.renderer->redrawAll();
}

void beforeKeyWait() {
    Platform& p = platform();
    takeSignalRequests();
    if (p.renderer) p.renderer->present();
    if (p.transcript) p.transcript->flush();
}

[[noreturn]] void onTerminalLost() {
    (void)stopPlatform();
    std::signal(SIGHUP, SIG_DFL);
    std::raise(SIGHUP);
    std::_Exit(EXIT_FAILURE);
}

void setSafetyNet() {
    Platform& p = platform();
    if (p.safetyNetSet) return;
    p.safetyNetSet = true;
    std::atexit([] { (void)stopPlatform(); });
    previousTerminate = std::set_terminate([] {
        (void)stopPlatform();
        if (previousTerminate) previousTerminate();
        std::abort();
    });
}

// The screen shows the code page's glyphs in UTF-8 when no locale is set at all.
void chooseCharacterSet() {
    const char* found = std::setlocale(LC_CTYPE, "");
    if (found && std::strcmp(::nl_langinfo(CODESET), "UTF-8") == 0) return;
    if (!found || std::strcmp(found, "C") == 0 || std::strcmp(found, "POSIX") == 0)
        std::setlocale(LC_CTYPE, "C.UTF-8");
}

void openScreen(Platform& p, bool outputIsTerminal) {
    if (outputIsTerminal) {
        chooseCharacterSet();
        std::string whyNot;
        p.renderer = TerminalRenderer::open(*p.screen, stdout, stdin, std::getenv("TERM"), whyNot);
        if (!p.renderer)
            writeAll(STDERR_FILENO, "pipeval: " + whyNot + "; the screen is shown as plain text\n");
    }
    if (p.renderer) {
        p.screen->attach(p.renderer.get());
        p.host.transcript = nullptr;
        return;
    }
    p.transcript.emplace([](std::string_view text) { platform().output->write(text); });
    p.host.transcript = &*p.transcript;
    p.screen->attach(&*p.transcript);
}

// Keys typed before the program took the terminal over: the terminal's line
// mode turned their Enter into a line feed, which is given back as Enter.
std::string readTypedAhead(int fd, bool translatedEnter) {
    std::string bytes;
    char buffer[4096];
    pollfd readable{fd, POLLIN, 0};
    while (::poll(&readable, 1, 0) == 1 && (readable.revents & POLLIN) != 0) {
        ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got <= 0) break;
        bytes.append(buffer, static_cast<std::size_t>(got));
    }
    if (translatedEnter) std::replace(bytes.begin(), bytes.end(), '\n', '\r');
    return bytes;
}

// The keyboard modes are the first change to the terminal: a process started
// in the background stops here, as job control wants, before it has written
// anything to the screen. With the keys from a file the interrupt key stays
// taken over too, and keys typed at the terminal must not echo into the screen.
void takeKeyboardModes(bool inputIsTerminal, bool outputIsTerminal) {
    if (inputIsTerminal)
        terminal_guard::enterRaw(STDIN_FILENO);
    else if (outputIsTerminal)
        terminal_guard::enterRaw(STDOUT_FILENO);
}

// Before each wait for redirected input that would block: the transcript so
// far reaches the file or the program at the other end of the pipe.
void beforeStreamWait() {
    Platform& p = platform();
    if (p.transcript) p.transcript->flush();
}

Keyboard& openKeyboard(Platform& p, bool inputIsTerminal, bool translatedEnter) {
    if (!inputIsTerminal) {
        p.streamKeys.emplace(STDIN_FILENO, takeSignalRequests, beforeStreamWait);
        return *p.streamKeys;
    }
    std::string typedAhead = readTypedAhead(STDIN_FILENO, translatedEnter);
    TerminalEvents events;
    events.interrupted = takeSignalRequests;
    events.lost = onTerminalLost;
    events.bell = [] { platform().screen->beep(); };
    events.wakeFd = signalWakeFd();
    p.terminalKeys.emplace(STDIN_FILENO, std::move(events));
    p.terminalKeys->typeAhead(typedAhead);
    p.waitingKeys.emplace(*p.terminalKeys, beforeKeyWait,
                          [] { return platform().renderer && platform().renderer->showsNotice(); });
    return *p.waitingKeys;
}

// With the answers from elsewhere nobody saw the last screen before it was
// given back (there is no key wait): its rows stay on the terminal, below
// what the terminal showed before, as plain text.
void leaveLastScreen(const Platform& p) {
    if (!p.renderer || p.host.inputConsole) return;
    const std::string& rows = p.renderer->lastScreen();
    if (!rows.empty()) writeWithin(STDOUT_FILENO, rows.data(), rows.size(), kLastScreenMilliseconds);
}

}  // namespace

void startPlatform(Session& session) {
    openClosedStandardStreams();
    Platform& p = platform();
    if (p.started) return;
    p.started = true;
    p.screen = &session.console;
    bool inputIsTerminal = ::isatty(STDIN_FILENO) == 1;
    bool outputIsTerminal = ::isatty(STDOUT_FILENO) == 1;
    p.host.inputConsole = inputIsTerminal;
    p.host.outputConsole = outputIsTerminal;
    session.host = &p.host;

    // The modes found are recorded before anything changes them.
    termios found{};
    bool translatedEnter = inputIsTerminal && ::tcgetattr(STDIN_FILENO, &found) == 0 &&
                           (found.c_iflag & ICRNL) != 0;
    if (inputIsTerminal) terminal_guard::remember(STDIN_FILENO);
    if (outputIsTerminal) terminal_guard::remember(STDOUT_FILENO);
    p.output.emplace(STDOUT_FILENO);
    p.host.output = &*p.output;
    setSafetyNet();
    setEndingFlush(flushAtSignal);
    installSignalHandlers(inputIsTerminal || outputIsTerminal);
    takeKeyboardModes(inputIsTerminal, outputIsTerminal);
    openScreen(p, outputIsTerminal);
    takeKeyboardModes(inputIsTerminal, outputIsTerminal);  // curses set some modes of its own
    session.keyboard = &openKeyboard(p, inputIsTerminal, translatedEnter);
    if (p.renderer) {
        p.renderer->rememberModes();
        p.renderer->setBeforePresent(takeSignalRequests);
    }
    p.screen->adoptDisplay(1, 1);
}

int stopPlatform() {
    Platform& p = platform();
    if (!p.started) return 0;
    p.started = false;
    {
        // An ending signal meanwhile waits, and ends the process once
        // everything is given back.
        EndingSignalsHeld held;
        if (p.transcript) p.transcript->flush();
        if (p.renderer) p.renderer->close();
        terminal_guard::release();
        leaveLastScreen(p);
        removeSignalHandlers();
        p.screen->attach(nullptr);
    }
    int error = p.output ? p.output->error() : 0;
    if (error == 0) return 0;
    writeAll(STDERR_FILENO, std::string("pipeval: cannot write to standard output: ") + std::strerror(error) + "\n");
    return 1;
}

}  // namespace pipeval
