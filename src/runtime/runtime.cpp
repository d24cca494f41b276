#include "runtime/runtime.h"

#include <cstdio>
#include <string>

#include "runtime/session.h"

namespace pipeval {

namespace {

// The program's name in error reports: a fixed field of 8 characters.
constexpr std::string_view kModuleName = "PIPEVAL ";
// The termination cause after a break: a value that is no run-time error number.
constexpr int kBreakCause = 0xFFFF;

// A line of text at the cursor: on the screen through the character output,
// on a redirected standard output as plain text with CR LF line ends.
void writeText(Session& s, std::string_view text) {
    if (!s.host->outputIsConsole()) {
        s.host->writeOutput(text);
        return;
    }
    Console& screen = s.console;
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

void runtimeError(int number, ErrorLocation where) {
    Session& s = session();
    s.errorNumber = number;
    char address[10];
    std::snprintf(address, sizeof address, "%04X:%04X", where.segment, where.offset);
    std::string report = "\r\n";
    report += errorMessage(number);
    report += " in module ";
    report += kModuleName;
    report += " at address ";
    report += address;
    report += "\r\n";
    writeText(s, report);
    endProgram();
}

void breakStop() {
    Session& s = session();
    s.keyboard->discardPending();
    s.errorNumber = kBreakCause;
    writeText(s, "*Break*");
    endProgram();
}

void endProgram() {
    Session& s = session();
    Console& screen = s.console;
    if (s.host->inputIsConsole() && s.host->outputIsConsole() && s.errorNumber != 0) {
        screen.lineEnd();
        writeText(s, "Hit any key to return to system");
        s.host->pause();
        s.keyboard->discardPending();
        s.keyboard->nextKey();
        screen.lineEnd();
        screen.present();
    }
    screen.restoreDisplay();
    int cause = s.errorNumber;
    s.errorNumber = 0;
    throw ProgramEnded{cause};
}

}  // namespace pipeval
