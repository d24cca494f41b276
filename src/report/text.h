#pragma once
#include <string>
#include <string_view>

namespace pipeval::report {

// The text with every byte that is not part of a well-formed UTF-8 sequence
// replaced by U+FFFD, so that an input in another encoding still makes a
// valid page and spreadsheet.
std::string validUtf8(std::string_view text);

}  // namespace pipeval::report
