/*
 * Turns one row of a pipeline listing into an AssessedRecord. readRecord first decides whether the
 * row's type is assessed and its width fits, then RecordReader fetches each value from its column,
 * the carried wall or a pipe-wide option, converted to inches or psi. assessValues adds the
 * tolerances and runs the assessment, and assessRecord chains the two. Between them status changes
 * meaning: ok from readRecord says only that the values were found, and assessValues overwrites it
 * with the result. carriedWallAfter works apart from this chain, passing a girth weld's wall on to
 * later rows.
 */
#include "batch/record.h"

#include <cmath>
#include <cstdio>

#include "batch/shortest_text.h"
#include "batch/text.h"
#include "batch/units.h"
#include "engine/double_formulas.h"
#include "numeric/number_reader.h"

namespace pipeval::batch {

namespace {

// Keeps ASCII letters, lowercased, and digits, and drops every other byte, so "Metal Loss" and
// "metal-loss" both become "metalloss". Bytes of accented letters are dropped too, not folded.
std::string normalized(std::string_view s) {
    std::string n;
    for (char c : s) {
        if (c >= 'A' && c <= 'Z') n.push_back(static_cast<char>(c - 'A' + 'a'));
        else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) n.push_back(c);
    }
    return n;
}

bool namesOneOf(std::string_view field, const std::vector<std::string>& names) {
    const std::string n = normalized(field);
    // A field with no ASCII letter or digit normalizes to nothing; without this it would match a
    // listed name that does the same.
    if (n.empty()) return false;
    for (const auto& name : names)
        if (normalized(name) == n) return true;
    return false;
}

const std::string& fieldAt(const InputRecord& r, std::size_t i) {
    // Static, because the function returns a reference and callers keep views into it after the
    // call.
    static const std::string kEmpty;
    return i < r.fields.size() ? r.fields[i] : kEmpty;
}

// Overflow is kept apart from malformed text so that the message can say which it was; either way
// the value is 0 and ok is false.
Reading readField(std::string_view text, bool decimalComma) {
    const NumberReading r = readNumber(numberLine(text, decimalComma));
    if (r.outcome == NumberReading::Outcome::accepted) return {true, r.value, ""};
    if (r.outcome == NumberReading::Outcome::overflow) return {false, 0, quoted(text) + " is too large"};
    return {false, 0, quoted(text) + " is not a number"};
}

// A value read (or given as a number) in the method's unit: converted.
Reading converted(Reading r, std::string_view text, Unit unit) {
    // A percentage cannot be converted here, since that takes the wall thickness; it passes
    // through as it stands until fromPercent.
    if (!r.ok || unit == Unit::percent) return r;
    const double value = toMethodUnit(r.value, unit);
    // A number that is finite as typed can still overflow when multiplied into inches or psi.
    if (!std::isfinite(value)) return {false, 0, quoted(text) + " is too large"};
    r.value = value;
    return r;
}

// A number's text for a message.
std::string numberText(double v) {
    // Seventeen significant digits identify a double exactly, and the longest such text, like
    // -1.7976931348623157e+308, takes 24 characters, well within the buffer.
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.17g", v);
    return buffer;
}

// The number given for field i, when there is one and it is not NaN.
std::optional<double> givenNumber(const InputRecord& r, std::size_t i) {
    if (i >= r.numbers.size() || !r.numbers[i] || std::isnan(*r.numbers[i])) return std::nullopt;
    return r.numbers[i];
}

// True for a NaN as well, unlike givenNumber: the field was given as a number, so its text is not
// to be consulted even though it counts as empty.
bool givenAsNumber(const InputRecord& r, std::size_t i) { return i < r.numbers.size() && r.numbers[i]; }

// Why a record has no value q: the field is empty, and no option fills it.
std::string missingValue(Quantity q, bool hasColumn, OptionSpelling spelling) {
    // An empty option name means that no option can supply this value, and the message then stops
    // at "empty" or "no value".
    const std::string option = pipeWideOption(q, spelling);
    std::string message = hasColumn ? "empty" : "no value";
    if (!option.empty()) message += ", and no " + option + " gives " + letterOf(q);
    return message;
}

// Fills inputs, known and derived of a single record whose input is already in place. It holds
// references only, so the record, the map and the options must outlive it.
class RecordReader {
public:
    RecordReader(AssessedRecord& out, const ColumnMap& map, const BatchOptions& options,
                 std::optional<double> carriedWall)
        : out_(out), map_(map), options_(options), carriedWall_(carriedWall) {}

    // False with out_.problem set when a value cannot be had.
    bool readAll() {
        // Stops at the first value that fails, so problem names that one and the values after it
        // stay unknown. A depth in percent needs the wall, so t has to come before d in
        // kQuantities.
        for (Quantity q : kQuantities)
            if (!read(q)) return false;
        return true;
    }

private:
    // Tries the sources in order of precedence: the column, then for t the carried wall, then the
    // pipe-wide option. Only an empty field falls through; one that holds something unreadable
    // fails the record instead of being replaced by a default.
    bool read(Quantity q) {
        const auto& column = map_.column(q);
        std::string_view text;
        if (column && givenAsNumber(out_.input, column->index)) {
            // A NaN leaves text empty, so the value goes on to the carried wall or the option just
            // as an empty text field does.
            if (const auto number = givenNumber(out_.input, column->index)) return fromNumber(q, *column, *number);
        } else if (column) {
            text = trimmed(fieldAt(out_.input, column->index));
        }
        if (!text.empty()) return fromField(q, *column, text);
        if (q == Quantity::t && carriedWall_) return set(q, *carriedWall_, true);
        if (const auto& option = options_.pipeWide[index(q)]) return fromOption(q, *option);
        std::string name = column ? map_.header[column->index] : letterOf(q);
        return fail(std::move(name), missingValue(q, column.has_value(), options_.spelling));
    }

    bool fromField(Quantity q, const ValueColumn& column, std::string_view text) {
        // A column without a unit in its header takes the unit that the options set for this
        // quantity.
        Unit unit = column.unit == Unit::none ? optionUnit(q, options_) : column.unit;
        // In a column of percentages a field may carry its own "%"; elsewhere
        // "%" is the number's type suffix, as typed at a prompt.
        if (unit == Unit::percent && !text.empty() && text.back() == '%')
            text = trimmed(text.substr(0, text.size() - 1));
        const Reading r = valueIn(text, unit, options_);
        if (!r.ok) return fail(map_.header[column.index], r.message);
        if (unit == Unit::percent) return fromPercent(r.value, map_.header[column.index], text);
        // Marks the value as derived when the stored number may differ from what the field shows:
        // after a unit conversion, or when a decimal comma was read, as in "0,25" for 0.25.
        const bool converted = unit != Unit::none && unit != Unit::in && unit != Unit::psi;
        const bool commaRead = options_.decimalComma && text.find(',') != std::string_view::npos;
        return set(q, r.value, converted || commaRead);
    }

    bool fromNumber(Quantity q, const ValueColumn& column, double number) {
        const Unit unit = column.unit == Unit::none ? optionUnit(q, options_) : column.unit;
        const Reading r = numberIn(number, unit);
        if (!r.ok) return fail(map_.header[column.index], r.message);
        if (unit == Unit::percent) return fromPercent(r.value, map_.header[column.index], numberText(number));
        return set(q, r.value, unit != Unit::none && unit != Unit::in && unit != Unit::psi);
    }

    // Turns a share of the wall into a depth using the t already stored: 40 with a wall of 0.5
    // gives 0.2. The result is always stored as d, whichever quantity the caller was reading.
    bool fromPercent(double pct, const std::string& column, std::string_view text) {
        const auto d = depthOfPercent(pct, out_.inputs.t);
        if (!d) return fail(column, quoted(text) + " % of the wall is too large");
        return set(Quantity::d, *d, true);
    }

    bool fromOption(Quantity q, const std::string& text) {
        const Reading r = valueIn(trimmed(text), optionUnit(q, options_), options_);
        if (!r.ok) return fail(letterOf(q), r.message);
        // Derived even when no conversion took place, because the value did not come from the
        // record's own column.
        return set(q, r.value, true);
    }

    bool set(Quantity q, double v, bool derived) {
        valueOf(out_.inputs, q) = v;
        out_.known[index(q)] = true;
        out_.derived[index(q)] = derived;
        return true;
    }

    // Sets the structured problem and the one-line reason together, and returns false so that
    // callers can return its result directly.
    bool fail(std::string column, std::string message) {
        out_.problem = FieldProblem{std::move(column), std::move(message)};
        out_.reason = "column " + quoted(out_.problem->column) + ": " + out_.problem->message;
        return false;
    }

    AssessedRecord& out_;
    const ColumnMap& map_;
    const BatchOptions& options_;
    std::optional<double> carriedWall_;
};

// Trailing empty fields past the header are a common export habit and are
// ignored; any other difference in the number of fields makes the record invalid.
bool hasHeaderWidth(const InputRecord& r, std::size_t width) {
    if (r.fields.size() < width) return false;
    // With a header of three columns, "a,b,c,," passes while "a,b" and "a,b,c,,x" do not.
    for (std::size_t i = width; i < r.fields.size(); ++i)
        if (!trimmed(r.fields[i]).empty()) return false;
    return true;
}

// The reason given for a skipped row: "Valve" with identification "V1" reads "Valve / V1", and
// whichever of the two is empty is left out along with the separator.
std::string typeText(const InputRecord& record, const ColumnMap& map) {
    std::string text;
    if (map.featureType) text = std::string(trimmed(fieldAt(record, *map.featureType)));
    if (map.identification) {
        const std::string id(trimmed(fieldAt(record, *map.identification)));
        if (!id.empty()) text += (text.empty() ? "" : " / ") + id;
    }
    return text.empty() ? "no feature type" : text;
}

}  // namespace

Reading valueIn(std::string_view text, Unit unit, const BatchOptions& options) {
    return converted(readField(text, options.decimalComma), text, unit);
}

// Infinity and NaN are refused before the conversion, so a non-finite result after it can only
// mean overflow. Percent is returned unconverted, as for text.
Reading numberIn(double v, Unit unit) {
    if (!std::isfinite(v)) return {false, 0, quoted(numberText(v)) + " is not a number"};
    if (unit == Unit::percent) return {true, v, ""};
    const double value = toMethodUnit(v, unit);
    if (!std::isfinite(value)) return {false, 0, quoted(numberText(v)) + " is too large"};
    return {true, value, ""};
}

// Follows the same precedence as the reading of values: a number given for the field hides its
// text, even when that number is NaN.
std::string fieldText(const InputRecord& r, std::size_t i) {
    if (i < r.numbers.size() && r.numbers[i]) {
        const double v = *r.numbers[i];
        if (std::isnan(v)) return {};
        return std::isfinite(v) ? shortestText(v) : numberText(v);
    }
    return fieldAt(r, i);
}

const char* statusName(RecordStatus s) {
    switch (s) {
        case RecordStatus::ok: return "ok";
        case RecordStatus::runtimeError: return "runtime-error";
        case RecordStatus::invalid: return "invalid";
        case RecordStatus::skipped: return "skipped";
    }
    return "";
}

bool isGirthWeld(const InputRecord& record, const ColumnMap& map) {
    return (map.featureType && namesOneOf(fieldAt(record, *map.featureType), girthWeldTypes())) ||
           (map.identification && namesOneOf(fieldAt(record, *map.identification), girthWeldTypes()));
}

bool isAssessedType(const InputRecord& record, const ColumnMap& map, const BatchOptions& options) {
    if (!map.hasTypeColumn()) return true;
    // A list in the options replaces the default names rather than adding to them.
    const auto& names = options.assessTypes.empty() ? defaultAssessTypes() : options.assessTypes;
    return (map.featureType && namesOneOf(fieldAt(record, *map.featureType), names)) ||
           (map.identification && namesOneOf(fieldAt(record, *map.identification), names));
}

std::optional<double> carriedWallAfter(const InputRecord& record, const ColumnMap& map,
                                       const BatchOptions& options, std::optional<double> carried) {
    // Girth welds can only be recognized by a type or identification column, so without one
    // nothing is carried.
    if (!options.carryWall || !map.hasTypeColumn()) return std::nullopt;
    if (!isGirthWeld(record, map)) return carried;
    const auto& column = map.column(Quantity::t);
    // From here on the row is a girth weld, and a wall that is absent, empty or unreadable clears
    // the carried one. Keeping the old value would give the joint after this weld the wall of the
    // joint before it.
    if (!column) return std::nullopt;
    const Unit unit = column->unit == Unit::none ? optionUnit(Quantity::t, options) : column->unit;
    if (givenAsNumber(record, column->index)) {
        const auto number = givenNumber(record, column->index);
        if (!number) return std::nullopt;
        const Reading r = numberIn(*number, unit);
        if (!r.ok) return std::nullopt;
        return r.value;
    }
    const std::string_view text = trimmed(fieldAt(record, column->index));
    if (text.empty()) return std::nullopt;
    const Reading r = valueIn(text, unit, options);
    if (!r.ok) return std::nullopt;
    return r.value;
}

// The type is checked before the width, so a short row of a type that is not assessed is skipped
// rather than reported as invalid.
AssessedRecord readRecord(InputRecord input, const ColumnMap& map, const BatchOptions& options,
                          std::optional<double> carriedWall) {
    AssessedRecord out;
    out.input = std::move(input);
    if (!isAssessedType(out.input, map, options)) {
        out.status = RecordStatus::skipped;
        out.reason = typeText(out.input, map);
        return out;
    }
    if (!hasHeaderWidth(out.input, map.header.size())) {
        out.status = RecordStatus::invalid;
        out.reason = std::to_string(out.input.fields.size()) + " fields, the header has " +
                     std::to_string(map.header.size());
        return out;
    }
    out.status = RecordReader(out, map, options, carriedWall).readAll() ? RecordStatus::ok : RecordStatus::invalid;
    return out;
}

std::optional<double> depthWithTolerance(double d, double t, const BatchOptions& options) {
    // A zero tolerance returns the value untouched, with no pass through the working format.
    // Otherwise 10 percent on a depth of 0.1 in a wall of 0.25 gives 0.125.
    if (options.depthTolerance == 0) return d;
    return depthPlusPercentOfWall(d, options.depthTolerance, t);
}

std::optional<double> lengthWithTolerance(double L, const BatchOptions& options) {
    if (options.lengthTolerance == 0) return L;
    return sumOf(L, options.lengthTolerance);
}

// Writes the sums back into the inputs, so it must run once per record; a second call would add
// the tolerances again. If the length fails, the depth has already been changed.
bool applyTolerances(AssessedRecord& record, const BatchOptions& options) {
    Inputs& in = record.inputs;
    if (options.depthTolerance != 0) {
        const auto d = depthWithTolerance(in.d, in.t, options);
        if (!d) {
            record.status = RecordStatus::invalid;
            record.reason = "d plus the depth tolerance is too large";
            return false;
        }
        in.d = *d;
        record.derived[index(Quantity::d)] = true;
    }
    if (options.lengthTolerance != 0) {
        const auto L = lengthWithTolerance(in.L, options);
        if (!L) {
            record.status = RecordStatus::invalid;
            record.reason = "L plus the length tolerance is too large";
            return false;
        }
        in.L = *L;
        record.derived[index(Quantity::L)] = true;
    }
    return true;
}

void assessValues(AssessedRecord& record, const BatchOptions& options) {
    // On failure the status and reason are already set, and the outcome and exceedance keep their
    // defaults.
    if (!applyTolerances(record, options)) return;
    record.outcome = assess(record.inputs);
    record.status = record.outcome.ok() ? RecordStatus::ok : RecordStatus::runtimeError;
    if (!record.outcome.ok()) record.reason = std::string(errorMessage(record.outcome.failure.errorNumber));
    if (options.exceedance) {
        const ExceedanceOptions& o = *options.exceedance;
        // Computed from the inputs with the tolerances already added, and also when the assessment
        // ended in a runtime error.
        record.exceedance = exceedanceOf(record.inputs, o, sampleKey(record), growthOf(o, record.inputs.t));
    }
}

std::uint64_t sampleKey(const AssessedRecord& record) {
    return static_cast<std::uint64_t>(record.input.line) ^ (static_cast<std::uint64_t>(record.group.groupId) << 40) ^
           (record.group.kind == RecordKind::group ? 1ULL << 63 : 0);
}

AssessedRecord assessRecord(InputRecord input, const ColumnMap& map, const BatchOptions& options,
                            std::optional<double> carriedWall) {
    AssessedRecord out = readRecord(std::move(input), map, options, carriedWall);
    if (out.status == RecordStatus::ok) assessValues(out, options);
    // Runs whatever the status, so assessMethods also receives skipped and invalid records, whose
    // inputs may be incomplete.
    if (options.methods.any()) assessMethods(out, map, options);
    return out;
}

const char* kindName(RecordKind k) { return k == RecordKind::group ? "group" : "anomaly"; }

}  // namespace pipeval::batch
