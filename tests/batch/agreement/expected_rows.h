#pragma once
#include <map>
#include <string>

#include "engine/outcome.h"
#include "screen_reading.h"

namespace pipeval::agreement {

// The output columns of one assessed record, by name, as the batch command
// writes them: P, A, P_safe, verdict, ERF, depth_over_80, depth_under_10,
// maop_above_P, depth_allowed, depth_allowed_A, length_allowed,
// length_allowed_A, status, error, error_in.
using Row = std::map<std::string, std::string>;
extern const char* const kOutputColumns[15];

// What the screens showed, in the batch's columns; MAOP and Psafe as doubles, for ERF.
Row rowOfScreen(const ScreenReading& screen, double MAOP, double Psafe);
// What the engine returns, in the same columns.
Row rowOfOutcome(const Outcome& outcome);

// The stage at which the screen stopped ("complete" when it reached the menu).
Stage stageOfScreen(const ScreenReading& screen);
std::string stageName(Stage stage);

// MAOP / Psafe with three decimals, half away from zero; empty when Psafe is 0.
std::string erfText(double MAOP, double Psafe);

}  // namespace pipeval::agreement
