#pragma once
#include <string>
#include <vector>

#include "screen_reading.h"
#include "typed_records.h"

namespace pipeval::agreement {

// Types every record at the interactive program through redirected input
// (the seven values, Enter at each acknowledge prompt, menu answer 2 for a
// different pipe) and reads what the screens showed. A run-time error ends a
// session, so the next session starts with the record after it. Runs on
// `threads` threads, each on its own sessions; `scratch` is a directory.
std::vector<ScreenReading> typeAtInteractive(const std::string& binary, const std::vector<TypedRecord>& records,
                                             unsigned threads, const std::string& scratch);

// The answers that type `records` one after another.
std::string answersOf(const TypedRecord* first, const TypedRecord* last);

}  // namespace pipeval::agreement
