/*
 * Computes on the one shared Assessment record: the pressures come from its typed fields and are
 * written back to it, while the two thousandths helpers work only on their argument.
 */
#include "engine/engine.h"

#include <cmath>

#include "engine/assessment.h"

namespace pipeval {

// Placeholder until the working-format engine lands: plain double arithmetic.
void evaluatePressures() {
    Assessment& a = assessment();
    a.P = std::floor(2 * a.SMYS * a.t * a.F / a.D + 0.5);
    // Truncates to thousandths: 1.2345 becomes floor(1234.5) = 1234, then 1.234.
    a.A = std::floor(1000 * (0.893 / std::sqrt(a.D * a.t) * a.L)) * 0.001;
    a.Psafe = a.P;
}
void calculateAllowableDepth() { assessment().dAllow = 0; }
bool calculateAllowableLength() {
    assessment().aAllow = 5;
    return true;
}
double allowableLength() { return 0; }
double truncatedThousandths(double x) { return std::floor(1000 * x) * 0.001; }
double roundedThousandths(double x) { return std::floor(1000 * x + 0.5) * 0.001; }
bool depthExceedsDeepLimit() { return assessment().d > 0.8 * assessment().t; }

}  // namespace pipeval
