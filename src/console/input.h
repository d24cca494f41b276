#pragma once
#include <string_view>

#include "console/line_editor.h"
#include "numeric/number_reader.h"

namespace pipeval {

// The input statement: shows the prompt and "? ", lets the operator edit a line,
// and stores the number read from it in `field`; refused lines are asked again.
// Returns how the last line ended: with Enter once a number was stored, or with
// the break key or the end of redirected input, which the caller acts on.
LineEnding inputNumber(std::string_view prompt, double& field);

// The same statement with the line read by `read` in place of readNumber
// (lets the refusal sequence be shown with any outcome).
using LineReader = NumberReading (*)(std::string_view line);
LineEnding inputNumber(std::string_view prompt, double& field, LineReader read);

}  // namespace pipeval
