#pragma once
#include "console/console.h"

namespace pipeval {

// How a printed item ends: `more` keeps the line open for the next item,
// `done` ends the line.
inline constexpr auto more = ItemEnd::noLineEnd;
inline constexpr auto done = ItemEnd::withLineEnd;

}  // namespace pipeval
