// The record step of `pipeval assess` over the columns of a DataFrame: the
// same header matching, units, options and output fields, with the rows
// assessed on worker threads while the GIL is released.
#include "python/frame.h"

#include <pybind11/numpy.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <exception>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

#include "batch/columns.h"
#include "batch/output.h"
#include "batch/record.h"
#include "batch/run.h"
#include "batch/shortest_text.h"
#include "batch/units.h"
#include "numeric/number_reader.h"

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

using OutputKind = batch::ColumnKind;

// The added columns of the batch's output, by kind: the assessed values as
// floats; the screen's figures as the numbers their texts show (or as the
// texts themselves, with `texts`); the true/false columns as flags; the
// status and messages as texts.
struct OutputColumn {
    std::string name;
    OutputKind kind = OutputKind::text;
    std::optional<batch::Quantity> quantity;  // for a value column
};

std::vector<OutputColumn> outputColumns(const ColumnMap& map, const BatchOptions& options, bool texts) {
    std::vector<OutputColumn> columns;
    const batch::OutputLayout layout(map, options);
    for (std::size_t i = 0; i < layout.size(); ++i) {
        const batch::OutputColumn& c = layout.column(i);
        OutputKind kind = c.kind;
        if (kind == OutputKind::figure && texts) kind = OutputKind::text;
        if (kind == OutputKind::value && !c.quantity) kind = OutputKind::text;
        columns.push_back({c.name, kind, c.quantity});
    }
    return columns;
}

// The number a figure's text shows, read by the program's reader: "infinite"
// is infinity, the "%" that marks a value too wide for its template is
// dropped, an empty field is NaN (as is a text the reader cannot read, which
// only the widest exponent forms of a template are).
double figureValue(std::string_view text) {
    if (text.empty()) return std::nan("");
    if (text == "infinite") return std::numeric_limits<double>::infinity();
    while (!text.empty() && text.front() == '%') text.remove_prefix(1);
    const NumberReading r = readNumber(text);
    return r.outcome == NumberReading::Outcome::accepted ? r.value : std::nan("");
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
std::string optionText(const char* name, const py::handle& value) {
    if (py::isinstance<py::str>(value)) return value.cast<std::string>();
    const double v = value.cast<double>();
    if (!std::isfinite(v)) throw py::value_error(std::string(name) + " must be a finite number");
    return batch::shortestText(v);
}

void readPipeWide(BatchOptions& options, const py::dict& given) {
    for (const batch::QuantityInfo& q : batch::quantityTable()) {
        const char* name = q.keyword;
        if (name != nullptr && given.contains(name) && !given[name].is_none())
            options.pipeWide[static_cast<std::size_t>(q.quantity)] = optionText(name, given[name]);
    }
}

void readColumnOverrides(BatchOptions& options, const py::handle& overrides) {
    if (overrides.is_none()) return;
    for (const auto& [letter, header] : overrides.cast<py::dict>()) {
        const std::string name = py::str(letter);
        const auto q = batch::quantityOfLetter(name);
        if (!q) throw py::value_error("columns: \"" + name + "\" is not one of " + batch::letterList());
        options.columnOverrides.emplace_back(*q, py::str(header).cast<std::string>());
    }
}

// The keyword options of assess_frame besides the pipe-wide values, each
// with what it sets.
struct Keyword {
    const char* name;
    void (*read)(BatchOptions& options, const py::handle& value);
};

const std::vector<Keyword>& keywords() {
    static const std::vector<Keyword> list = {
        {"length_unit",
         [](BatchOptions& o, const py::handle& v) {
             o.lengthUnit = namedIn<batch::LengthUnit>("length_unit", v.cast<std::string>(),
                                                       {{"in", batch::LengthUnit::in}, {"mm", batch::LengthUnit::mm}});
         }},
        {"pressure_unit",
         [](BatchOptions& o, const py::handle& v) {
             o.pressureUnit = namedIn<batch::PressureUnit>(
                 "pressure_unit", v.cast<std::string>(),
                 {{"psi", batch::PressureUnit::psi}, {"kPa", batch::PressureUnit::kPa},
                  {"MPa", batch::PressureUnit::MPa}, {"bar", batch::PressureUnit::bar}});
         }},
        {"decimal_comma", [](BatchOptions& o, const py::handle& v) { o.decimalComma = v.cast<bool>(); }},
        {"assess_types",
         [](BatchOptions& o, const py::handle& v) {
             if (!v.is_none()) o.assessTypes = v.cast<std::vector<std::string>>();
         }},
        {"carry_wall", [](BatchOptions& o, const py::handle& v) { o.carryWall = v.cast<bool>(); }},
        {"jobs",
         [](BatchOptions& o, const py::handle& v) {
             if (v.is_none()) return;
             const int jobs = v.cast<int>();
             if (jobs < 1) throw py::value_error("jobs must be at least 1");
             o.jobs = static_cast<unsigned>(jobs);
         }},
    };
    return list;
}

BatchOptions batchOptions(const py::dict& given) {
    BatchOptions options;
    readPipeWide(options, given);
    if (given.contains("columns")) readColumnOverrides(options, given["columns"]);
    for (const Keyword& k : keywords())
        if (given.contains(k.name)) k.read(options, given[k.name]);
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

bool carriesWall(const ColumnMap& map, const BatchOptions& options) { return options.carryWall && map.hasTypeColumn(); }

// The wall each row starts with, carried from the girth welds above it: in
// input order, before the rows are shared out.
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

// The texts found in one piece of a block: for each text column, a code per
// row into the piece's list of distinct texts.
struct PieceTexts {
    static constexpr std::uint32_t kEmpty = UINT32_MAX;  // an empty field: None
    std::size_t from = 0, to = 0;                        // the piece's rows in the block
    std::vector<std::vector<std::uint32_t>> codes;       // per column, per row
    std::vector<std::vector<std::string>> distinct;      // per column
    std::vector<std::unordered_map<std::string, std::uint32_t>> index;

    // Keeps the buffers of the block before: a block's worth of pages is
    // not asked of the system again for every block.
    void start(const std::vector<bool>& textColumns, std::size_t rows) {
        const std::size_t columns = textColumns.size();
        codes.resize(columns);
        distinct.resize(columns);
        index.resize(columns);
        for (std::size_t c = 0; c < columns; ++c) {
            if (textColumns[c]) codes[c].assign(rows, kEmpty);
            distinct[c].clear();
            index[c].clear();
        }
    }
    void put(std::size_t column, std::size_t row, std::string&& text) {
        if (text.empty()) return;
        auto [at, added] = index[column].try_emplace(text, static_cast<std::uint32_t>(distinct[column].size()));
        if (added) distinct[column].push_back(std::move(text));
        codes[column][row] = at->second;
    }
};

// A block of rows as the worker threads leave it.
struct Block {
    std::size_t first = 0, count = 0;
    std::vector<PieceTexts> pieces;
};

// Where the workers write: the buffers of the output arrays, taken while the
// GIL is held, and the object arrays filled later with it.
struct Output {
    std::vector<double*> values;       // per column; null for the other kinds
    std::vector<std::int8_t*> flags;   // -1 unset, 0 false, 1 true
    std::vector<PyObject**> cells;     // object arrays of str or None
    py::list arrays;                   // the arrays, in column order
    std::vector<std::unordered_map<std::string, py::object>> known;  // each text column's str objects
};

class FrameAssessment {
public:
    FrameAssessment(const std::vector<InputColumn>& columns, std::size_t rows, const ColumnMap& map,
                    const BatchOptions& options, std::optional<double> startWall, bool texts)
        : rows_(columns, rows), map_(map), options_(options), columns_(outputColumns(map, options, texts)),
          startWall_(startWall) {
        for (const auto& c : columns_) textColumns_.push_back(c.kind == OutputKind::text);
    }

    // Block k+1 is assessed while the texts of block k become str objects.
    py::tuple run() {
        Output out = allocate();
        {
            py::gil_scoped_release released;
            carried_ = carriedWalls(rows_, map_, options_, startWall_);
        }
        Block current, next;
        if (rows_.size() > 0) {
            py::gil_scoped_release released;
            assessBlock(current, 0, out);
        }
        for (std::size_t first = 0; first < rows_.size(); first += kBlockRows) {
            const std::size_t following = first + kBlockRows;
            std::exception_ptr aheadFailed, storeFailed;
            std::thread ahead;
            if (following < rows_.size())
                ahead = std::thread([&] {
                    try {
                        assessBlock(next, following, out);
                    } catch (...) {
                        aheadFailed = std::current_exception();
                    }
                });
            try {
                storeTexts(current, out);
            } catch (...) {
                storeFailed = std::current_exception();
            }
            if (ahead.joinable()) {
                py::gil_scoped_release released;
                ahead.join();
            }
            if (storeFailed) std::rethrow_exception(storeFailed);
            if (aheadFailed) std::rethrow_exception(aheadFailed);
            std::swap(current, next);
        }
        py::list names, kinds;
        for (const auto& c : columns_) {
            names.append(c.name);
            kinds.append(batch::columnKindName(c.kind));
        }
        return py::make_tuple(names, out.arrays, kinds);
    }

private:
    static constexpr std::size_t kBlockRows = std::size_t{1} << 16;
    static constexpr std::size_t kRowsPerPiece = 1024;

    Output allocate() const {
        Output out;
        const auto n = static_cast<py::ssize_t>(rows_.size());
        const std::size_t count = columns_.size();
        out.values.assign(count, nullptr);
        out.flags.assign(count, nullptr);
        out.cells.assign(count, nullptr);
        out.known.resize(count);
        for (std::size_t c = 0; c < count; ++c) {
            switch (columns_[c].kind) {
                case OutputKind::value:
                case OutputKind::figure: {
                    py::array_t<double> a(n);
                    out.values[c] = a.mutable_data();
                    out.arrays.append(a);
                    break;
                }
                case OutputKind::flag: {
                    py::array_t<std::int8_t> a(n);
                    out.flags[c] = a.mutable_data();
                    out.arrays.append(a);
                    break;
                }
                case OutputKind::text: {
                    py::array a(py::dtype("O"), std::vector<py::ssize_t>{n});  // zero-filled: null cells
                    out.cells[c] = static_cast<PyObject**>(a.mutable_data());
                    out.arrays.append(a);
                    break;
                }
            }
        }
        return out;
    }

    unsigned threadCount(std::size_t pieces) const {
        const unsigned threads = options_.jobs > 0 ? options_.jobs : std::max(1u, std::thread::hardware_concurrency());
        return static_cast<unsigned>(std::max<std::size_t>(1, std::min<std::size_t>(threads, pieces)));
    }

    // The block is cut into pieces that the threads take in turn, so that a
    // thread held up (by other work on the machine) holds up no share of its own.
    void assessBlock(Block& block, std::size_t first, const Output& out) const {
        block.first = first;
        block.count = std::min(kBlockRows, rows_.size() - first);
        const std::size_t pieces = (block.count + kRowsPerPiece - 1) / kRowsPerPiece;
        block.pieces.resize(pieces);
        for (std::size_t p = 0; p < pieces; ++p) {
            PieceTexts& w = block.pieces[p];
            w.from = p * kRowsPerPiece;
            w.to = std::min(block.count, w.from + kRowsPerPiece);
            w.start(textColumns_, w.to - w.from);
        }
        const unsigned threads = threadCount(pieces);
        std::atomic<std::size_t> nextPiece{0};
        std::vector<std::exception_ptr> failures(threads);
        auto work = [&](unsigned t) {
            try {
                batch::setUpWorkerArithmetic();
                for (std::size_t p = nextPiece++; p < pieces; p = nextPiece++) {
                    PieceTexts& w = block.pieces[p];
                    for (std::size_t i = w.from; i < w.to; ++i) assessRow(block.first + i, i - w.from, w, out);
                }
            } catch (...) {
                failures[t] = std::current_exception();
            }
        };
        if (threads == 1) {
            work(0);
        } else {
            std::vector<std::thread> pool;
            for (unsigned t = 0; t < threads; ++t) pool.emplace_back(work, t);
            for (auto& t : pool) t.join();
        }
        for (const auto& f : failures)
            if (f) std::rethrow_exception(f);
    }

    void assessRow(std::size_t row, std::size_t local, PieceTexts& w, const Output& out) const {
        const AssessedRecord r = batch::assessRecord(rows_.record(row), map_, options_, carried_[row]);
        std::vector<std::string> fields = batch::addedFields(r, map_, options_);
        for (std::size_t c = 0; c < columns_.size(); ++c) {
            switch (columns_[c].kind) {
                case OutputKind::value: {
                    const batch::Quantity q = *columns_[c].quantity;
                    out.values[c][row] = r.known[static_cast<std::size_t>(q)] ? batch::valueOf(r.inputs, q) : std::nan("");
                    break;
                }
                case OutputKind::figure: out.values[c][row] = figureValue(fields[c]); break;
                case OutputKind::flag: out.flags[c][row] = fields[c].empty() ? -1 : fields[c] == "true" ? 1 : 0; break;
                case OutputKind::text: w.put(c, local, std::move(fields[c])); break;
            }
        }
    }

    // With the GIL: one str object per distinct text of a column.
    void storeTexts(const Block& block, Output& out) const {
        for (std::size_t c = 0; c < columns_.size(); ++c) {
            if (columns_[c].kind != OutputKind::text) continue;
            PyObject** cells = out.cells[c] + block.first;
            for (const PieceTexts& w : block.pieces) {
                std::vector<PyObject*> objects;
                objects.reserve(w.distinct[c].size());
                for (const std::string& text : w.distinct[c]) objects.push_back(strOf(text, out.known[c]));
                const auto& codes = w.codes[c];
                for (std::size_t i = 0; i < codes.size(); ++i) {
                    PyObject* value = codes[i] == PieceTexts::kEmpty ? Py_None : objects[codes[i]];
                    Py_INCREF(value);
                    cells[w.from + i] = value;
                }
            }
        }
    }

    static PyObject* strOf(const std::string& text, std::unordered_map<std::string, py::object>& known) {
        auto found = known.find(text);
        if (found == known.end()) {
            PyObject* s = PyUnicode_DecodeUTF8(text.data(), static_cast<py::ssize_t>(text.size()), "replace");
            if (s == nullptr) throw py::error_already_set();
            found = known.emplace(text, py::reinterpret_steal<py::object>(s)).first;
        }
        return found->second.ptr();
    }

    Rows rows_;
    const ColumnMap& map_;
    const BatchOptions& options_;
    std::vector<OutputColumn> columns_;
    std::vector<bool> textColumns_;
    std::optional<double> startWall_;
    std::vector<std::optional<double>> carried_;
};

// A field of a text column as a CSV file would hold it: a str as its UTF-8
// bytes, bytes as they are, None and NaN as an empty field, anything else
// as its str().
std::string fieldText(PyObject* cell) {
    if (PyUnicode_Check(cell)) {
        Py_ssize_t size = 0;
        const char* utf8 = PyUnicode_AsUTF8AndSize(cell, &size);
        if (utf8 == nullptr) throw py::error_already_set();
        return std::string(utf8, static_cast<std::size_t>(size));
    }
    if (cell == Py_None) return {};
    if (PyFloat_Check(cell) && std::isnan(PyFloat_AS_DOUBLE(cell))) return {};
    if (PyBytes_Check(cell)) return std::string(PyBytes_AS_STRING(cell), static_cast<std::size_t>(PyBytes_GET_SIZE(cell)));
    return py::str(cell).cast<std::string>();
}

std::vector<std::string> textColumn(const py::array& cells) {
    if (cells.ndim() != 1) throw py::type_error("a text column must be a 1-D array");
    const auto column = py::array::ensure(cells, py::array::c_style);
    std::vector<std::string> texts(static_cast<std::size_t>(column.size()));
    PyObject* const* data = static_cast<PyObject* const*>(column.data());
    for (std::size_t i = 0; i < texts.size(); ++i) texts[i] = fieldText(data[i]);
    return texts;
}

// The columns handed over by assess_frame: float64 arrays of numbers, or
// object arrays of the fields of any other column.
std::vector<InputColumn> inputColumns(const py::list& given, std::size_t& rows) {
    std::vector<InputColumn> columns(given.size());
    rows = 0;
    for (std::size_t c = 0; c < given.size(); ++c) {
        auto array = py::array::ensure(given[c]);
        if (!array || array.ndim() != 1) throw py::type_error("each column must be a 1-D array");
        std::size_t n;
        if (array.dtype().kind() == 'O') {
            columns[c].texts = textColumn(array);
            n = columns[c].texts.size();
        } else {
            auto numbers = py::array_t<double, py::array::c_style | py::array::forcecast>::ensure(array);
            columns[c].numeric = true;
            columns[c].numbers.assign(numbers.data(), numbers.data() + numbers.size());
            n = columns[c].numbers.size();
        }
        if (c > 0 && n != rows) throw py::value_error("the columns differ in length");
        rows = n;
    }
    return columns;
}

const char* kAssessColumnsDoc = R"(_assess_columns(header, columns, options, start_wall=None, texts=False) -> (names, arrays, kinds)

The engine behind assess_frame: header is the list of column names, columns
the list of columns (float64 arrays of numbers, or object arrays of str,
bytes, None or NaN for the fields of any other column), options a dict of the
keyword options of assess_frame. Returns the added output columns' names and
arrays: float64 for the assessed values and (unless texts) for the figures,
int8 for the true/false columns (-1 where unset), object arrays of str (None
where unset) for the texts; kinds says which ("value", "figure", "flag" or
"text"; a figure with texts is "text").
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

py::dict batchFieldsOf(const Outcome& outcome) {
    static const BatchOptions options;
    static const ColumnMap map = matchedHeader({"MAOP", "D", "t", "SMYS", "F", "d", "L"}, options);
    AssessedRecord r;
    r.status = outcome.ok() ? batch::RecordStatus::ok : batch::RecordStatus::runtimeError;
    if (!outcome.ok()) r.reason = std::string(errorMessage(outcome.failure.errorNumber));
    r.inputs = outcome.inputs;
    r.known.fill(true);
    r.outcome = outcome;
    const std::vector<std::string> names = batch::addedColumnNames(map, options);
    const std::vector<std::string> fields = batch::addedFields(r, map, options);
    py::dict out;
    for (std::size_t i = 0; i < names.size(); ++i)
        out[py::str(names[i])] = fields[i].empty() ? py::object(py::none()) : py::object(py::str(fields[i]));
    return out;
}

namespace {

const char* dimensionName(batch::Dimension d) {
    switch (d) {
        case batch::Dimension::pressure: return "pressure";
        case batch::Dimension::length: return "length";
        case batch::Dimension::factor: break;
    }
    return "factor";
}

py::object textOrNone(const char* text) { return text == nullptr ? py::object(py::none()) : py::object(py::str(text)); }

// The batch's tables: the quantities, the output columns and assess_frame's keyword options.
py::dict schemaOf() {
    py::list quantities, columns, options;
    for (const batch::QuantityInfo& q : batch::quantityTable()) {
        quantities.append(py::make_tuple(q.letter, textOrNone(q.option), textOrNone(q.keyword), q.description,
                                         dimensionName(q.dimension)));
        if (q.keyword != nullptr) options.append(q.keyword);
    }
    for (const batch::ColumnGroup& g : batch::columnGroups())
        for (const batch::OutputColumn& c : g.columns)
            columns.append(py::make_tuple(c.name, batch::columnKindName(c.kind), g.name));
    for (const Keyword& k : keywords()) options.append(k.name);
    py::dict schema;
    schema["quantities"] = quantities;
    schema["columns"] = columns;
    schema["options"] = options;
    return schema;
}

const char* kSchemaDoc = R"(_schema() -> dict

The batch's tables: "quantities", (letter, option, keyword, description,
dimension) for MAOP, D, t, SMYS, F, d, L; "columns", (name, kind, group) for
every column the batch may add after the input's, kind one of "value",
"figure", "flag", "text"; "options", the keyword options of assess_frame.)";

// The columns added by _add_column, by name.
std::vector<std::pair<std::string, std::unique_ptr<batch::AddedColumns>>>& addedColumns() {
    static std::vector<std::pair<std::string, std::unique_ptr<batch::AddedColumns>>> added;
    return added;
}

void addColumn(const std::string& name, const std::string& kind, const std::string& like) {
    const auto k = batch::columnKindNamed(kind);
    if (!k) throw py::value_error("kind \"" + kind + "\" is not one of value, figure, flag, text");
    auto column = batch::columnLike(name, *k, like);
    if (!column) throw py::value_error("no column \"" + like + "\"");
    batch::ColumnGroup group{"added " + name, {std::move(*column)}};
    addedColumns().emplace_back(name, std::make_unique<batch::AddedColumns>(std::move(group)));
}

void removeColumn(const std::string& name) {
    auto& added = addedColumns();
    for (auto it = added.end(); it != added.begin();) {
        if ((--it)->first != name) continue;
        added.erase(it);
        return;
    }
    throw py::value_error("no column \"" + name + "\" was added");
}

const char* kAddColumnDoc = R"(_add_column(name, kind, like)

Adds a column after the others to every output the module makes (made for
the tests): named `name`, of the kind "value", "figure", "flag" or "text",
with the fields of the column `like`. _remove_column(name) takes it away.
Not while an assessment runs.)";

}  // namespace

void bindFrame(py::module_& m) {
    m.def("_schema", &schemaOf, kSchemaDoc);
    m.def("_add_column", &addColumn, py::arg("name"), py::arg("kind"), py::arg("like"), kAddColumnDoc);
    m.def("_remove_column", &removeColumn, py::arg("name"));
    m.def(
        "_assess_columns",
        [](const std::vector<std::string>& header, const py::list& columns, const py::dict& options,
           std::optional<double> startWall, bool texts) {
            const Given g = given(header, columns, options);
            return FrameAssessment(g.columns, g.rows, g.map, g.options, startWall, texts).run();
        },
        py::arg("header"), py::arg("columns"), py::arg("options"), py::arg("start_wall") = py::none(),
        py::arg("texts") = false,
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
