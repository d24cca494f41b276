#pragma once
// The result screen's verdict lines and the allowable-defect lines of one
// outcome, each row as the screen prints it, for a page to quote.
#include <string>
#include <vector>

#include "engine/outcome.h"

namespace pipeval::report {

// The verdict lines (repair, safe, above design, reduce), when the result
// screen reaches them; none before.
std::vector<std::string> verdictLines(const Outcome& outcome);

// The allowable-depth line, the allowable-length line(s) and the excess-depth
// line, as far as the screen prints them: a calculation that fails leaves
// the lines printed before it, the last one cut where the failure stops it.
// Rows keep their inner spaces; trailing spaces are dropped.
std::vector<std::string> allowableLines(const Outcome& outcome);

}  // namespace pipeval::report
