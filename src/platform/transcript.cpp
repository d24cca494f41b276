#include "platform/transcript.h"

#include <cstring>
#include <string>

#include "console/byte_scan.h"

#include "platform/codepage.h"
#include "platform/signals.h"
#include "platform/terminal_text.h"

namespace pipeval {

void Transcript::characterPut(std::uint8_t code) {
    if (code >= 32 && code <= 126) {
        append(static_cast<char>(code));
        return;
    }
    std::string utf8;
    appendUtf8(utf8, glyphOf(code));
    append(utf8);
}

void Transcript::append(std::string_view text) {
    if (used_.load(std::memory_order_relaxed) + text.size() > sizeof buffer_) flush();
    if (text.size() > sizeof buffer_) {
        EndingSignalsHeld held;
        sink_(text);
        return;
    }
    std::size_t used = used_.load(std::memory_order_relaxed);
    std::memcpy(buffer_ + used, text.data(), text.size());
    grow(used + text.size());
}

// The console hands over printable ASCII only.
void Transcript::textPut(std::string_view text) { append(text); }

// The editor runs a line on over as many rows as it needs, and when the text
// fills column 80 its cursor moves to the next row at once: each row end is a
// line end here, the last one too, so the Enter's line end leaves the same
// empty row as on the screen.
void Transcript::lineTyped(std::string_view text, int startColumn) {
    std::size_t room = static_cast<std::size_t>(kScreenColumns - startColumn + 1);
    for (;;) {
        std::string_view row = text.substr(0, room);
        typedRow(row);
        if (row.size() < room) return;
        append('\n');
        text.remove_prefix(row.size());
        room = kScreenColumns;
    }
}

// The typed codes are shown like put characters.
void Transcript::typedRow(std::string_view text) {
    if (!isPlainAscii(text)) {
        for (char c : text) characterPut(static_cast<std::uint8_t>(c));
        return;
    }
    textPut(text);
}

void Transcript::flush() {
    std::size_t size = used_.load(std::memory_order_relaxed);
    if (size == 0) return;
    EndingSignalsHeld held;
    sink_(std::string_view(buffer_, size));
    used_.store(0, std::memory_order_relaxed);
}

}  // namespace pipeval
