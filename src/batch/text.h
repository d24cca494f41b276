#pragma once
#include <string_view>

namespace pipeval::batch {

// A field as its value is read: without the spaces and tabs around it. The
// field itself is written back as it came.
inline std::string_view trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

}  // namespace pipeval::batch
