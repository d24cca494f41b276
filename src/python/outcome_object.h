#pragma once
#include <optional>
#include <string>

#include "engine/outcome.h"

namespace pipeval::python {

// "ok" or "runtime-error": the status the batch gives an assessed record.
const char* statusOf(const Outcome& o);
// The first failure as the report names it, or nothing when all ran.
std::optional<std::string> errorMessageOf(const Outcome& o);
std::optional<std::string> errorLocationOf(const Outcome& o);  // "1C08:0124"
std::optional<std::string> failedCalculationOf(const Outcome& o);  // "allowable length"

// The value printed on the depth line and the length line (the allowable
// depth and length as the screens round them), when reached.
std::optional<double> shownDepthOf(const Outcome& o);
std::optional<double> shownLengthOf(const Outcome& o);  // infinity for an infinite length

// The result screen's figures, a few lines: the inputs, the factor, the
// pressures, the verdicts, the allowable depth and length, the failure.
std::string screenSummary(const Outcome& o);

}  // namespace pipeval::python
