#pragma once
#include <cstdint>
#include <optional>

namespace pipeval {

// The PC text screen's glyphs: character code 0-255 to the Unicode character it
// shows (1 is the smiling face, 127 the house, 128 C cedilla, ...).
char32_t glyphOf(std::uint8_t code);

// The character code whose glyph is `c`, if the code page has one. Codes 32-126
// are ASCII; control codes are not offered (typed controls arrive as keys).
std::optional<std::uint8_t> codeOf(char32_t c);

}  // namespace pipeval
