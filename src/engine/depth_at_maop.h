#pragma once
#include <cstdint>

#include "engine/outcome.h"

namespace pipeval {

// The pressures calculation alone: the design pressure and the safe pressure
// as the result screen shows them, or the step that stops it. Pure, like assess.
struct SafePressure {
    bool ok = false;
    double P = 0;      // whole psi
    double Psafe = 0;  // whole psi, never above P
    Failure failure;   // when !ok
};
SafePressure safePressureOf(const Inputs& inputs);

// The depth at which the safe pressure of a defect of length L on the pipe
// of `inputs` (MAOP, D, t, SMYS, F, L; its d is not read) falls below MAOP.
//
// The allowable depth of the depth line is not that depth: it solves the
// unrounded safe pressure equal to MAOP (with 2/3 where the short-defect
// denominator has K_TWO_THIRDS), a short defect's truncated to thousandths,
// while Psafe is rounded to a whole psi. With a whole MAOP it is shallower
// (Psafe stays at MAOP down to half a psi below it); with MAOP a fraction
// under one half above a whole number a long defect's is deeper, and Psafe is
// already below MAOP there. So the depth is searched on the engine's own
// Psafe: among the doubles from `from` up to the wall t, Psafe never rises
// with the depth (for S >= 1 the short-defect quotient N/Q falls, and the
// long-defect factor 1 - d/t falls), and the search returns the double at
// which Psafe < MAOP while at the next smaller double it is not. It starts at
// the depth that solves the unrounded Psafe equal to the rounding's threshold,
// ceil(MAOP) - 0.5, and takes a few evaluations from there.
struct DepthAtMAOP {
    enum class Kind : std::uint8_t {
        depth,     // `depth`: Psafe < MAOP there (`from` itself when it is already below)
        holds,     // Psafe >= MAOP at every depth up to the whole wall t
        failed,    // the pressures calculation failed (`failure`)
    };
    Kind kind = Kind::holds;
    double depth = 0;
    Failure failure;
};
DepthAtMAOP depthAtMAOP(const Inputs& inputs, double from);

}  // namespace pipeval
