#pragma once
#include <array>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "batch/methods_step.h"
#include "batch/options.h"
#include "batch/units.h"

namespace pipeval::batch {

// Where a value comes from in the input: a column and the unit of its fields.
struct ValueColumn {
    std::size_t index = 0;  // field index in a record
    Unit unit = Unit::none; // as the header's brackets say; none: the option's unit
};

// What the header row says: the column of each value (if any), the feature
// type and identification columns, and the header as it was.
struct ColumnMap {
    std::vector<std::string> header;
    std::array<std::optional<ValueColumn>, kQuantityCount> values;
    std::optional<std::size_t> featureType;       // "feature type", "event", ...
    std::optional<std::size_t> identification;    // "feature identification", ...
    MethodColumns methodColumns;                  // with --methods

    const std::optional<ValueColumn>& column(Quantity q) const { return values[static_cast<std::size_t>(q)]; }
    bool hasTypeColumn() const { return featureType || identification; }
};

// Why a header cannot be used: a message per fault ("no column gives t (wall
// thickness): use --column t=HEADER or --wall", "column \"WT [ft]\": unknown unit \"ft\"",
// ...), then the headers found and, when only an internal diameter was found, a note.
struct HeaderErrors {
    std::vector<std::string> messages;
    std::vector<std::string> notes;
    bool empty() const { return messages.empty(); }
};

struct HeaderMatch {
    ColumnMap map;
    HeaderErrors errors;  // map is usable when errors.empty()
};

// Matches the header row: the single letters MAOP, D, t, SMYS, F, d, L
// exactly (case-sensitive), the names of inspection exports case-insensitively
// and without spaces, punctuation and a unit in brackets, and the overrides of
// the options first. A value with neither a column nor a pipe-wide option is an error.
HeaderMatch matchHeader(const std::vector<std::string>& header, const BatchOptions& options);

// The lines of a --columns file ("d=Peak Depth", "type=Typ", blank lines and
// "#" comments skipped) set in options (setColumnOverride); false with a
// message naming the line when one is not NAME=HEADER.
bool readColumnOverrides(std::string_view text, std::string_view fileName, BatchOptions& options,
                         std::string& error);
// Names the column of `name`: a value's letter (options.columnOverrides),
// type or identification; false for any other name.
bool setColumnOverride(std::string_view name, std::string_view header, BatchOptions& options);
// "MAOP, D, t, SMYS, F, d, L, type, identification": the names setColumnOverride takes.
std::string columnNameList();

// The header name as matched: lower case, letters and digits only, the bracketed unit removed.
std::string normalizedName(std::string_view header);
// The first column of the header whose name, as normalizedName makes it, is one of `names`.
std::optional<std::size_t> columnNamed(const std::vector<std::string>& header, const std::set<std::string>& names);
// The names of the column of an anomaly's own identifier ("Feature ID", "Anomaly No."), as normalizedName makes them.
const std::set<std::string>& featureIdNames();
// The header without its bracketed unit, and the unit's text ("" when none).
std::pair<std::string, std::string> splitUnit(std::string_view header);

}  // namespace pipeval::batch
