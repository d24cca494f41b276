#pragma once
#include "engine/outcome.h"

namespace pipeval {

// What the operator has typed: the pipe and the defect, kept from turn to turn
// (the inner cycle asks only for d and L), and the last acknowledge or menu
// answer. All doubles, zero at start.
struct Assessment : Inputs {
    double answer = 0;  // last acknowledge or menu answer

    const Inputs& inputs() const { return *this; }
};

// The dialogue's one record.
Assessment& assessment();

}  // namespace pipeval
