#pragma once
#include <string_view>

#include "console/line_editor.h"
#include "engine/outcome.h"

namespace pipeval {

// The input statement of the dialogue: the break key and the end of
// redirected input end the program there.
void ask(std::string_view prompt, double& field);

// The end of the program for an input line ended by the break key ("*Break*")
// or by the end of redirected input ("Input past end of file").
[[noreturn]] void stopForLineEnding(LineEnding ending);

// Ends the program with the report of the outcome's failure when it failed at
// `stage`: the screens print up to that point and stop there.
void stopIfFailedAt(const Outcome& outcome, Stage stage);

}  // namespace pipeval
