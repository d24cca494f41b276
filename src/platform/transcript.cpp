#include "platform/transcript.h"

#include <cstring>
#include <string>

#include "console/byte_scan.h"

#include "platform/codepage.h"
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
    if (used_ + text.size() > sizeof buffer_) flush();
    if (text.size() > sizeof buffer_) {
        sink_(text);
        return;
    }
    std::memcpy(buffer_ + used_, text.data(), text.size());
    used_ += text.size();
    if (used_ >= kBufferLimit) flush();
}

// The console hands over printable ASCII only.
void Transcript::textPut(std::string_view text) { append(text); }

// The typed codes are shown like put characters.
void Transcript::lineTyped(std::string_view text) {
    if (!isPlainAscii(text)) {
        for (char c : text) characterPut(static_cast<std::uint8_t>(c));
        return;
    }
    textPut(text);
}

void Transcript::flush() {
    if (used_ == 0) return;
    std::size_t size = used_;
    used_ = 0;
    sink_(std::string_view(buffer_, size));
}

}  // namespace pipeval
