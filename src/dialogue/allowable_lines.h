#pragma once

namespace pipeval {

// Below the verdict lines: the allowable depth for the length, the allowable
// length for the depth, and the excess-depth warning.
void printAllowableDefectLines();

}  // namespace pipeval
