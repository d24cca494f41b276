#pragma once
#include "engine/outcome.h"

namespace pipeval {

// What the operator has typed: the pipe and the defect, kept from turn to turn
// (the inner cycle asks only for d and L), and the last acknowledge or menu
// answer. All doubles, zero at start.
struct Assessment {
    double MAOP = 0;    // maximum allowable operating pressure, psi
    double D = 0;       // outside diameter, in
    double t = 0;       // wall thickness, in
    double SMYS = 0;    // specified minimum yield strength, psi
    double F = 0;       // design factor
    double d = 0;       // maximum corrosion depth, in
    double L = 0;       // maximum longitudinal length of the corroded area, in
    double answer = 0;  // last acknowledge or menu answer

    Inputs inputs() const { return {MAOP, D, t, SMYS, F, d, L}; }
};

// The dialogue's one record.
Assessment& assessment();

}  // namespace pipeval
