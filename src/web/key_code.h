#pragma once
#include <cstdint>

#include "console/key.h"

namespace pipeval {

// A key as the page hands it over: the character code in bits 0-7, the
// special key (SpecialKey's value) in bits 8-15, then Shift, Ctrl and Alt in
// bits 16, 17 and 18. page.js packs keys the same way.
inline Key unpackKey(std::uint32_t packed) {
    Key key;
    key.code = static_cast<std::uint8_t>(packed & 0xFF);
    key.special = static_cast<SpecialKey>((packed >> 8) & 0xFF);
    key.shift = (packed >> 16) & 1;
    key.ctrl = (packed >> 17) & 1;
    key.alt = (packed >> 18) & 1;
    return key;
}

inline std::uint32_t packKey(const Key& key) {
    return key.code | (static_cast<std::uint32_t>(key.special) << 8) | (key.shift ? 1u << 16 : 0) |
           (key.ctrl ? 1u << 17 : 0) | (key.alt ? 1u << 18 : 0);
}

}  // namespace pipeval
