#include "batch/output.h"

#include <cmath>
#include <cstdio>

#include <nlohmann/json.hpp>

#include "batch/shortest_text.h"

namespace pipeval::batch {

namespace {

// The result columns, in the order they are written.
const std::vector<std::string>& resultColumnNames() {
    static const std::vector<std::string> names = {
        "P", "A", "P_safe", "verdict", "ERF", "depth_over_80", "depth_under_10", "maop_above_P",
        "depth_allowed", "depth_allowed_A", "length_allowed", "length_allowed_A", "status", "error", "error_in"};
    return names;
}

// The values that may not come straight from a column, and so get a column of their own.
std::vector<Quantity> derivedQuantities(const ColumnMap& map, const BatchOptions& options) {
    std::vector<Quantity> qs;
    for (Quantity q : kQuantities) {
        const auto i = static_cast<std::size_t>(q);
        const auto& column = map.values[i];
        bool mayDerive = !column || options.pipeWide[i].has_value() || options.decimalComma;
        if (column) {
            const Unit unit = column->unit;
            mayDerive = mayDerive || unit == Unit::mm || unit == Unit::kPa || unit == Unit::MPa ||
                        unit == Unit::bar || unit == Unit::percent;
            if (unit == Unit::none && q != Quantity::F)
                mayDerive = mayDerive || ((q == Quantity::MAOP || q == Quantity::SMYS)
                                              ? options.pressureUnit != PressureUnit::psi
                                              : options.lengthUnit != LengthUnit::in);
        }
        if (q == Quantity::t) mayDerive = mayDerive || (options.carryWall && map.hasTypeColumn());
        if (mayDerive) qs.push_back(q);
    }
    return qs;
}

const char* boolText(bool b) { return b ? "true" : "false"; }

std::string text(const Figure& f) { return f.text.str(); }

void appendResults(std::vector<std::string>& out, const AssessedRecord& r) {
    const Outcome& o = r.outcome;
    const bool assessed = r.assessed();
    const bool shown = assessed && o.reached(Stage::shownA);
    const bool depthShown = assessed && o.reached(Stage::shownDepthA);
    const bool lengthShown = assessed && (o.reached(Stage::shownLengthA) ||
                                          (o.lengthInfinite && o.reached(Stage::allowableLength)));
    out.push_back(shown ? text(o.P) : "");
    out.push_back(shown ? text(o.A) : "");
    out.push_back(shown ? text(o.Psafe) : "");
    out.push_back(shown ? (o.reduce ? "reduce" : "safe") : "");
    out.push_back(shown ? erfText(o) : "");
    out.push_back(assessed ? boolText(o.depthOver80) : "");
    out.push_back(assessed ? boolText(o.depthUnder10) : "");
    out.push_back(shown ? boolText(o.maopAboveP) : "");
    out.push_back(depthShown ? text(o.depthAllowed) : "");
    out.push_back(depthShown ? text(o.depthAllowedA) : "");
    out.push_back(lengthShown ? (o.lengthInfinite ? "infinite" : text(o.lengthAllowed)) : "");
    out.push_back(lengthShown ? text(o.lengthAllowedA) : "");
    out.push_back(statusName(r.status));
    out.push_back(r.status == RecordStatus::ok ? "" : r.reason);
    out.push_back(r.status == RecordStatus::runtimeError
                      ? std::string(calculationName(calculationOf(o.failedAt)))
                      : "");
}

double valueOf(const Inputs& in, Quantity q) {
    const double values[] = {in.MAOP, in.D, in.t, in.SMYS, in.F, in.d, in.L};
    return values[static_cast<std::size_t>(q)];
}

bool needsQuotes(const std::string& field, char delimiter) {
    for (char c : field)
        if (c == delimiter || c == '"' || c == '\n' || c == '\r') return true;
    return false;
}

}  // namespace

std::vector<std::string> addedColumnNames(const ColumnMap& map, const BatchOptions& options) {
    std::vector<std::string> names;
    for (Quantity q : derivedQuantities(map, options)) names.emplace_back(letterOf(q));
    const auto& results = resultColumnNames();
    names.insert(names.end(), results.begin(), results.end());
    return names;
}

std::vector<std::string> outputColumnNames(const ColumnMap& map, const BatchOptions& options) {
    std::vector<std::string> names = map.header;
    const auto added = addedColumnNames(map, options);
    names.insert(names.end(), added.begin(), added.end());
    return names;
}

std::vector<std::string> addedFields(const AssessedRecord& record, const ColumnMap& map,
                                     const BatchOptions& options) {
    std::vector<std::string> out;
    for (Quantity q : derivedQuantities(map, options)) {
        const bool known = record.known[static_cast<std::size_t>(q)];
        out.push_back(known ? shortestText(valueOf(record.inputs, q)) : "");
    }
    appendResults(out, record);
    return out;
}

std::vector<std::string> outputFields(const AssessedRecord& record, const ColumnMap& map,
                                      const BatchOptions& options) {
    std::vector<std::string> out(map.header.size());
    for (std::size_t i = 0; i < out.size() && i < record.input.fields.size(); ++i) out[i] = record.input.fields[i];
    const auto added = addedFields(record, map, options);
    out.insert(out.end(), added.begin(), added.end());
    return out;
}

// The quotient of the doubles, rounded to the nearest double, then to three
// decimals by its exact binary value, half away from zero.
std::string erfText(const Outcome& o) {
    if (!o.reached(Stage::shownA) || o.Psafe.value == 0) return "";
    const double erf = o.inputs.MAOP / o.Psafe.value;
    if (!std::isfinite(erf)) return "";
    const long double scaled = static_cast<long double>(erf) * 1000.0L;  // exact: 53 + 10 bits
    const long double thousandths = std::round(scaled);
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.3Lf", thousandths / 1000.0L);
    return buffer;
}

void appendCsvLine(std::string& out, const std::vector<std::string>& fields, char delimiter) {
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i > 0) out.push_back(delimiter);
        const std::string& f = fields[i];
        if (!needsQuotes(f, delimiter)) {
            out += f;
            continue;
        }
        out.push_back('"');
        for (char c : f) {
            if (c == '"') out.push_back('"');
            out.push_back(c);
        }
        out.push_back('"');
    }
    out.push_back('\n');
}

void appendJsonLine(std::string& out, const std::vector<std::string>& names, const std::vector<std::string>& fields) {
    nlohmann::ordered_json object = nlohmann::ordered_json::object();
    for (std::size_t i = 0; i < names.size() && i < fields.size(); ++i) {
        const std::string& name = names[i];
        const std::string& value = fields[i];
        const bool flag = name == "depth_over_80" || name == "depth_under_10" || name == "maop_above_P";
        if (flag && !value.empty()) object[name] = value == "true";
        else if (value.empty() && i >= fields.size() - resultColumnNames().size()) object[name] = nullptr;
        else object[name] = value;
    }
    out += object.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    out.push_back('\n');
}

void TextSink::begin(const ColumnMap& map) {
    map_ = &map;
    names_ = outputColumnNames(map, options_);
    if (options_.format == OutputFormat::csv) {
        std::string line;
        appendCsvLine(line, names_, options_.delimiter);
        if (std::fwrite(line.data(), 1, line.size(), out_) != line.size()) failed_ = true;
    }
}

void TextSink::prepare(AssessedRecord& record) const {
    const auto fields = outputFields(record, *map_, options_);
    record.prepared.clear();
    if (options_.format == OutputFormat::csv) appendCsvLine(record.prepared, fields, options_.delimiter);
    else appendJsonLine(record.prepared, names_, fields);
}

void TextSink::write(const AssessedRecord& record) {
    if (failed_) return;
    if (std::fwrite(record.prepared.data(), 1, record.prepared.size(), out_) != record.prepared.size()) failed_ = true;
}

void TextSink::end(const Totals&) {
    if (std::fflush(out_) != 0) failed_ = true;
}

}  // namespace pipeval::batch
