#pragma once
#include "engine/outcome.h"

namespace pipeval {

// Clears the screen and shows the typed data, the calculated data and the
// verdict lines of an outcome; stops with the report where it failed.
void showResultScreen(const Outcome& outcome);

}  // namespace pipeval
