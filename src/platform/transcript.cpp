#include "platform/transcript.h"

#include "console/byte_scan.h"

#include "platform/codepage.h"
#include "platform/terminal_text.h"

namespace pipeval {

void Transcript::characterPut(std::uint8_t code) {
    if (code >= 32 && code <= 126) {
        append(static_cast<char>(code));
        return;
    }
    appendUtf8(buffer_, glyphOf(code));
    if (buffer_.size() >= kBufferLimit) flush();
}

// The console hands over printable ASCII only.
void Transcript::textPut(std::string_view text) {
    buffer_.append(text);
    if (buffer_.size() >= kBufferLimit) flush();
}

// The typed codes are shown like put characters.
void Transcript::lineTyped(std::string_view text) {
    if (!isPlainAscii(text)) {
        for (char c : text) characterPut(static_cast<std::uint8_t>(c));
        return;
    }
    textPut(text);
}

void Transcript::flush() {
    if (buffer_.empty()) return;
    sink_(buffer_);
    buffer_.clear();
}

}  // namespace pipeval
