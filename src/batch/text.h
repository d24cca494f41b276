#pragma once
#include <string>
#include <string_view>

namespace pipeval::batch {

// A field as its value is read: without the spaces and tabs around it. The
// field itself is written back as it came.
inline std::string_view trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// A field as the number reader is given it: with a decimal comma, each
// comma a point ("0,375" is .375).
inline std::string numberLine(std::string_view text, bool decimalComma) {
    std::string line(text);
    if (decimalComma)
        for (char& c : line)
            if (c == ',') c = '.';
    return line;
}

// A text in double quotes, as messages name a column or a field.
inline std::string quoted(std::string_view s) {
    std::string q;
    q.reserve(s.size() + 2);
    q.append(1, '"').append(s).append(1, '"');
    return q;
}

}  // namespace pipeval::batch
