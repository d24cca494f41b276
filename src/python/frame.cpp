// The record step of `pipeval assess` over the columns of a DataFrame: the
// same header matching, units, options, stages and output fields, the rows
// fed to the batch's stages as pieces while the GIL is released.
#include "python/frame.h"

#include <pybind11/numpy.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <deque>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "batch/columns.h"
#include "batch/interaction.h"
#include "batch/output.h"
#include "batch/record.h"
#include "batch/place_columns.h"
#include "batch/run.h"
#include "batch/stages.h"
#include "batch/shortest_text.h"
#include "batch/units.h"
#include "compare/option_text.h"
#include "numeric/number_reader.h"

namespace py = pybind11;

namespace pipeval::python {
namespace {

using batch::AssessedRecord;
using batch::BatchOptions;
using batch::ColumnMap;
using batch::InputRecord;

}  // namespace

// InputColumn, Rows and Given make up FrameList::Data, and so are of the
// module's namespace rather than of this file's alone.

// One input column as the worker threads see it: numbers or texts.
struct InputColumn {
    std::vector<double> numbers;     // a float column (NaN: missing)
    std::vector<std::string> texts;  // any other column
    bool numeric = false;
};

namespace {

using OutputKind = batch::ColumnKind;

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

// The pipe-wide values as texts, checked once the decimal comma is known.
std::array<std::string, batch::kQuantityCount> pipeWideTexts(const py::dict& given) {
    std::array<std::string, batch::kQuantityCount> texts;
    for (const batch::QuantityInfo& q : batch::quantityTable()) {
        const char* name = q.keyword;
        if (name != nullptr && given.contains(name) && !given[name].is_none())
            texts[static_cast<std::size_t>(q.quantity)] = optionText(name, given[name]);
    }
    return texts;
}

// {name: header}: a value's letter, type, identification, or the name of a
// place column (distance, clock, width, surface, id; the methods' SMTS,
// grade), and the header of the column that gives it.
void readColumnOverrides(BatchOptions& options, const py::handle& overrides) {
    if (overrides.is_none()) return;
    for (const auto& [letter, header] : overrides.cast<py::dict>()) {
        const std::string name = py::str(letter);
        const std::string wanted = py::str(header).cast<std::string>();
        if (batch::isPlaceColumnName(name)) {
            options.placeColumns.emplace_back(name, wanted);
            continue;
        }
        if (!batch::setColumnOverride(name, wanted, options))
            throw py::value_error("columns: \"" + name + "\" is not one of " + batch::columnNameList() +
                                  ", distance, clock, width, surface, id, SMTS, grade");
    }
}

// What the keyword options give: the batch's options, and the interaction
// and tolerance settings as texts, checked once the length unit is known.
struct Settings {
    BatchOptions options;
    batch::InteractionTexts interaction;
    batch::MethodTexts methods;
    compare::ExceedanceText exceedance;
};

// The keyword options of assess_frame besides the pipe-wide values, each
// with what it sets.
struct Keyword {
    const char* name;
    void (*read)(Settings& settings, const py::handle& value);
};

std::string textOf(const char* name, const py::handle& value) {
    if (!py::isinstance<py::str>(value)) throw py::type_error(std::string(name) + " must be a text");
    return value.cast<std::string>();
}

// methods="all", "modified,dnv" or a list of names.
std::string methodList(const py::handle& value) {
    if (value.is_none()) return {};
    if (py::isinstance<py::str>(value)) return value.cast<std::string>();
    std::string list;
    for (const auto& name : value) list += (list.empty() ? "" : ",") + textOf("methods", name);
    return list;
}

// profile=: a file's path, or a DataFrame of anomaly ID, position and depth,
// taken as the CSV its to_csv writes.
void readProfileOption(batch::MethodTexts& methods, const py::handle& value) {
    if (value.is_none()) return;
    if (py::hasattr(value, "to_csv")) {
        methods.profileText = value.attr("to_csv")(py::arg("index") = false).cast<std::string>();
        return;
    }
    methods.profileFile = py::str(py::module_::import("os").attr("fspath")(value)).cast<std::string>();
}

const std::vector<Keyword>& keywords() {
    static const std::vector<Keyword> list = {
        {"length_unit",
         [](Settings& s, const py::handle& v) {
             s.options.lengthUnit = namedIn<batch::LengthUnit>(
                 "length_unit", v.cast<std::string>(), {{"in", batch::LengthUnit::in}, {"mm", batch::LengthUnit::mm}});
         }},
        {"pressure_unit",
         [](Settings& s, const py::handle& v) {
             s.options.pressureUnit = namedIn<batch::PressureUnit>(
                 "pressure_unit", v.cast<std::string>(),
                 {{"psi", batch::PressureUnit::psi}, {"kPa", batch::PressureUnit::kPa},
                  {"MPa", batch::PressureUnit::MPa}, {"bar", batch::PressureUnit::bar}});
         }},
        {"decimal_comma", [](Settings& s, const py::handle& v) { s.options.decimalComma = v.cast<bool>(); }},
        {"assess_types",
         [](Settings& s, const py::handle& v) {
             if (!v.is_none()) s.options.assessTypes = v.cast<std::vector<std::string>>();
         }},
        {"carry_wall", [](Settings& s, const py::handle& v) { s.options.carryWall = v.cast<bool>(); }},
        {"jobs",
         [](Settings& s, const py::handle& v) {
             if (v.is_none()) return;
             const int jobs = v.cast<int>();
             if (jobs < 1) throw py::value_error("jobs must be at least 1");
             s.options.jobs = static_cast<unsigned>(jobs);
         }},
        {"interaction",
         [](Settings& s, const py::handle& v) {
             if (!v.is_none()) s.interaction.rule = textOf("interaction", v);
         }},
        {"interaction_any_surface",
         [](Settings& s, const py::handle& v) { s.interaction.anySurface = v.cast<bool>(); }},
        {"distance_unit",
         [](Settings& s, const py::handle& v) {
             if (!v.is_none()) s.interaction.distanceUnit = textOf("distance_unit", v);
         }},
        {"depth_tolerance",
         [](Settings& s, const py::handle& v) {
             if (!v.is_none()) s.interaction.depthTolerance = optionText("depth_tolerance", v);
         }},
        {"length_tolerance",
         [](Settings& s, const py::handle& v) {
             if (!v.is_none()) s.interaction.lengthTolerance = optionText("length_tolerance", v);
         }},
        {"methods", [](Settings& s, const py::handle& v) { s.methods.methods = methodList(v); }},
        {"governing",
         [](Settings& s, const py::handle& v) {
             if (!v.is_none()) s.methods.governing = textOf("governing", v);
         }},
        {"smts",
         [](Settings& s, const py::handle& v) {
             if (!v.is_none()) s.methods.smts = optionText("smts", v);
         }},
        {"grade",
         [](Settings& s, const py::handle& v) {
             if (!v.is_none()) s.methods.grade = textOf("grade", v);
         }},
        {"dnv_model_factor",
         [](Settings& s, const py::handle& v) {
             if (!v.is_none()) s.methods.dnvModelFactor = optionText("dnv_model_factor", v);
         }},
        {"profile", [](Settings& s, const py::handle& v) { readProfileOption(s.methods, v); }},
        // The probabilities of exceedance, as the command line's options read them.
        {"tool_tolerance",
         [](Settings& s, const py::handle& v) {
             if (!v.is_none()) s.exceedance.toolTolerance = textOf("tool_tolerance", v);
         }},
        {"length_tolerance_spec",
         [](Settings& s, const py::handle& v) {
             if (!v.is_none()) s.exceedance.lengthToleranceSpec = textOf("length_tolerance_spec", v);
         }},
        {"tool_bias",
         [](Settings& s, const py::handle& v) {
             if (!v.is_none()) s.exceedance.toolBias = optionText("tool_bias", v);
         }},
        {"growth_rate",
         [](Settings& s, const py::handle& v) {
             if (!v.is_none()) s.exceedance.growthRate = optionText("growth_rate", v);
         }},
        {"growth_sigma",
         [](Settings& s, const py::handle& v) {
             if (!v.is_none()) s.exceedance.growthSigma = optionText("growth_sigma", v);
         }},
        {"horizon",
         [](Settings& s, const py::handle& v) {
             if (!v.is_none()) s.exceedance.horizon = optionText("horizon", v);
         }},
        {"poe_method",
         [](Settings& s, const py::handle& v) {
             if (!v.is_none()) s.exceedance.method = textOf("poe_method", v);
         }},
        {"samples",
         [](Settings& s, const py::handle& v) {
             if (!v.is_none()) s.exceedance.samples = optionText("samples", v);
         }},
        {"seed",
         [](Settings& s, const py::handle& v) {
             if (!v.is_none()) s.exceedance.seed = optionText("seed", v);
         }},
    };
    return list;
}

BatchOptions batchOptions(const py::dict& given) {
    Settings settings;
    settings.options.spelling = batch::OptionSpelling::keywords;
    if (given.contains("columns")) readColumnOverrides(settings.options, given["columns"]);
    for (const Keyword& k : keywords())
        if (given.contains(k.name)) k.read(settings, given[k.name]);
    if (const std::string error = batch::setPipeWideValues(pipeWideTexts(given), settings.options); !error.empty())
        throw py::value_error(error);
    const batch::InteractionNames names{"interaction", "interaction_any_surface", "distance_unit", "depth_tolerance",
                                        "length_tolerance"};
    const std::string error = batch::setInteractionOptions(settings.interaction, names, settings.options);
    if (!error.empty()) throw py::value_error(error);
    const batch::MethodNames methodNames{"methods", "governing", "smts", "grade", "dnv_model_factor", "profile"};
    const std::string methodError = batch::setMethodOptions(settings.methods, methodNames, settings.options);
    if (!methodError.empty()) throw py::value_error(methodError);
    try {
        settings.options.exceedance =
            compare::exceedanceOptionsOf(settings.exceedance, settings.options.lengthUnit == batch::LengthUnit::mm,
                                         compare::OptionNames::keywords, true);
    } catch (const compare::OptionError& e) {
        throw py::value_error(e.message);
    }
    return settings.options;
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

constexpr std::size_t kRowsPerPiece = 1024;

}  // namespace

class Rows {
public:
    Rows(const std::vector<InputColumn>& columns, std::size_t count) : columns_(columns), count_(count) {}

    std::size_t size() const { return count_; }

    InputRecord record(std::size_t row) const {
        InputRecord r;
        r.line = lineOf(row);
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

    // As in a CSV file with its header on line 1.
    static std::size_t lineOf(std::size_t row) { return row + 2; }
    static std::size_t rowOf(std::size_t line) { return line - 2; }

private:
    const std::vector<InputColumn>& columns_;
    std::size_t count_;
};

namespace {

bool carriesWall(const ColumnMap& map, const BatchOptions& options) { return options.carryWall && map.hasTypeColumn(); }

// The rows as the batch's pieces: taken in order, their records made on any thread.
class RowsFeed final : public batch::PieceFeed {
public:
    explicit RowsFeed(const Rows& rows) : rows_(rows) {}
    bool next(batch::Piece& piece) override {
        if (next_ >= rows_.size()) return false;
        piece.firstLine = Rows::lineOf(next_);
        next_ += kRowsPerPiece;
        return true;
    }
    void parse(batch::Piece& piece) const override {
        const std::size_t first = Rows::rowOf(piece.firstLine);
        const std::size_t end = std::min(rows_.size(), first + kRowsPerPiece);
        piece.inputs.reserve(end - first);
        for (std::size_t row = first; row < end; ++row) piece.inputs.push_back(rows_.record(row));
    }

private:
    const Rows& rows_;
    std::size_t next_ = 0;
};

// ---- the output ------------------------------------------------------------

struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

// The texts of a run of output rows: for each text column, a code per row
// into the run's list of distinct texts. Made on a worker; each distinct
// text becomes one str object later, with the GIL.
struct RowTexts {
    static constexpr std::uint32_t kEmpty = UINT32_MAX;  // an empty field: None
    std::size_t first = 0;                               // the run's first output row
    std::size_t rows = 0;
    std::vector<std::vector<std::uint32_t>> codes;       // per column, per row
    std::vector<std::vector<std::string>> distinct;      // per column
    std::vector<std::unordered_map<std::string, std::uint32_t, TextHash, std::equal_to<>>> index;

    // Keeps the buffers of the run before.
    void start(const std::vector<bool>& textColumns, std::size_t firstRow) {
        const std::size_t columns = textColumns.size();
        first = firstRow;
        rows = 0;
        codes.resize(columns);
        distinct.resize(columns);
        index.resize(columns);
        for (std::size_t c = 0; c < columns; ++c) {
            codes[c].clear();
            distinct[c].clear();
            index[c].clear();
        }
    }
    void put(std::size_t column, std::size_t row, std::string_view text) {
        auto& codes_ = codes[column];
        if (codes_.size() <= row) codes_.resize(row + 1, kEmpty);
        if (text.empty()) return;
        auto found = index[column].find(text);
        if (found == index[column].end()) {
            found = index[column].emplace(std::string(text), static_cast<std::uint32_t>(distinct[column].size())).first;
            distinct[column].emplace_back(text);
        }
        codes_[row] = found->second;
    }

    // As bytes, for a piece's block: the first row and the count, then for
    // each text column its distinct texts and its codes.
    void encode(const std::vector<bool>& textColumns, std::string& out) const {
        out.clear();
        append(out, std::uint64_t{first});
        append(out, std::uint64_t{rows});
        for (std::size_t c = 0; c < textColumns.size(); ++c) {
            if (!textColumns[c]) continue;
            append(out, static_cast<std::uint32_t>(distinct[c].size()));
            for (const std::string& t : distinct[c]) {
                append(out, static_cast<std::uint32_t>(t.size()));
                out += t;
            }
            for (std::size_t i = 0; i < rows; ++i) append(out, i < codes[c].size() ? codes[c][i] : kEmpty);
        }
    }

    template <typename T>
    static void append(std::string& out, T value) {
        out.append(reinterpret_cast<const char*>(&value), sizeof value);
    }
};

// Reads what RowTexts::encode wrote.
class BytesIn {
public:
    explicit BytesIn(std::string_view bytes) : bytes_(bytes) {}
    template <typename T>
    T take() {
        T value;
        std::memcpy(&value, bytes_.data(), sizeof value);
        bytes_.remove_prefix(sizeof value);
        return value;
    }
    std::string_view take(std::size_t n) {
        const std::string_view s = bytes_.substr(0, n);
        bytes_.remove_prefix(n);
        return s;
    }
    const char* position() const { return bytes_.data(); }

private:
    std::string_view bytes_;
};

// A column of the frame's output: the batch's column, and how the frame
// holds it. The assessed values as floats; the screen's figures as the
// numbers their texts show (or as the texts themselves, with `texts`); the
// true/false columns as flags; the status and messages as texts.
struct FrameColumn {
    const batch::OutputColumn* column;
    OutputKind kind;
};

// Where the workers write: the buffers of the output arrays, taken while the
// GIL is held, and the object arrays filled with it.
struct Output {
    std::vector<double*> values;       // per column; null for the other kinds
    std::vector<std::int8_t*> flags;   // -1 unset, 0 false, 1 true
    std::vector<PyObject**> cells;     // object arrays of str or None
    py::list arrays;                   // the arrays, in column order
    std::vector<std::unordered_map<std::string, py::object, TextHash, std::equal_to<>>> known;  // str objects
    std::int64_t* origin = nullptr;    // with groups: the input row of each output row, -1 for a group's
    py::object originArray = py::none();
};

// The batch's output as arrays: the record sink the stages write to. Alone,
// the rows are those of the input, each piece's numbers written on the
// worker that assesses it, its texts gathered there and made str objects
// in the write stage, with the GIL, every 64 Ki rows. Behind the grouping
// (`grouped`), rows come one by one in output order, group records among
// them, each placed as it is written.
class FrameSink final : public batch::RecordSink {
public:
    FrameSink(const std::vector<FrameColumn>& columns, Output& out, bool grouped)
        : columns_(columns), out_(out), grouped_(grouped) {
        for (const auto& c : columns_) textColumns_.push_back(c.kind == OutputKind::text);
    }

    void begin(const ColumnMap&) override {}

    void prepareAll(std::vector<AssessedRecord>& records, std::string& block) const override {
        if (grouped_) return RecordSink::prepareAll(records, block);
        thread_local RowTexts texts;
        texts.start(textColumns_, records.empty() ? 0 : Rows::rowOf(records.front().input.line));
        std::string scratch;
        for (const AssessedRecord& r : records) {
            const std::size_t row = Rows::rowOf(r.input.line);
            forEachField(r, scratch, [&](std::size_t c, double v) { out_.values[c][row] = v; },
                         [&](std::size_t c, std::int8_t f) { out_.flags[c][row] = f; },
                         [&](std::size_t c, std::string_view t) { texts.put(c, row - texts.first, t); });
        }
        texts.rows = records.size();
        texts.encode(textColumns_, block);
    }

    void writeAll(const std::vector<AssessedRecord>& records, const std::string& block) override {
        if (grouped_) return RecordSink::writeAll(records, block);
        if (!block.empty()) keep(block);
    }

    // Behind the grouping: the fields as bytes, on a worker.
    void prepare(AssessedRecord& record) const override {
        std::string& p = record.prepared;
        p.clear();
        std::string scratch;
        forEachField(record, scratch, [&](std::size_t, double v) { RowTexts::append(p, v); },
                     [&](std::size_t, std::int8_t f) { RowTexts::append(p, f); },
                     [&](std::size_t, std::string_view t) {
                         RowTexts::append(p, static_cast<std::uint32_t>(t.size()));
                         p += t;
                     });
    }

    void write(const AssessedRecord& record) override {
        const std::size_t row = next_++;
        const bool group = record.group.kind == batch::RecordKind::group;
        out_.origin[row] = group ? -1 : static_cast<std::int64_t>(Rows::rowOf(record.input.line));
        if (group) groups_.push_back(record.input);
        if (pending_.rows == 0) pending_.start(textColumns_, row);
        BytesIn in(record.prepared);
        for (std::size_t c = 0; c < columns_.size(); ++c) {
            switch (columns_[c].kind) {
                case OutputKind::value:
                case OutputKind::figure: out_.values[c][row] = in.take<double>(); break;
                case OutputKind::flag: out_.flags[c][row] = in.take<std::int8_t>(); break;
                case OutputKind::text: pending_.put(c, row - pending_.first, in.take(in.take<std::uint32_t>())); break;
            }
        }
        if (++pending_.rows == kRowsPerPiece) keepPending();
    }

    void end(const batch::Totals&) override {
        if (pending_.rows > 0) keepPending();
        if (!kept_.empty()) storeKept();
    }

    // Behind the grouping: the group records' input fields, in output order.
    const std::vector<InputRecord>& groups() const { return groups_; }

private:
    // Hands each field to its kind's callable, by column index.
    template <typename Number, typename Flag, typename Text>
    void forEachField(const AssessedRecord& r, std::string& scratch, Number&& number, Flag&& flag,
                      Text&& text) const {
        for (std::size_t c = 0; c < columns_.size(); ++c) {
            const batch::OutputColumn& column = *columns_[c].column;
            if (columns_[c].kind == OutputKind::value) {
                const batch::Quantity q = *column.quantity;
                number(c, r.known[static_cast<std::size_t>(q)] ? batch::valueOf(r.inputs, q) : std::nan(""));
                continue;
            }
            const std::string_view field = column.field(r, column, scratch);
            switch (columns_[c].kind) {
                case OutputKind::figure: number(c, figureValue(field)); break;
                case OutputKind::flag: flag(c, field.empty() ? -1 : field == "true" ? 1 : 0); break;
                default: text(c, field); break;
            }
        }
    }

    // The texts of a run of rows, kept until a good many rows can be stored
    // at once: column by column, each column's str objects stay in the cache.
    struct KeptRun {
        struct Column {
            std::vector<std::string_view> distinct;
            const char* codes = nullptr;  // rows codes of 4 bytes
        };
        std::string bytes;  // as RowTexts::encode wrote them; the views point into them
        std::size_t first = 0, rows = 0;
        std::vector<Column> columns;  // the text columns, in order
    };
    static constexpr std::size_t kStoreRows = std::size_t{1} << 16;

    void keep(const std::string& block) {
        KeptRun& run = kept_.emplace_back();
        run.bytes = block;
        BytesIn in(run.bytes);
        run.first = static_cast<std::size_t>(in.take<std::uint64_t>());
        run.rows = static_cast<std::size_t>(in.take<std::uint64_t>());
        for (std::size_t c = 0; c < columns_.size(); ++c) {
            if (!textColumns_[c]) continue;
            KeptRun::Column& column = run.columns.emplace_back();
            column.distinct.resize(in.take<std::uint32_t>());
            for (std::string_view& t : column.distinct) t = in.take(in.take<std::uint32_t>());
            column.codes = in.position();
            in.take(run.rows * sizeof(std::uint32_t));
        }
        keptRows_ += run.rows;
        if (keptRows_ >= kStoreRows) storeKept();
    }

    void keepPending() {
        std::string block;
        pending_.encode(textColumns_, block);
        pending_.rows = 0;
        keep(block);
    }

    // With the GIL: one str object per distinct text of a column and run.
    void storeKept() {
        py::gil_scoped_acquire gil;
        std::vector<PyObject*> objects;
        for (std::size_t c = 0, k = 0; c < columns_.size(); ++c) {
            if (!textColumns_[c]) continue;
            for (const KeptRun& run : kept_) {
                const KeptRun::Column& column = run.columns[k];
                objects.resize(column.distinct.size());
                for (std::size_t i = 0; i < objects.size(); ++i) objects[i] = strOf(column.distinct[i], out_.known[c]);
                PyObject** cells = out_.cells[c] + run.first;
                for (std::size_t i = 0; i < run.rows; ++i) {
                    std::uint32_t code;
                    std::memcpy(&code, column.codes + i * sizeof code, sizeof code);
                    PyObject* value = code == RowTexts::kEmpty ? Py_None : objects[code];
                    Py_INCREF(value);
                    cells[i] = value;
                }
            }
            ++k;
        }
        kept_.clear();
        keptRows_ = 0;
    }

    static PyObject* strOf(std::string_view text,
                           std::unordered_map<std::string, py::object, TextHash, std::equal_to<>>& known) {
        auto found = known.find(text);
        if (found == known.end()) {
            PyObject* s = PyUnicode_DecodeUTF8(text.data(), static_cast<py::ssize_t>(text.size()), "replace");
            if (s == nullptr) throw py::error_already_set();
            found = known.emplace(std::string(text), py::reinterpret_steal<py::object>(s)).first;
        }
        return found->second.ptr();
    }

    const std::vector<FrameColumn>& columns_;
    Output& out_;
    bool grouped_;
    std::vector<bool> textColumns_;
    std::size_t next_ = 0;   // behind the grouping: the next output row
    RowTexts pending_;       // behind the grouping: the texts of the rows not yet kept
    std::deque<KeptRun> kept_;
    std::size_t keptRows_ = 0;
    std::vector<InputRecord> groups_;
};

std::string joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& l : lines) text += (text.empty() ? "" : "\n") + l;
    return text;
}

// A group record's field of an input column of numbers, as a number: the
// number it has there (the pipe's, copied from a member), else its text
// read by the program's reader; the clock position "hh:mm" in the unit the
// column's plain numbers have (hours or degrees); NaN for none.
double groupNumber(const InputRecord& group, std::size_t column, const batch::PlaceColumns& places) {
    if (column < group.numbers.size() && group.numbers[column]) return *group.numbers[column];
    const std::string& text = column < group.fields.size() ? group.fields[column] : std::string();
    if (text.empty()) return std::nan("");
    if (column == places.clock) {
        const auto hours = batch::parseClock(text, batch::ClockUnit::hours);
        if (!hours) return std::nan("");
        return places.clockUnit == batch::ClockUnit::degrees ? *hours * 30 : *hours;
    }
    const NumberReading r = readNumber(text);
    return r.outcome == NumberReading::Outcome::accepted ? r.value : std::nan("");
}

class FrameAssessment {
public:
    FrameAssessment(const std::vector<InputColumn>& input, std::size_t rows, const ColumnMap& map,
                    const BatchOptions& options, std::optional<double> startWall, bool texts)
        : input_(input), rows_(input, rows), map_(map), options_(options), layout_(map, options),
          startWall_(startWall) {
        for (std::size_t i = 0; i < layout_.size(); ++i) {
            const batch::OutputColumn& c = layout_.column(i);
            OutputKind kind = c.kind;
            if ((kind == OutputKind::figure && texts) || (kind == OutputKind::value && !c.quantity))
                kind = OutputKind::text;
            columns_.push_back({&c, kind});
        }
    }

    // (names, arrays, kinds), and with --interaction also the input row of
    // each output row and the input columns of the group records.
    py::tuple run() {
        if (options_.interaction) return runGrouped();
        Output out = allocate(rows_.size(), false);
        FrameSink sink(columns_, out, false);
        {
            py::gil_scoped_release released;
            RowsFeed feed(rows_);
            batch::RunResult result;
            runStages({feed, map_, options_, batch::assessStep(map_, options_), sink, silent_, false, startWall_},
                      result);
            sink.end(result.totals);
        }
        return py::make_tuple(names(), out.arrays, kinds());
    }

private:
    // The first pass groups the anomalies; the second writes the rows and
    // each group's record after its last member.
    py::tuple runGrouped() {
        std::vector<std::string> errors;
        const std::optional<batch::PlaceColumns> places = batch::matchPlaceColumns(map_, options_, errors);
        if (!places) throw py::value_error(joined(errors));
        batch::Grouping grouping;
        {
            py::gil_scoped_release released;
            RowsFeed feed(rows_);
            batch::RunResult first;
            grouping = batch::planGroups(feed, map_, *places, options_, silent_, first);
        }
        Output out = allocate(rows_.size() + grouping.groups.size(), true);
        FrameSink sink(columns_, out, true);
        {
            py::gil_scoped_release released;
            RowsFeed feed(rows_);
            batch::RunResult second;
            batch::writeGrouped(feed, map_, *places, grouping, options_, sink, silent_, second, false);
        }
        return py::make_tuple(names(), out.arrays, kinds(), out.originArray, groupColumns(sink.groups(), *places));
    }

    // The input columns of the group records: an array of numbers for a column
    // of numbers, else a list of texts (None where empty).
    py::list groupColumns(const std::vector<InputRecord>& groups, const batch::PlaceColumns& places) const {
        py::list columns;
        const auto n = static_cast<py::ssize_t>(groups.size());
        for (std::size_t c = 0; c < input_.size(); ++c) {
            if (input_[c].numeric) {
                py::array_t<double> a(n);
                double* data = a.mutable_data();
                for (std::size_t g = 0; g < groups.size(); ++g) data[g] = groupNumber(groups[g], c, places);
                columns.append(a);
                continue;
            }
            py::list texts;
            for (const InputRecord& g : groups) {
                const std::string& t = c < g.fields.size() ? g.fields[c] : std::string();
                texts.append(t.empty() ? py::object(py::none()) : py::object(py::str(t)));
            }
            columns.append(texts);
        }
        return columns;
    }

    py::list names() const {
        py::list names;
        for (const auto& c : columns_) names.append(c.column->name);
        return names;
    }

    py::list kinds() const {
        py::list kinds;
        for (const auto& c : columns_) kinds.append(batch::columnKindName(c.kind));
        return kinds;
    }

    Output allocate(std::size_t rows, bool grouped) const {
        Output out;
        const auto n = static_cast<py::ssize_t>(rows);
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
        if (grouped) {
            py::array_t<std::int64_t> origin(n);
            out.origin = origin.mutable_data();
            out.originArray = origin;
        }
        return out;
    }

    const std::vector<InputColumn>& input_;
    Rows rows_;
    const ColumnMap& map_;
    const BatchOptions& options_;
    batch::OutputLayout layout_;
    std::vector<FrameColumn> columns_;
    std::optional<double> startWall_;
    batch::Diagnostics silent_{nullptr, "", 0, 0, false};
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
With the option interaction, two more: the input row of each output row (an
int64 array, -1 for a group's record) and the group records' input columns
(float64 arrays for the columns of numbers, lists of str or None for the others).
start_wall is the wall carried into the first row from rows before it.)";

const char* kWallAfterDoc = R"(_wall_after(header, columns, options) -> (carries, welded, wall)

For a list cut into parts (the partitions of a Dask DataFrame): carries is
True when girth-weld walls carry at all (a feature-type column and
carry_wall); welded is True when the part has a girth weld, and wall is
then the wall carried out of the part (None for none). A part with no girth
weld hands on the wall it was given.)";

}  // namespace

struct Given {
    BatchOptions options;
    ColumnMap map;
    std::vector<InputColumn> columns;
    std::size_t rows = 0;
};

namespace {

Given given(const std::vector<std::string>& header, const py::list& columns, const py::dict& options) {
    Given g;
    g.options = batchOptions(options);
    g.map = matchedHeader(header, g.options);
    if (columns.size() != header.size()) throw py::value_error("one column for each header name");
    g.columns = inputColumns(columns, g.rows);
    return g;
}

}  // namespace

struct FrameList::Data {
    Given given;
    Rows rows;
    explicit Data(Given g) : given(std::move(g)), rows(given.columns, given.rows) {}
};

FrameList::FrameList(const std::vector<std::string>& header, const py::list& columns, const py::dict& options)
    : data_(std::make_unique<Data>(given(header, columns, options))) {}
FrameList::~FrameList() = default;
const BatchOptions& FrameList::options() const { return data_->given.options; }
const ColumnMap& FrameList::map() const { return data_->given.map; }
std::unique_ptr<batch::PieceFeed> FrameList::feed() const { return std::make_unique<RowsFeed>(data_->rows); }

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
