#pragma once

namespace pipeval {

// Clears the screen and shows the typed data, the calculated data and the verdict lines.
void showResultScreen();

}  // namespace pipeval
