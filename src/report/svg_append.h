#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <string>

namespace pipeval::report {

// Appends printf's text of format and args to out, cut to Capacity - 1
// characters: the elements of the charts' and sketches' SVG, one at a time.
template <std::size_t Capacity = 320>
void append(std::string& out, const char* format, auto... args) {
    char buf[Capacity];
    const int n = std::snprintf(buf, sizeof buf, format, args...);
    out.append(buf, static_cast<std::size_t>(std::clamp(n, 0, static_cast<int>(sizeof buf) - 1)));
}

}  // namespace pipeval::report
