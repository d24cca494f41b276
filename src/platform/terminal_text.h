#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace pipeval {

// The UTF-8 bytes of a Unicode code point, appended to `out`.
void appendUtf8(std::string& out, char32_t c);

// A terminfo string without its "$<...>" delays, ready to be written as it is.
std::string withoutPadding(std::string_view capability);

// `text` in lines of at most `width` characters, broken between words where it
// can be and inside a word longer than a line.
std::vector<std::string> wrapWords(std::string_view text, int width);

// The terminal colour number (black, red, green, yellow, blue, magenta, cyan,
// white; +8 for the bright ones) of a PC colour number 0-15 (black, blue,
// green, cyan, red, magenta, brown, light grey; +8 for the bright ones).
int terminalColourOf(int pcColour);

// How an attribute byte is shown on a terminal with `colours` colours: on 16 or
// more the foreground is one of 16; on 8 the bright foregrounds are the dark
// ones in bold; with fewer there are no colours (both -1).
struct CellLook {
    int foreground = -1;
    int background = -1;
    bool bold = false;
    bool blink = false;
    bool operator==(const CellLook&) const = default;
};
CellLook cellLookOf(std::uint8_t attribute, int colours);

}  // namespace pipeval
