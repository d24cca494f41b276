#pragma once
#include "engine/outcome.h"
#include "engine/working.h"

namespace pipeval {

// The steps of a calculation. Each evaluates one formula; when the formula
// failed, or its value does not fit where it goes, the step throws StepFailed
// with its own name, which assess turns into the outcome's failure. A failing
// step changes nothing, and nothing after it runs.
struct StepFailed {
    Step step;
    int errorNumber;
};

class Field;

// field <- value: rounds to a double and stores it.
void assign(Field target, Working value, Step step);

// A value that the calculation keeps in the working format.
Working compute(Working value, Step step);

// The outcome of a test.
bool holds(Condition condition, Step step);

// A value handed to a print item: rounded to a double.
double forPrint(Working value, Step step);

// A double that formulas read and assign: a field of the record, or a local
// double. Every read loads the value it holds at that moment, exactly.
class Field {
public:
    explicit Field(double& cell) : cell_(&cell) {}
    operator Working() const { return Working(*cell_); }
    double value() const { return *cell_; }

private:
    friend void assign(Field target, Working value, Step step);
    double* cell_;
};

}  // namespace pipeval
