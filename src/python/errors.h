#pragma once
#include <pybind11/pybind11.h>

namespace pipeval::python {

// pipeval.NumberRefused, a ValueError: created with the module and kept for
// the life of the process (never released, so nothing outlives the interpreter).
PyObject*& numberRefusedType();

// Raises NumberRefused with the reason the prompt shows.
[[noreturn]] void raiseRefused(const char* reason);

}  // namespace pipeval::python
