#pragma once
#include <string>

namespace pipeval {

// Why curses cannot drive the terminal `fd` as the terminal type `type` (not
// set, unknown to terminfo, unable to place the cursor); empty when it can.
std::string whyTerminalUnusable(const char* type, int fd);

}  // namespace pipeval
