#pragma once
#include <string_view>

#include "numeric/number_reader.h"

namespace pipeval {

// The input statement: shows the prompt and "? ", lets the operator edit a line,
// and stores the number read from it in `field`; refused lines are asked again.
// Does not return on the break key, nor when redirected input runs out.
void inputNumber(std::string_view prompt, double& field);

// The same statement with the line read by `read` in place of readNumber
// (lets the refusal sequence be shown with any outcome).
using LineReader = NumberReading (*)(std::string_view line);
void inputNumber(std::string_view prompt, double& field, LineReader read);

}  // namespace pipeval
