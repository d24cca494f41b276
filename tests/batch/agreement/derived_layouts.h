#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "batch_run.h"

namespace pipeval::agreement {

// A record whose values did not all come straight from a column: a tally in
// millimetres, MPa and bar with the depth in percent of the wall and the wall
// given once per joint on its girth-weld row, or a defect list with the pipe
// given by options and the lengths in the default unit that an option sets,
// or a European export (";", decimal comma) in mm, bar and MPa.
// `typed` holds what to type at the interactive program: each value the
// batch derived, as the text its output column gives, the others as in the
// list. `batch` is the batch's output row.
struct DerivedCase {
    TypedRecord typed;
    Row batch;
    std::string layout;
};

// Writes the lists, runs `binary assess` on each, and checks each derived
// column: its text reads back (through the number reader) to the value the
// exact conversion gives, and no text with fewer digits does.
std::vector<DerivedCase> assessDerivedLayouts(const std::string& binary, std::size_t count, std::uint64_t seed,
                                              const std::string& scratch, const Report& report);

}  // namespace pipeval::agreement
