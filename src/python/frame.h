#pragma once
#include <pybind11/pybind11.h>

#include "engine/outcome.h"

namespace pipeval::python {

// Binds the column-wise record step that assess_frame runs.
void bindFrame(pybind11::module_& m);

// The batch's result columns for one assessment, as `pipeval assess` writes
// them for a record of the seven columns MAOP, D, t, SMYS, F, d, L: the
// column names and their texts (None where the batch writes an empty field).
pybind11::dict batchFieldsOf(const Outcome& outcome);

}  // namespace pipeval::python
