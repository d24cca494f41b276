#pragma once
#include <pybind11/pybind11.h>

namespace pipeval::python {

// Binds the comparison of two lists that compare_frames runs.
void bindCompare(pybind11::module_& m);

}  // namespace pipeval::python
