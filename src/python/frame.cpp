#include "python/frame.h"

namespace pipeval::python {

void bindFrame(pybind11::module_& m) { (void)m; }

}  // namespace pipeval::python
