#pragma once
#include <cstddef>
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

// A text in double quotes, as messages name a column, a field or an option's
// value: one that is longer than kQuotedCharacters characters (of UTF-8) in
// part, its start and its length (as in: "1x5555..." (300000 characters)),
// so that a message stays a line long however long the field.
// (An object, not a function: a call never finds std::quoted by its argument's type instead.)
constexpr std::size_t kQuotedCharacters = 60;
struct QuotedText {
    std::string operator()(std::string_view s) const;
};
inline constexpr QuotedText quoted{};

}  // namespace pipeval::batch
