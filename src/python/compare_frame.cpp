// compare_frames: two DataFrames compared by the comparison library, as
// `pipeval compare` compares two lists, with the same columns.
#include "python/compare_frame.h"

#include <pybind11/numpy.h>
#include <pybind11/stl.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "batch/shortest_text.h"
#include "compare/option_text.h"
#include "compare/output.h"
#include "compare/run_reader.h"
#include "python/frame.h"

namespace py = pybind11;

namespace pipeval::python {
namespace {

using compare::SettingsText;

// A setting given as a text, a number or a bool.
std::string settingText(const char* name, const py::handle& value) {
    if (py::isinstance<py::str>(value)) return value.cast<std::string>();
    // Python's bool is a kind of int, so without this test True would pass the cast below as 1.
    if (py::isinstance<py::bool_>(value)) throw py::type_error(std::string(name) + " must be a text or a number");
    const double v = value.cast<double>();
    if (!std::isfinite(v)) throw py::value_error(std::string(name) + " must be a finite number");
    // Numbers become text so that they go through the same parsing as the settings given as texts.
    return batch::shortestText(v);
}

// Copies the keywords present in the dict into the matching members through tables of member
// pointers; a new setting needs a row here. Keys outside the tables are not reported here, and
// exceedanceText reads its own from the same dict.
SettingsText settingsText(const py::dict& given) {
    SettingsText t;
    const std::pair<const char*, std::string SettingsText::*> texts[] = {
        {"old_date", &SettingsText::oldDate},
        {"new_date", &SettingsText::newDate},
        {"years", &SettingsText::years},
        {"install_date", &SettingsText::installDate},
        {"joint_tolerance", &SettingsText::jointTolerance},
        {"match_distance", &SettingsText::matchDistance},
        {"match_clock", &SettingsText::matchClock},
        {"growth_floor", &SettingsText::growthFloor},
        {"growth_rate", &SettingsText::growthRate},
        {"growth", &SettingsText::growth},
        {"length_growth", &SettingsText::lengthGrowth},
        {"detection_threshold", &SettingsText::detectionThreshold},
        {"tool_tolerance", &SettingsText::toolTolerance},
        {"old_tool_tolerance", &SettingsText::oldToolTolerance},
        {"rate_confidence", &SettingsText::rateConfidence},
        {"horizon", &SettingsText::horizon},
        {"safety_factor", &SettingsText::safetyFactor},
        {"max_interval", &SettingsText::maxInterval},
        {"poe_horizon", &SettingsText::poeHorizon},
    };
    // A missing key or None leaves the member at its default.
    for (const auto& [name, member] : texts)
        if (given.contains(name) && !given[name].is_none()) t.*member = settingText(name, given[name]);
    const std::pair<const char*, bool SettingsText::*> flags[] = {
        {"ignore_clock", &SettingsText::ignoreClock},
        {"any_surface", &SettingsText::anySurface},
        {"conservative", &SettingsText::conservative},
        {"poe", &SettingsText::poe},
    };
    // There is no None test for the flags: pybind11 casts None to false, so None switches a flag
    // off rather than keeping its default.
    for (const auto& [name, member] : flags)
        if (given.contains(name)) t.*member = given[name].cast<bool>();
    // Checked after the table is applied, so the default has to be one of these two words as well.
    if (t.lengthGrowth != "none" && t.lengthGrowth != "measured")
        throw py::value_error("length_growth: \"" + t.lengthGrowth + "\": none or measured");
    return t;
}

// The probabilities' options that are assess_frame's too.
compare::ExceedanceText exceedanceText(const py::dict& given) {
    // Reads the same dict as settingsText and treats None the same way, as not given.
    compare::ExceedanceText t;
    const std::pair<const char*, std::string compare::ExceedanceText::*> texts[] = {
        {"tool_bias", &compare::ExceedanceText::toolBias},
        {"length_tolerance_spec", &compare::ExceedanceText::lengthToleranceSpec},
        {"poe_method", &compare::ExceedanceText::method},
        {"samples", &compare::ExceedanceText::samples},
        {"seed", &compare::ExceedanceText::seed},
    };
    for (const auto& [name, member] : texts)
        if (given.contains(name) && !given[name].is_none()) t.*member = settingText(name, given[name]);
    return t;
}

// A value column's number: its text read back (the output writes the
// shortest text of the double), "none" infinity, anything else NaN.
double valueOf(const std::string& text) {
    if (text.empty()) return std::nan("");
    if (text == "none") return INFINITY;
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    // The number must take up the whole text: "12.5" gives 12.5, while "12.5x" stops at the x and
    // gives NaN.
    return end != nullptr && *end == '\0' ? v : std::nan("");
}

// Works in three steps: copy both lists and the settings out of Python, read and compare them with
// the GIL released, then build one array per layout column from the rows of text. Python objects
// may be touched only in the first and last steps.
py::tuple compareColumns(const std::vector<std::string>& oldHeader, const py::list& oldColumns,
                         const py::dict& oldOptions, const std::vector<std::string>& newHeader,
                         const py::list& newColumns, const py::dict& newOptions, const py::dict& settings, bool texts) {
    // Each list is matched against its own header and options. The columns are copied into C++
    // vectors here, because the feeds read them later without the GIL.
    const FrameList oldList(oldHeader, oldColumns, oldOptions), newList(newHeader, newColumns, newOptions);
    SettingsText text = settingsText(settings);
    // The number of jobs comes from the new list's options, not from the settings dict.
    text.jobs = newList.options().jobs;
    compare::Settings s;
    try {
        // The new list's length unit decides whether the settings are taken as millimetres; the
        // old list's unit is not consulted.
        s = compare::settingsOf(text, newList.options().lengthUnit == batch::LengthUnit::mm,
                                compare::OptionNames::keywords, exceedanceText(settings));
    } catch (const compare::OptionError& e) {
        throw py::value_error(e.message);
    }
    // One object serves both reads and the comparison, so it must outlive all three.
    compare::Surfaces surfaces;
    compare::RunList oldRun, newRun;
    std::string fatal;
    std::vector<std::vector<std::string>> rows;
    std::vector<const compare::CompareColumn*> layout;
    {
        // Everything up to the end of this block runs without the GIL, so it must not create, read
        // or release a Python object.
        py::gil_scoped_release released;
        auto read = [&](const FrameList& list, compare::RunList& run, bool isNew) {
            // Only the new list's collector is given the engine's column names; the old list's
            // gets an empty list.
            compare::RunCollector collector(run, list.options(), surfaces,
                                            isNew ? compare::engineColumnNames() : std::vector<std::string>{});
            const batch::RunResult r =
                compare::readRecords([&] { return list.feed(); }, list.map(), collector, list.options(), isNew);
            // Messages are added up rather than thrown at once, so the new list is still read
            // after the old one fails and one exception carries the problems of both.
            fatal += r.fatal + run.fatal;
        };
        read(oldList, oldRun, false);
        read(newList, newRun, true);
        if (fatal.empty()) {
            // Both runs are moved from and must not be used after this call.
            const compare::ListComparison c =
                compare::compareLists(std::move(oldRun), std::move(newRun), s.options, s.dates, s.schedule, surfaces,
                                      newList.options().interaction.has_value());
            layout = compare::compareLayout(c);
            rows.reserve(c.rows.size());
            // Every cell is formatted as text first; the loops below turn the texts back into
            // numbers and flags where the column's kind asks for it.
            for (const compare::OutputRow& row : c.rows) rows.push_back(compare::rowFields(c, layout, row));
        }
    }
    // Trailing line ends are cut: "a\nb\n" is raised as "a\nb". A text of line ends alone gives
    // npos + 1 = 0, an empty message.
    if (!fatal.empty()) throw py::value_error(fatal.substr(0, fatal.find_last_not_of('\n') + 1));

    const auto n = static_cast<py::ssize_t>(rows.size());
    py::list names, arrays, kinds;
    for (std::size_t c = 0; c < layout.size(); ++c) {
        // With texts set, every column takes the object array branch, and the kind reported for it
        // is "text" too.
        const batch::ColumnKind kind = texts ? batch::ColumnKind::text : layout[c]->kind;
        names.append(layout[c]->name);
        if (kind == batch::ColumnKind::value || kind == batch::ColumnKind::figure) {
            py::array_t<double> a(n);
            double* data = a.mutable_data();
            for (py::ssize_t r = 0; r < n; ++r) data[r] = valueOf(rows[static_cast<std::size_t>(r)][c]);
            arrays.append(a);
        } else if (kind == batch::ColumnKind::flag) {
            py::array_t<std::int8_t> a(n);
            std::int8_t* data = a.mutable_data();
            for (py::ssize_t r = 0; r < n; ++r) {
                const std::string& f = rows[static_cast<std::size_t>(r)][c];
                // int8 rather than bool, to leave room for -1 as unset; any text other than "true"
                // counts as false.
                data[r] = f.empty() ? -1 : f == "true" ? 1 : 0;
            }
            arrays.append(a);
        } else {
            py::array a(py::dtype("O"), std::vector<py::ssize_t>{n});
            auto** cells = static_cast<PyObject**>(a.mutable_data());
            for (py::ssize_t r = 0; r < n; ++r) {
                const std::string& f = rows[static_cast<std::size_t>(r)][c];
                // "replace" turns bytes that are not valid UTF-8 into replacement characters
                // instead of failing the whole call.
                PyObject* cell = f.empty() ? Py_None : PyUnicode_DecodeUTF8(f.data(), static_cast<py::ssize_t>(f.size()), "replace");
                if (cell == nullptr) throw py::error_already_set();
                // The array owns one reference per cell. Decoding returns a new one, but Py_None
                // is borrowed here and needs its own.
                if (f.empty()) Py_INCREF(cell);
                // A cell of a fresh object array may be null, which Py_XDECREF accepts; whatever
                // it held is released before being overwritten.
                Py_XDECREF(cells[r]);
                cells[r] = cell;
            }
            arrays.append(a);
        }
        kinds.append(batch::columnKindName(kind));
    }
    return py::make_tuple(names, arrays, kinds);
}

const char* kCompareColumnsDoc = R"(_compare_columns(old_header, old_columns, old_options, new_header, new_columns, new_options, settings, texts=False) -> (names, arrays, kinds)

Two lists, each as _assess_columns takes one, compared as `pipeval compare`
compares them; settings holds the comparison's keywords (old_date, years,
match_distance, ...). arrays: float64 for the numbers ("none" is inf, an
engine's failure NaN) and the figures, int8 for true/false (-1 where unset),
object arrays of str (None where empty) for the texts; with texts every
column as its text.)";

}  // namespace

void bindCompare(py::module_& m) {
    m.def("_compare_columns", &compareColumns, py::arg("old_header"), py::arg("old_columns"), py::arg("old_options"),
          py::arg("new_header"), py::arg("new_columns"), py::arg("new_options"), py::arg("settings"),
          py::arg("texts") = false, kCompareColumnsDoc);
}

}  // namespace pipeval::python
