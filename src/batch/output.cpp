#include "batch/output.h"

#include <algorithm>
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

const char* boolText(bool b) { return b ? "true" : "false"; }

// Hands each result field to `put` (a callable taking a std::string_view), in column order.
template <typename Put>
void putResults(const AssessedRecord& r, Put&& put) {
    const Outcome& o = r.outcome;
    const bool assessed = r.assessed();
    const bool shown = assessed && o.reached(Stage::shownA);
    const bool depthShown = assessed && o.reached(Stage::shownDepthA);
    const bool lengthShown = assessed && (o.reached(Stage::shownLengthA) ||
                                          (o.lengthInfinite && o.reached(Stage::allowableLength)));
    const std::string_view none;
    put(shown ? o.P.text.view() : none);
    put(shown ? o.A.text.view() : none);
    put(shown ? o.Psafe.text.view() : none);
    put(shown ? std::string_view(o.reduce ? "reduce" : "safe") : none);
    put(shown ? std::string_view(erfText(o)) : none);
    put(assessed ? boolText(o.depthOver80) : none);
    put(assessed ? boolText(o.depthUnder10) : none);
    put(shown ? boolText(o.maopAboveP) : none);
    put(depthShown ? o.depthAllowed.text.view() : none);
    put(depthShown ? o.depthAllowedA.text.view() : none);
    put(lengthShown ? (o.lengthInfinite ? std::string_view("infinite") : o.lengthAllowed.text.view()) : none);
    put(lengthShown ? o.lengthAllowedA.text.view() : none);
    put(statusName(r.status));
    put(r.status == RecordStatus::ok ? none : std::string_view(r.reason));
    put(r.status == RecordStatus::runtimeError ? calculationName(calculationOf(o.failedAt)) : none);
}

double valueOf(const Inputs& in, Quantity q) {
    const double values[] = {in.MAOP, in.D, in.t, in.SMYS, in.F, in.d, in.L};
    return values[static_cast<std::size_t>(q)];
}

// Quoted when a reader would otherwise split it, trim its spaces, or take
// its start for a byte-order mark.
bool needsQuotes(std::string_view field, char delimiter) {
    if (!field.empty() && (field.front() == ' ' || field.back() == ' ')) return true;
    if (field.substr(0, 3) == "\xEF\xBB\xBF") return true;
    for (char c : field)
        if (c == delimiter || c == '"' || c == '\n' || c == '\r') return true;
    return false;
}

}  // namespace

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
        // The values the tolerances add to.
        if (q == Quantity::d) mayDerive = mayDerive || options.depthTolerance != 0;
        if (q == Quantity::L) mayDerive = mayDerive || options.lengthTolerance != 0;
        if (mayDerive) qs.push_back(q);
    }
    return qs;
}


std::vector<std::string> addedColumnNames(const ColumnMap& map, const BatchOptions& options) {
    std::vector<std::string> names;
    if (options.interaction) names = {"record_kind", "group_id", "members", "group_note"};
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

template <typename Put>
void putAddedFields(const AssessedRecord& record, const std::vector<Quantity>& derived, bool interaction,
                    Put&& put) {
    if (interaction) {
        const GroupFields& g = record.group;
        put(kindName(g.kind));
        put(g.groupId == 0 ? std::string() : std::to_string(g.groupId));
        put(g.members);
        put(g.note);
    }
    for (Quantity q : derived) {
        if (record.known[static_cast<std::size_t>(q)]) put(ShortestText(valueOf(record.inputs, q)).view());
        else put(std::string_view());
    }
    putResults(record, put);
}

std::vector<std::string> addedFields(const AssessedRecord& record, const ColumnMap& map,
                                     const BatchOptions& options) {
    std::vector<std::string> out;
    putAddedFields(record, derivedQuantities(map, options), options.interaction.has_value(),
                   [&](std::string_view f) { out.emplace_back(f); });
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
    if (std::fabs(thousandths) >= 1e18L) {
        // A quotient up to about 1.8e308 has as many digits before the point.
        const long double value = thousandths / 1000.0L;
        std::string text(static_cast<std::size_t>(std::snprintf(nullptr, 0, "%.3Lf", value)), '\0');
        std::snprintf(text.data(), text.size() + 1, "%.3Lf", value);
        return text;
    }
    // Digits from the right: three decimals, the point, then the whole part.
    auto rest = static_cast<unsigned long long>(std::fabs(thousandths));
    char buffer[32];
    char* end = buffer + sizeof buffer;
    char* p = end;
    for (int digit = 0; digit < 3; ++digit, rest /= 10) *--p = static_cast<char>('0' + rest % 10);
    *--p = '.';
    do {
        *--p = static_cast<char>('0' + rest % 10);
        rest /= 10;
    } while (rest != 0);
    if (thousandths < 0) *--p = '-';
    return std::string(p, end);
}

void appendCsvField(std::string& out, std::string_view f, char delimiter) {
    if (!needsQuotes(f, delimiter)) {
        out += f;
        return;
    }
    out.push_back('"');
    for (char c : f) {
        if (c == '"') out.push_back('"');
        out.push_back(c);
    }
    out.push_back('"');
}

void appendCsvLine(std::string& out, const std::vector<std::string>& fields, char delimiter) {
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i > 0) out.push_back(delimiter);
        appendCsvField(out, fields[i], delimiter);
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

// JSON keys must differ: a name that repeats (an input header that is also
// an added column's name) gets "_2", "_3", ... from its second time on.
std::vector<std::string> uniqueNames(std::vector<std::string> names) {
    for (std::size_t i = 0; i < names.size(); ++i) {
        int seen = 1;
        for (std::size_t j = 0; j < i; ++j)
            if (names[j] == names[i]) ++seen;
        if (seen == 1) continue;
        std::string candidate;
        do {
            candidate = names[i] + "_" + std::to_string(seen++);
        } while (std::find(names.begin(), names.end(), candidate) != names.end());
        names[i] = candidate;
    }
    return names;
}

void TextSink::begin(const ColumnMap& map) {
    map_ = &map;
    names_ = outputColumnNames(map, options_);
    if (options_.format == OutputFormat::jsonl) names_ = uniqueNames(std::move(names_));
    derived_ = derivedQuantities(map, options_);
    if (options_.format == OutputFormat::csv) {
        std::string line;
        appendCsvLine(line, names_, options_.delimiter);
        if (std::fwrite(line.data(), 1, line.size(), out_) != line.size()) failed_ = true;
    }
}

void TextSink::prepare(AssessedRecord& record) const {
    record.prepared.clear();
    record.prepared.reserve(256);
    appendLine(record, record.prepared);
}

void TextSink::prepareAll(std::vector<AssessedRecord>& records, std::string& block) const {
    block.clear();
    block.reserve(records.size() * 160);
    for (const AssessedRecord& r : records) appendLine(r, block);
}

void TextSink::appendLine(const AssessedRecord& record, std::string& out) const {
    if (options_.format == OutputFormat::jsonl) {
        appendJsonLine(out, names_, outputFields(record, *map_, options_));
        return;
    }
    // Straight into the line: no vector of fields on the way.
    const char delimiter = options_.delimiter;
    const auto& fields = record.input.fields;
    for (std::size_t i = 0; i < map_->header.size(); ++i) {
        if (i > 0) out.push_back(delimiter);
        if (i < fields.size()) appendCsvField(out, fields[i], delimiter);
    }
    putAddedFields(record, derived_, options_.interaction.has_value(), [&](std::string_view f) {
        out.push_back(delimiter);
        appendCsvField(out, f, delimiter);
    });
    out.push_back('\n');
}

void TextSink::write(const AssessedRecord& record) { writeBytes(record.prepared); }

void TextSink::writeAll(const std::vector<AssessedRecord>&, const std::string& block) { writeBytes(block); }

void TextSink::writeBytes(const std::string& bytes) {
    if (failed_) return;
    if (std::fwrite(bytes.data(), 1, bytes.size(), out_) != bytes.size()) failed_ = true;
}

void TextSink::end(const Totals&) {
    if (std::fflush(out_) != 0) failed_ = true;
}

}  // namespace pipeval::batch
