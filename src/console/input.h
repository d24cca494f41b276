#pragma once
#include <string_view>

#include "console/line_editor.h"
#include "numeric/number_reader.h"

namespace pipeval {

class Console;
class Keyboard;

// The input statement: shows the prompt and "? " on `screen`, lets the operator
// edit a line with the keys of `keys`, and stores the number read from it in
// `field`; refused lines are asked again. Returns how the last line ended: with
// Enter once a number was stored, or with the break key or the end of
// redirected input, which the caller acts on.
LineEnding inputNumber(Console& screen, Keyboard& keys, std::string_view prompt, double& field);

// The same statement with the line read by `read` in place of readNumber
// (lets the refusal sequence be shown with any outcome).
using LineReader = NumberReading (*)(std::string_view line);
LineEnding inputNumber(Console& screen, Keyboard& keys, std::string_view prompt, double& field,
                       LineReader read);

}  // namespace pipeval
