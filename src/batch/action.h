#pragma once
#include <cstdint>

#include "engine/outcome.h"

namespace pipeval::batch {

// What an assessed anomaly asks of the operator: repair when the depth is
// above 80 % of the wall (the screen's repair line, as depth_over_80), else
// reduce or safe as the verdict; none before a verdict.
enum class Action : std::uint8_t { none, safe, reduce, repair };

// The action of an outcome; `assessed` false (an invalid or skipped record) gives none.
Action actionOf(const Outcome& outcome, bool assessed);
const char* actionName(Action action);  // "", "safe", "reduce", "repair"

}  // namespace pipeval::batch
