/*
 * Puts a text in quotes for a message, cutting a long one between two UTF-8 characters.
 */
#include "batch/text.h"

namespace pipeval::batch {

namespace {

bool continuesCharacter(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

}  // namespace

std::string QuotedText::operator()(std::string_view s) const {
    std::size_t characters = 0, cut = s.size();
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (continuesCharacter(s[i])) continue;
        // Reached at the first byte of character 61, so the cut keeps 60 whole characters.
        if (characters == kQuotedCharacters) cut = i;
        ++characters;
    }
    if (characters <= kQuotedCharacters) return std::string(1, '"').append(s).append(1, '"');
    return std::string(1, '"').append(s.substr(0, cut)).append("...\" (" + std::to_string(characters) + " characters)");
}

}  // namespace pipeval::batch
