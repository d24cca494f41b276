#include "runtime/runtime.h"

#include <cstdio>
#include <string>

#include "console/console.h"
#include "console/keyboard.h"
#include "runtime/host.h"

namespace pipeval {

namespace {

// The program's name in error reports: a fixed field of 8 characters.
constexpr std::string_view kModuleName = "PIPEVAL ";
// The termination cause after a break: a value that is no run-time error number.
constexpr int kBreakCause = 0xFFFF;

int errorNumber = 0;

RecordingHost defaultHost;
RuntimeHost* host = &defaultHost;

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

std::uint16_t fileCode(std::string_view path) {
    std::size_t slash = path.find_last_of('/');
    std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    std::uint32_t hash = 2166136261u;  // FNV-1a, folded to 16 bits
    for (char c : name) hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
    return static_cast<std::uint16_t>((hash >> 16) ^ (hash & 0xFFFF));
}

}  // namespace

RuntimeHost& runtimeHost() { return *host; }
void installRuntimeHost(RuntimeHost& h) { host = &h; }

ErrorLocation ErrorLocation::of(const std::source_location& where) {
    return {fileCode(where.file_name()), static_cast<std::uint16_t>(where.line())};
}

std::string_view errorMessage(int number) {
    switch (number) {
        case kIllegalFunctionCall: return "Illegal function call";
        case kOverflow: return "Overflow";
        case kDivisionByZero: return "Division by zero";
        case kTypeMismatch: return "Type mismatch";
        case kInputPastEndOfFile: return "Input past end of file";
        default: return "Unprintable error";
    }
}

void runtimeError(int number, std::source_location where) {
    errorNumber = number;
    ErrorLocation at = ErrorLocation::of(where);
    char address[10];
    std::snprintf(address, sizeof address, "%04X:%04X", at.segment, at.offset);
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
