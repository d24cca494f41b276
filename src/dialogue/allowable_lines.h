#pragma once
#include "engine/outcome.h"

namespace pipeval {

// Below the verdict lines: the allowable depth for the length, the allowable
// length for the depth, and the excess-depth warning; stops with the report
// where the outcome failed.
void printAllowableDefectLines(const Outcome& outcome);

}  // namespace pipeval
