// The record step of `pipeval assess` over the columns of a DataFrame: the
// same header matching, units, options and output fields, with the rows
// assessed on worker threads while the GIL is released.
#include "python/frame.h"

#include <pybind11/numpy.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "batch/columns.h"
#include "batch/output.h"
#include "batch/record.h"
#include "batch/run.h"
#include "batch/units.h"

namespace py = pybind11;

namespace pipeval::python {
namespace {

using batch::AssessedRecord;
using batch::BatchOptions;
using batch::ColumnMap;
using batch::InputRecord;

// One input column as the worker threads see it: numbers or texts.
struct InputColumn {
    std::vector<double> numbers;     // a float column (NaN: missing)
    std::vector<std::string> texts;  // any other column
    bool numeric = false;
};

enum class OutputKind { value, flag, text };

// The added columns of the batch's output, by kind: the assessed values as
// floats, the true/false columns as flags, every other field as its text.
struct OutputColumn {
    std::string name;
    OutputKind kind = OutputKind::text;
    std::optional<batch::Quantity> quantity;  // for a value column
};

std::vector<OutputColumn> outputColumns(const ColumnMap& map, const BatchOptions& options) {
    std::vector<OutputColumn> columns;
    for (const std::string& name : batch::addedColumnNames(map, options)) {
        OutputColumn c{name, OutputKind::text, batch::quantityOfLetter(name)};
        if (c.quantity) c.kind = OutputKind::value;
        else if (name == "depth_over_80" || name == "depth_under_10" || name == "maop_above_P")
            c.kind = OutputKind::flag;
        columns.push_back(std::move(c));
    }
    return columns;
}

// ---- options -------------------------------------------------------------

template <typename Enum>
Enum namedIn(const std::string& option, const std::string& name,
             std::initializer_list<std::pair<const char*, Enum>> names) {
    std::string known;
    for (const auto& [text, value] : names) {
        if (name == text) return value;
        known += known.empty() ? text : std::string(", ") + text;
    }
    throw py::value_error(option + "=\"" + name + "\": not one of " + known);
}

// A pipe-wide value as the batch's option text: a number as the shortest
// text the reader reads back to it, a text as it is.
std::string optionText(const py::handle& value) {
    if (py::isinstance<py::str>(value)) return value.cast<std::string>();
    return batch::shortestText(value.cast<double>());
}

void readPipeWide(BatchOptions& options, const py::dict& given) {
    static const std::pair<const char*, batch::Quantity> kNames[] = {
        {"maop", batch::Quantity::MAOP}, {"diameter", batch::Quantity::D}, {"wall", batch::Quantity::t},
        {"smys", batch::Quantity::SMYS}, {"factor", batch::Quantity::F}};
    for (const auto& [name, q] : kNames)
        if (given.contains(name) && !given[name].is_none())
            options.pipeWide[static_cast<std::size_t>(q)] = optionText(given[name]);
}

void readColumnOverrides(BatchOptions& options, const py::handle& overrides) {
    if (overrides.is_none()) return;
    for (const auto& [letter, header] : overrides.cast<py::dict>()) {
        const std::string name = py::str(letter);
        const auto q = batch::quantityOfLetter(name);
        if (!q) throw py::value_error("columns: \"" + name + "\" is not one of MAOP, D, t, SMYS, F, d, L");
        options.columnOverrides.emplace_back(*q, py::str(header).cast<std::string>());
    }
}

BatchOptions batchOptions(const py::dict& given) {
    BatchOptions options;
    if (given.contains("length_unit"))
        options.lengthUnit = namedIn<batch::LengthUnit>("length_unit", given["length_unit"].cast<std::string>(),
                                                        {{"in", batch::LengthUnit::in}, {"mm", batch::LengthUnit::mm}});
    if (given.contains("pressure_unit"))
        options.pressureUnit = namedIn<batch::PressureUnit>(
            "pressure_unit", given["pressure_unit"].cast<std::string>(),
            {{"psi", batch::PressureUnit::psi}, {"kPa", batch::PressureUnit::kPa},
             {"MPa", batch::PressureUnit::MPa}, {"bar", batch::PressureUnit::bar}});
    readPipeWide(options, given);
    if (given.contains("columns")) readColumnOverrides(options, given["columns"]);
    if (given.contains("decimal_comma")) options.decimalComma = given["decimal_comma"].cast<bool>();
    if (given.contains("assess_types") && !given["assess_types"].is_none())
        options.assessTypes = given["assess_types"].cast<std::vector<std::string>>();
    if (given.contains("carry_wall")) options.carryWall = given["carry_wall"].cast<bool>();
    if (given.contains("jobs") && !given["jobs"].is_none()) {
        const int jobs = given["jobs"].cast<int>();
        if (jobs < 1) throw py::value_error("jobs must be at least 1");
        options.jobs = static_cast<unsigned>(jobs);
    }
    return options;
}

ColumnMap matchedHeader(const std::vector<std::string>& header, const BatchOptions& options) {
    batch::HeaderMatch match = batch::matchHeader(header, options);
    if (match.errors.empty()) return std::move(match.map);
    std::string message;
    for (const auto& m : match.errors.messages) message += (message.empty() ? "" : "\n") + m;
    for (const auto& n : match.errors.notes) message += "\n" + n;
    throw py::value_error(message);
}

// ---- the rows ------------------------------------------------------------

class Rows {
public:
    Rows(const std::vector<InputColumn>& columns, std::size_t count) : columns_(columns), count_(count) {}

    std::size_t size() const { return count_; }

    InputRecord record(std::size_t row) const {
        InputRecord r;
        r.line = row + 2;  // as in a CSV file with its header on line 1
        r.fields.resize(columns_.size());
        for (std::size_t c = 0; c < columns_.size(); ++c) {
            if (!columns_[c].numeric) {
                r.fields[c] = columns_[c].texts[row];
                continue;
            }
            if (r.numbers.empty()) r.numbers.resize(columns_.size());
            r.numbers[c] = columns_[c].numbers[row];
        }
        return r;
    }

private:
    const std::vector<InputColumn>& columns_;
    std::size_t count_;
};

// The wall each row starts with, carried from the girth welds above it: in
// input order, before the rows are shared out.
bool carriesWall(const ColumnMap& map, const BatchOptions& options) { return options.carryWall && map.hasTypeColumn(); }

std::vector<std::optional<double>> carriedWalls(const Rows& rows, const ColumnMap& map, const BatchOptions& options,
                                                std::optional<double> wall) {
    std::vector<std::optional<double>> carried(rows.size());
    if (!carriesWall(map, options)) return carried;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        carried[i] = wall;
        wall = batch::carriedWallAfter(rows.record(i), map, options, wall);
    }
    return carried;
}

// The assessed fields of a block of rows, column by column.
struct Block {
    std::size_t first = 0, count = 0;
    std::vector<std::vector<std::string>> texts;  // per text column
};

// What the output columns hold, filled block by block.
struct Output {
    std::vector<OutputColumn> columns;
    std::vector<py::array_t<double>> values;      // per column; empty for the other kinds
    std::vector<py::array_t<std::int8_t>> flags;  // -1 unset, 0 false, 1 true
    std::vector<py::array> texts;                 // object arrays of str or None
    std::vector<std::unordered_map<std::string, py::object>> known;  // each text column's strings so far
};

double valueOf(const Inputs& in, batch::Quantity q) {
    const double values[] = {in.MAOP, in.D, in.t, in.SMYS, in.F, in.d, in.L};
    return values[static_cast<std::size_t>(q)];
}

class FrameAssessment {
public:
    FrameAssessment(const std::vector<InputColumn>& columns, std::size_t rows, const ColumnMap& map,
                    const BatchOptions& options, std::optional<double> startWall)
        : rows_(columns, rows), map_(map), options_(options), columns_(outputColumns(map, options)),
          startWall_(startWall) {}

    py::tuple run() {
        Output out = allocate();
        std::vector<std::optional<double>> carried;
        {
            py::gil_scoped_release released;
            carried = carriedWalls(rows_, map_, options_, startWall_);
        }
        Block block;
        for (std::size_t first = 0; first < rows_.size(); first += kBlockRows) {
            block.first = first;
            block.count = std::min(kBlockRows, rows_.size() - first);
            {
                py::gil_scoped_release released;
                assessBlock(block, carried, out);
            }
            storeTexts(block, out);
        }
        py::list names, arrays;
        for (std::size_t c = 0; c < columns_.size(); ++c) {
            names.append(columns_[c].name);
            switch (columns_[c].kind) {
                case OutputKind::value: arrays.append(out.values[c]); break;
                case OutputKind::flag: arrays.append(out.flags[c]); break;
                case OutputKind::text: arrays.append(out.texts[c]); break;
            }
        }
        return py::make_tuple(names, arrays);
    }

private:
    static constexpr std::size_t kBlockRows = std::size_t{1} << 16;

    Output allocate() const {
        Output out;
        out.columns = columns_;
        const auto n = static_cast<py::ssize_t>(rows_.size());
        out.values.resize(columns_.size());
        out.flags.resize(columns_.size());
        out.texts.resize(columns_.size());
        out.known.resize(columns_.size());
        for (std::size_t c = 0; c < columns_.size(); ++c) {
            switch (columns_[c].kind) {
                case OutputKind::value: out.values[c] = py::array_t<double>(n); break;
                case OutputKind::flag: out.flags[c] = py::array_t<std::int8_t>(n); break;
                case OutputKind::text: out.texts[c] = py::array(py::dtype("O"), std::vector<py::ssize_t>{n}); break;
            }
        }
        return out;
    }

    unsigned threadCount(std::size_t rows) const {
        unsigned threads = options_.jobs > 0 ? options_.jobs : std::max(1u, std::thread::hardware_concurrency());
        const std::size_t useful = (rows + kRowsPerThread - 1) / kRowsPerThread;
        return static_cast<unsigned>(std::max<std::size_t>(1, std::min<std::size_t>(threads, useful)));
    }
    static constexpr std::size_t kRowsPerThread = 512;

    // Without the GIL: the numbers go straight into the arrays (whose
    // buffers were made before), the texts into the block.
    void assessBlock(Block& block, const std::vector<std::optional<double>>& carried, Output& out) const {
        block.texts.assign(columns_.size(), {});
        for (std::size_t c = 0; c < columns_.size(); ++c)
            if (columns_[c].kind == OutputKind::text) block.texts[c].resize(block.count);
        std::vector<double*> values(columns_.size(), nullptr);
        std::vector<std::int8_t*> flags(columns_.size(), nullptr);
        for (std::size_t c = 0; c < columns_.size(); ++c) {
            if (columns_[c].kind == OutputKind::value) values[c] = out.values[c].mutable_data() + block.first;
            if (columns_[c].kind == OutputKind::flag) flags[c] = out.flags[c].mutable_data() + block.first;
        }
        auto work = [&](std::size_t from, std::size_t to) {
            batch::setUpWorkerArithmetic();
            for (std::size_t i = from; i < to; ++i) {
                const std::size_t row = block.first + i;
                const AssessedRecord r = batch::assessRecord(rows_.record(row), map_, options_, carried[row]);
                std::vector<std::string> fields = batch::addedFields(r, map_, options_);
                for (std::size_t c = 0; c < columns_.size(); ++c) {
                    switch (columns_[c].kind) {
                        case OutputKind::value: {
                            const auto q = static_cast<std::size_t>(*columns_[c].quantity);
                            values[c][i] = r.known[q] ? valueOf(r.inputs, *columns_[c].quantity) : std::nan("");
                            break;
                        }
                        case OutputKind::flag:
                            flags[c][i] = fields[c].empty() ? -1 : fields[c] == "true" ? 1 : 0;
                            break;
                        case OutputKind::text: block.texts[c][i] = std::move(fields[c]); break;
                    }
                }
            }
        };
        const unsigned threads = threadCount(block.count);
        if (threads == 1) {
            work(0, block.count);
            return;
        }
        std::vector<std::thread> workers;
        const std::size_t share = (block.count + threads - 1) / threads;
        for (unsigned t = 0; t < threads; ++t) {
            const std::size_t from = t * share, to = std::min(block.count, from + share);
            if (from < to) workers.emplace_back(work, from, to);
        }
        for (auto& w : workers) w.join();
    }

    // With the GIL: one str object per distinct text of a column, None for an empty field.
    void storeTexts(const Block& block, Output& out) const {
        for (std::size_t c = 0; c < columns_.size(); ++c) {
            if (columns_[c].kind != OutputKind::text) continue;
            auto** cells = reinterpret_cast<PyObject**>(out.texts[c].mutable_data()) + block.first;
            auto& known = out.known[c];
            for (std::size_t i = 0; i < block.count; ++i) {
                const std::string& text = block.texts[c][i];
                py::object value = py::none();
                if (!text.empty()) {
                    auto found = known.find(text);
                    if (found == known.end())
                        found = known.emplace(text, py::reinterpret_steal<py::object>(
                                                        PyUnicode_DecodeUTF8(text.data(), static_cast<py::ssize_t>(text.size()), "replace")))
                                    .first;
                    value = found->second;
                }
                PyObject* old = cells[i];
                cells[i] = value.release().ptr();
                Py_XDECREF(old);
            }
        }
    }

    Rows rows_;
    const ColumnMap& map_;
    const BatchOptions& options_;
    std::vector<OutputColumn> columns_;
    std::optional<double> startWall_;
};

// The columns handed over by assess_frame: float64 arrays or lists of str.
std::vector<InputColumn> inputColumns(const py::list& given, std::size_t& rows) {
    std::vector<InputColumn> columns(given.size());
    rows = 0;
    for (std::size_t c = 0; c < given.size(); ++c) {
        py::handle column = given[c];
        std::size_t n;
        if (py::isinstance<py::array>(column)) {
            auto numbers = py::array_t<double, py::array::c_style | py::array::forcecast>::ensure(column);
            if (!numbers || numbers.ndim() != 1) throw py::type_error("a number column must be a 1-D array");
            columns[c].numeric = true;
            columns[c].numbers.assign(numbers.data(), numbers.data() + numbers.size());
            n = columns[c].numbers.size();
        } else {
            columns[c].texts = column.cast<std::vector<std::string>>();
            n = columns[c].texts.size();
        }
        if (c > 0 && n != rows) throw py::value_error("the columns differ in length");
        rows = n;
    }
    return columns;
}

const char* kAssessColumnsDoc = R"(_assess_columns(header, columns, options) -> (names, arrays)

The engine behind assess_frame: header is the list of column names, columns
the list of columns (float64 arrays or lists of str), options a dict of the
keyword options of assess_frame. Returns the added output columns' names and
arrays: float64 for the assessed values, int8 for the true/false columns
(-1 where unset), object arrays of str (None where unset) for the texts.
start_wall is the wall carried into the first row from rows before it.)";

const char* kWallAfterDoc = R"(_wall_after(header, columns, options) -> (carries, welded, wall)

For a list cut into parts (the partitions of a Dask DataFrame): carries is
True when girth-weld walls carry at all (a feature-type column and
carry_wall); welded is True when the part has a girth weld, and wall is
then the wall carried out of the part (None for none). A part with no girth
weld hands on the wall it was given.)";

struct Given {
    BatchOptions options;
    ColumnMap map;
    std::vector<InputColumn> columns;
    std::size_t rows = 0;
};

Given given(const std::vector<std::string>& header, const py::list& columns, const py::dict& options) {
    Given g;
    g.options = batchOptions(options);
    g.map = matchedHeader(header, g.options);
    if (columns.size() != header.size()) throw py::value_error("one column for each header name");
    g.columns = inputColumns(columns, g.rows);
    return g;
}

}  // namespace

void bindFrame(py::module_& m) {
    m.def(
        "_assess_columns",
        [](const std::vector<std::string>& header, const py::list& columns, const py::dict& options,
           std::optional<double> startWall) {
            const Given g = given(header, columns, options);
            return FrameAssessment(g.columns, g.rows, g.map, g.options, startWall).run();
        },
        py::arg("header"), py::arg("columns"), py::arg("options"), py::arg("start_wall") = py::none(),
        kAssessColumnsDoc);
    m.def(
        "_wall_after",
        [](const std::vector<std::string>& header, const py::list& columns, const py::dict& options) {
            const Given g = given(header, columns, options);
            if (!carriesWall(g.map, g.options)) return py::make_tuple(false, false, py::none());
            // Two starts that differ tell whether a weld in the part decides what it hands on.
            const Rows rows(g.columns, g.rows);
            std::optional<double> fromNone, fromZero = 0.0;
            for (std::size_t i = 0; i < rows.size(); ++i) {
                const InputRecord r = rows.record(i);
                fromNone = batch::carriedWallAfter(r, g.map, g.options, fromNone);
                fromZero = batch::carriedWallAfter(r, g.map, g.options, fromZero);
            }
            const bool welded = fromNone == fromZero;
            return py::make_tuple(true, welded, fromNone ? py::object(py::float_(*fromNone)) : py::object(py::none()));
        },
        py::arg("header"), py::arg("columns"), py::arg("options"), kWallAfterDoc);
}

}  // namespace pipeval::python
