#pragma once
#include <source_location>

#include "engine/working.h"

namespace pipeval {

class Field;

// The steps of a calculation. Each evaluates one formula; when the formula
// failed, or its value does not fit where it goes, the step ends the program
// with runtimeError at `where`: the statement of the step, so that every
// failing step has a location of its own. A failing step changes nothing.

// field <- value: rounds to a double and stores it.
void assign(Field target, Working value,
            std::source_location where = std::source_location::current());

// A value that the calculation keeps in the working format.
Working compute(Working value, std::source_location where = std::source_location::current());

// The outcome of a test.
bool holds(Condition condition, std::source_location where = std::source_location::current());

// A value handed to a print item: rounded to a double.
double forPrint(Working value, std::source_location where = std::source_location::current());

// A double that formulas read and assign: a field of the record, or a local
// double. Every read loads the value it holds at that moment, exactly.
class Field {
public:
    explicit Field(double& cell) : cell_(&cell) {}
    operator Working() const { return Working(*cell_); }
    double value() const { return *cell_; }

private:
    friend void assign(Field target, Working value, std::source_location where);
    double* cell_;
};

}  // namespace pipeval
