#include "platform/platform.h"

#include <algorithm>

#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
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
#include "platform/keyboards.h"
#include "platform/raw_mode.h"
#include "platform/signals.h"
#include "platform/terminal.h"
#include "platform/transcript.h"
#include "runtime/host.h"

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

    bool inputIsConsole() const override { return inputConsole; }
    bool outputIsConsole() const override { return outputConsole; }
    void writeOutput(std::string_view text) override {
        if (transcript) transcript->flush();
        writeAll(STDOUT_FILENO, text);
    }
    void pause() override {
        timespec left{0, kPauseNanoseconds};
        while (::nanosleep(&left, &left) < 0 && errno == EINTR) {
        }
    }
};

// The terminal keyboard, with the screen brought up to date before each wait.
class WaitingKeyboard : public Keyboard {
public:
    WaitingKeyboard(Keyboard& keys, std::function<void()> beforeWait)
        : keys_(keys), beforeWait_(std::move(beforeWait)) {}
    bool keyWaiting() override { return keys_.keyWaiting(); }
    std::optional<Key> nextKey() override {
        beforeWait_();
        return keys_.nextKey();
    }
    void discardPending() override { keys_.discardPending(); }

private:
    Keyboard& keys_;
    std::function<void()> beforeWait_;
};

struct Platform {
    bool started = false;
    bool safetyNetSet = false;
    PlatformHost host;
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

// Resizes and continues after a stop, noted by the signal handlers.
void takeSignalRequests() {
    Platform& p = platform();
    drainSignalWake();
    if (takeResumeRequest()) {
        if (p.renderer) p.renderer->resume();
        terminal_guard::reapplyRaw();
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
    stopPlatform();
    std::signal(SIGHUP, SIG_DFL);
    std::raise(SIGHUP);
    std::_Exit(EXIT_FAILURE);
}

void setSafetyNet() {
    Platform& p = platform();
    if (p.safetyNetSet) return;
    p.safetyNetSet = true;
    std::atexit([] { stopPlatform(); });
    previousTerminate = std::set_terminate([] {
        stopPlatform();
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
        p.renderer = TerminalRenderer::open(console(), stdout, stdin, std::getenv("TERM"), whyNot);
        if (!p.renderer)
            writeAll(STDERR_FILENO, "pipeval: " + whyNot + "; the screen is shown as plain text\n");
    }
    if (p.renderer) {
        console().attach(p.renderer.get());
        p.host.transcript = nullptr;
        return;
    }
    p.transcript.emplace([](std::string_view text) { writeAll(STDOUT_FILENO, text); });
    p.host.transcript = &*p.transcript;
    console().attach(&*p.transcript);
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

void openKeyboard(Platform& p, bool inputIsTerminal, bool outputIsTerminal, bool translatedEnter) {
    if (!inputIsTerminal) {
        // The keys come from the file, but the interrupt key stays taken over,
        // and keys typed at the terminal must not echo into the screen.
        if (outputIsTerminal) terminal_guard::enterRaw(STDOUT_FILENO);
        p.streamKeys.emplace(STDIN_FILENO, takeSignalRequests);
        installKeyboard(*p.streamKeys);
        return;
    }
    terminal_guard::enterRaw(STDIN_FILENO);
    std::string typedAhead = readTypedAhead(STDIN_FILENO, translatedEnter);
    TerminalEvents events;
    events.interrupted = takeSignalRequests;
    events.lost = onTerminalLost;
    events.bell = [] { console().beep(); };
    events.wakeFd = signalWakeFd();
    p.terminalKeys.emplace(STDIN_FILENO, std::move(events));
    p.terminalKeys->typeAhead(typedAhead);
    p.waitingKeys.emplace(*p.terminalKeys, beforeKeyWait);
    installKeyboard(*p.waitingKeys);
}

}  // namespace

void startPlatform() {
    Platform& p = platform();
    if (p.started) return;
    p.started = true;
    bool inputIsTerminal = ::isatty(STDIN_FILENO) == 1;
    bool outputIsTerminal = ::isatty(STDOUT_FILENO) == 1;
    p.host.inputConsole = inputIsTerminal;
    p.host.outputConsole = outputIsTerminal;
    installRuntimeHost(p.host);

    // The modes found are recorded before anything changes them.
    termios found{};
    bool translatedEnter = inputIsTerminal && ::tcgetattr(STDIN_FILENO, &found) == 0 &&
                           (found.c_iflag & ICRNL) != 0;
    if (inputIsTerminal) terminal_guard::remember(STDIN_FILENO);
    if (outputIsTerminal) terminal_guard::remember(STDOUT_FILENO);
    if (inputIsTerminal || outputIsTerminal) {
        setSafetyNet();
        installSignalHandlers();
    }
    openScreen(p, outputIsTerminal);
    openKeyboard(p, inputIsTerminal, outputIsTerminal, translatedEnter);
    if (p.renderer) {
        p.renderer->rememberModes();
        p.renderer->setBeforePresent(takeSignalRequests);
    }
    console().adoptDisplay(1, 1);
}

void stopPlatform() {
    Platform& p = platform();
    if (!p.started) return;
    p.started = false;
    if (p.transcript) p.transcript->flush();
    if (p.renderer) p.renderer->close();
    terminal_guard::release();
    removeSignalHandlers();
    console().attach(nullptr);
}

}  // namespace pipeval
