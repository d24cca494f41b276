/*
 * Holds one process-wide slot for the exception type, which must be filled before raiseRefused
 * runs.
 */
#include "python/errors.h"

namespace pipeval::python {

PyObject*& numberRefusedType() {
    static PyObject* type = nullptr;
    return type;
}

void raiseRefused(const char* reason) {
    PyErr_SetString(numberRefusedType(), reason);
    throw pybind11::error_already_set();
}

}  // namespace pipeval::python
