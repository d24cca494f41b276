#pragma once
#include <pybind11/pybind11.h>

#include <memory>
#include <string>
#include <vector>

#include "batch/columns.h"
#include "batch/options.h"
#include "batch/stages.h"
#include "engine/outcome.h"

namespace pipeval::python {

// A DataFrame's columns (as _assess_columns takes them) as the records of a
// list, with assess_frame's keyword options and its header matched, for
// another command over lists (ValueError for a bad option or header). It
// holds the columns; feed() gives its records from the first row on.
class FrameList {
public:
    FrameList(const std::vector<std::string>& header, const pybind11::list& columns, const pybind11::dict& options);
    ~FrameList();
    const batch::BatchOptions& options() const;
    const batch::ColumnMap& map() const;
    std::unique_ptr<batch::PieceFeed> feed() const;

private:
    struct Data;
    std::unique_ptr<Data> data_;
};

// Binds the column-wise record step that assess_frame runs.
void bindFrame(pybind11::module_& m);

// The batch's result columns for one assessment, as `pipeval assess` writes
// them for a record of the seven columns MAOP, D, t, SMYS, F, d, L: the
// column names and their texts (None where the batch writes an empty field).
pybind11::dict batchFieldsOf(const Outcome& outcome);

}  // namespace pipeval::python
