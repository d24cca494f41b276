#pragma once
#include "engine/outcome.h"

namespace pipeval {

// The values of one assessment while it runs: the inputs and the computed
// fields, all doubles. A field that one step assigns and a later one reads is
// read back as the double.
struct Record {
    explicit Record(const Inputs& in)
        : MAOP(in.MAOP), D(in.D), t(in.t), SMYS(in.SMYS), F(in.F), d(in.d), L(in.L) {}
    double MAOP, D, t, SMYS, F, d, L;
    double P = 0;       // design pressure, whole psi
    double A = 0;       // intermediate factor, in thousandths
    double Psafe = 0;   // safe pressure P', whole psi; reused by the allowable length
    double dAllow = 0;  // allowable depth for the length L, in
    double aAllow = 0;  // factor at the allowable length (5 infinite, 4 cap)
};

// The calculations on the record. A failing step throws StepFailed.

// d > K_DEEP*t and d <= K_SHALLOW*t, with the products in the working format.
bool depthExceedsDeepLimit(Record& r);
bool depthWithinShallowLimit(Record& r);

// P, A and Psafe.
void evaluatePressures(Record& r);

// Allowable depth for the length L: assigns dAllow.
void calculateAllowableDepth(Record& r);

// Allowable length for the depth d: assigns aAllow and Psafe; true when the
// allowable length is infinite.
bool calculateAllowableLength(Record& r);

// floor((((D*t)^0.5)*K_LEN_MILLI)*aAllow)*K_MILLI, as a double for printing.
double allowableLength(Record& r);

// Values computed for printing, each rounded to a double once.
double truncatedThousandths(double x, Step step);  // floor(K_THOUSAND*x)*K_MILLI
double roundedThousandths(double x, Step step);    // floor(K_THOUSAND*x + 0.5)*K_MILLI

}  // namespace pipeval
