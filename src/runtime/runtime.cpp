#include "runtime/runtime.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "console/console.h"
#include "console/fault.h"
#include "console/keyboard.h"
#include "runtime/host.h"

namespace pipeval {

namespace {

// The program's name in error reports: a fixed field of 8 characters.
constexpr std::string_view kModuleName = "PIPEVAL ";
// The termination cause after a break: a value that is no run-time error number.
constexpr int kBreakCause = 0xFFFF;

int errorNumber = 0;

// Until start-up installs the process's host, any use of one is a fault of
// the program: say so and stop.
class UninstalledHost : public RuntimeHost {
public:
    bool inputIsConsole() const override { fail(); }
    bool outputIsConsole() const override { fail(); }
    void writeOutput(std::string_view) override { fail(); }
    void pause() override { fail(); }

private:
    [[noreturn]] static void fail() {
        std::fputs("pipeval: the run-time frame was used before a host was installed\n", stderr);
        std::abort();
    }
};

UninstalledHost uninstalledHost;
RuntimeHost* host = &uninstalledHost;

// A line of text at the cursor: on the screen through the character output,
// on a redirected standard output as plain text with CR LF line ends.
void writeText(std::string_view text) {
    if (!host->outputIsConsole()) {
        host->writeOutput(text);
        return;
    }
    Console& screen = console();
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            screen.lineEnd();  // carriage return and line feed make one line end
            ++i;
        } else {
            screen.putChar(static_cast<std::uint8_t>(text[i]));
        }
    }
    screen.present();
}

}  // namespace

RuntimeHost& runtimeHost() { return *host; }
void installRuntimeHost(RuntimeHost& h) {
    host = &h;
    setFaultHandler(runtimeError);
}

void runtimeError(int number, ErrorLocation where) {
    errorNumber = number;
    char address[10];
    std::snprintf(address, sizeof address, "%04X:%04X", where.segment, where.offset);
    std::string report = "\r\n";
    report += errorMessage(number);
    report += " in module ";
    report += kModuleName;
    report += " at address ";
    report += address;
    report += "\r\n";
    writeText(report);
    endProgram();
}

void breakStop() {
    keyboard().discardPending();
    errorNumber = kBreakCause;
    writeText("*Break*");
    endProgram();
}

void endProgram() {
    Console& screen = console();
    if (host->inputIsConsole() && host->outputIsConsole() && errorNumber != 0) {
        screen.lineEnd();
        writeText("Hit any key to return to system");
        host->pause();
        keyboard().discardPending();
        keyboard().nextKey();
        screen.lineEnd();
        screen.present();
    }
    screen.restoreDisplay();
    int cause = errorNumber;
    errorNumber = 0;
    throw ProgramEnded{cause};
}

}  // namespace pipeval
