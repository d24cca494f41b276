#include "platform/transcript.h"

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

void Transcript::textPut(std::string_view text) {
    int others = 0;  // counted without an early exit, so that the loop vectorises
    for (unsigned char c : text) others += static_cast<unsigned char>(c - 32) > 94;
    if (others != 0) {
        for (char c : text) characterPut(static_cast<std::uint8_t>(c));
        return;
    }
    buffer_.append(text);
    if (buffer_.size() >= kBufferLimit) flush();
}

// The typed codes are shown like put characters.
void Transcript::lineTyped(std::string_view text) {
    for (char c : text) characterPut(static_cast<std::uint8_t>(c));
}

void Transcript::flush() {
    if (buffer_.empty()) return;
    sink_(buffer_);
    buffer_.clear();
}

}  // namespace pipeval
