#pragma once
#include <pybind11/pybind11.h>

namespace pipeval::python {

// Binds the column-wise record step that assess_frame runs.
void bindFrame(pybind11::module_& m);

}  // namespace pipeval::python
