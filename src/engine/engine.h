#pragma once

#include "engine/constants.h"

namespace pipeval {

// The calculations on the one Assessment record. A failing arithmetic step ends
// the program through runtimeError at that step.

// Blank line, the 80 % and 10 % acknowledge prompts, then P, A and Psafe.
void evaluatePressures();

// Allowable depth for the length L: assigns dAllow.
void calculateAllowableDepth();

// Allowable length for the depth d: assigns aAllow and Psafe; true when the
// allowable length is infinite.
bool calculateAllowableLength();

// floor((((D*t)^0.5)*K_LEN_MILLI)*aAllow)*K_MILLI, as a double for printing.
double allowableLength();

// Values computed for printing, each rounded to a double once.
double truncatedThousandths(double x);  // floor(K_THOUSAND*x)*K_MILLI
double roundedThousandths(double x);    // floor(K_THOUSAND*x + 0.5)*K_MILLI

// d > K_DEEP*t, with the product in the working format.
bool depthExceedsDeepLimit();

}  // namespace pipeval
