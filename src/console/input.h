#pragma once
#include <string_view>

namespace pipeval {

// The input statement: shows the prompt and "? ", lets the operator edit a line,
// and stores the number read from it in `field`; refused lines are asked again.
// Does not return on the break key, nor when redirected input runs out.
void inputNumber(std::string_view prompt, double& field);

}  // namespace pipeval
