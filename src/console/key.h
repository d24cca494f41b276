#pragma once
#include <cstdint>

namespace pipeval {

// Keys that carry no character code of their own.
enum class SpecialKey : std::uint8_t {
    none,  // the key is the character `code`
    up, down, left, right,
    home, end, pageUp, pageDown,
    insert, del,
    f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12,
    shiftTab,     // Shift+Tab (back tab)
    ctrlBreak,    // Ctrl+Break or the Pause/Break key
    printScreen,  // Ctrl+PrtSc
};

// One keystroke as the PC keyboard gives it: either a character code (0-255;
// Enter is 13, Backspace 8, Tab 9, Esc 27, Ctrl+letter 1-26, Ctrl+2 is 0) or a
// special key, each with the state of Shift, Ctrl and Alt.
// Alt with a letter or digit is the character with alt set.
struct Key {
    std::uint8_t code = 0;
    SpecialKey special = SpecialKey::none;
    bool shift = false;
    bool ctrl = false;
    bool alt = false;

    static constexpr Key character(std::uint8_t c) { return Key{c, SpecialKey::none, false, false, false}; }
    static constexpr Key of(SpecialKey s, bool shift = false, bool ctrl = false, bool alt = false) {
        return Key{0, s, shift, ctrl, alt};
    }
    bool isCharacter() const { return special == SpecialKey::none; }
    bool operator==(const Key&) const = default;
};

}  // namespace pipeval
