/*
 * Converts text and colours for a terminal: code points to UTF-8, terminfo strings without delays,
 * text to lines, attribute bytes to colours. The functions share no state, and results are
 * returned or appended to the caller's string. Only cellLookOf builds on another one here,
 * terminalColourOf.
 */
#include "platform/terminal_text.h"

#include <array>

namespace pipeval {

void appendUtf8(std::string& out, char32_t c) {
    auto byte = [&out](char32_t b) { out.push_back(static_cast<char>(b)); };
    if (c < 0x80) {
        byte(c);
    } else if (c < 0x800) {
        // U+00E9 becomes 0xC3 0xA9: 0xC0 | 3, then 0x80 | 0x29.
        byte(0xC0 | (c >> 6));
        byte(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        byte(0xE0 | (c >> 12));
        byte(0x80 | ((c >> 6) & 0x3F));
        byte(0x80 | (c & 0x3F));
    } else {
        byte(0xF0 | (c >> 18));
        byte(0x80 | ((c >> 12) & 0x3F));
        byte(0x80 | ((c >> 6) & 0x3F));
        byte(0x80 | (c & 0x3F));
    }
}

std::string withoutPadding(std::string_view capability) {
    std::string out;
    for (std::size_t i = 0; i < capability.size(); ++i) {
        if (capability[i] == '$' && i + 1 < capability.size() && capability[i + 1] == '<') {
            std::size_t close = capability.find('>', i + 2);
            if (close != std::string_view::npos) {
                // The loop's ++i then steps past the '>'. A "$<" that is never closed is kept as
                // ordinary text.
                i = close;
                continue;
            }
        }
        out.push_back(capability[i]);
    }
    return out;
}

std::vector<std::string> wrapWords(std::string_view text, int width) {
    std::vector<std::string> lines;
    if (width <= 0) return lines;
    std::string line;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find(' ', at);
        std::string_view word = text.substr(at, end == std::string_view::npos ? end : end - at);
        at = end == std::string_view::npos ? text.size() : end + 1;
        // A word that does not fit first ends the current line and is cut only when it is alone on
        // an empty one: at width 4, "ab cdefgh" gives "ab", "cdef", "gh". Runs of spaces give
        // empty words, which are skipped.
        while (!word.empty()) {
            std::size_t needed = line.empty() ? word.size() : line.size() + 1 + word.size();
            if (needed <= static_cast<std::size_t>(width)) {
                if (!line.empty()) line += ' ';
                line += word;
                word = {};
            } else if (!line.empty()) {
                lines.push_back(std::move(line));
                // A moved-from string has unspecified contents, so it is emptied before reuse.
                line.clear();
            } else {
                lines.emplace_back(word.substr(0, static_cast<std::size_t>(width)));
                word.remove_prefix(static_cast<std::size_t>(width));
            }
        }
    }
    if (!line.empty()) lines.push_back(std::move(line));
    return lines;
}

int terminalColourOf(int pcColour) {
    // PC order blue-green-red in bits 0-2; terminals order red-green-blue.
    static constexpr std::array<int, 8> kDark = {0, 4, 2, 6, 1, 5, 3, 7};
    // 12 gives kDark[4] + 8 = 9.
    return kDark[pcColour & 7] + (pcColour & 8);
}

CellLook cellLookOf(std::uint8_t attribute, int colours) {
    // 0x1E has foreground 14 and background 1: with 16 colours that is 11 on 4, with 8 it is 3 in
    // bold on 4.
    CellLook look;
    look.blink = (attribute & 0x80) != 0;
    int foreground = attribute & 0x0F;
    int background = (attribute >> 4) & 0x07;
    if (colours >= 16) {
        look.foreground = terminalColourOf(foreground);
        look.background = terminalColourOf(background);
    } else if (colours >= 8) {
        look.foreground = terminalColourOf(foreground & 7);
        look.background = terminalColourOf(background);
        look.bold = foreground >= 8;
    }
    return look;
}

}  // namespace pipeval
