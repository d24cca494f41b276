#pragma once

namespace pipeval {

// The one record of the program: the typed pipe and defect, the operator's
// answer, and the computed figures. All doubles, zero at start, never cleared.
struct Assessment {
    double MAOP = 0;    // maximum allowable operating pressure, psi
    double D = 0;       // outside diameter, in
    double t = 0;       // wall thickness, in
    double SMYS = 0;    // specified minimum yield strength, psi
    double F = 0;       // design factor
    double d = 0;       // maximum corrosion depth, in
    double L = 0;       // maximum longitudinal length of the corroded area, in
    double answer = 0;  // last acknowledge or menu answer
    double P = 0;       // design pressure, whole psi
    double A = 0;       // intermediate factor, in thousandths
    double Psafe = 0;   // safe pressure P', whole psi
    double dAllow = 0;  // allowable depth for the length L, in
    double aAllow = 0;  // factor at the allowable length (5 infinite, 4 cap)
};

Assessment& assessment();

}  // namespace pipeval
