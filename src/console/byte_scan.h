#pragma once
#include <cstdint>
#include <cstring>
#include <string_view>

namespace pipeval {

// The printable-ASCII test eight bytes at a time: the print path runs it on
// every item, and the items are short, so a byte loop costs more than the work.
namespace byte_scan {

inline constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
inline constexpr std::uint64_t kHighs = 0x8080808080808080ULL;

inline std::uint64_t word(const char* p) {
    std::uint64_t w;
    std::memcpy(&w, p, sizeof w);
    return w;
}
// Non-zero when some byte of w is below 32 or above 126.
inline std::uint64_t bytesOutsidePrintable(std::uint64_t w) {
    std::uint64_t below = (w - kOnes * 32) & ~w;   // bytes < 32 (also >= 128: ~w clears)
    std::uint64_t above = (w + kOnes * 1) | w;      // bytes >= 127 set the high bit
    return (below | above) & kHighs;
}

}  // namespace byte_scan

// True when every character is printable ASCII (32-126).
inline bool isPlainAscii(std::string_view text) {
    const char* p = text.data();
    std::size_t n = text.size();
    if (n >= 8) {
        // Whole words, the last one overlapping the one before it.
        for (std::size_t i = 0; i + 8 < n; i += 8)
            if (byte_scan::bytesOutsidePrintable(byte_scan::word(p + i))) return false;
        return byte_scan::bytesOutsidePrintable(byte_scan::word(p + n - 8)) == 0;
    }
    for (std::size_t i = 0; i < n; ++i) {
        unsigned char c = static_cast<unsigned char>(p[i]);
        if (c < 32 || c > 126) return false;
    }
    return true;
}

}  // namespace pipeval
