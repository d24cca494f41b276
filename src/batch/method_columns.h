#pragma once
#include "batch/schema.h"
#include "engine/methods/method.h"

namespace pipeval::batch {

// The columns of the methods beside the classic one, shown with --methods:
// for each chosen method Pf_<m>, P_safe_<m>, ERF_<m>, verdict_<m> and
// valid_<m> (the effective area then ea_start, ea_end, ea_length and
// ea_area), then governing and ERF_governing.
ColumnGroup methodColumnGroup();

// "yes", "no: d > 0.8t", "not-applicable: no SMTS", "invalid: REASON", into `out`.
void validityText(const AssessedRecord& record, methods::Method m, std::string& out);

}  // namespace pipeval::batch
