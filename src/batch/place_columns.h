#pragma once
#include <optional>
#include <string>
#include <vector>

#include "batch/columns.h"
#include "batch/options.h"
#include "batch/record.h"

namespace pipeval::batch {

// What a command needs of the place columns: --interaction the distance,
// clock and width of every anomaly; a comparison the distance, and the
// clock and width where the list gives them.
struct PlaceNeeds {
    bool clock = true;
    bool width = true;
    const char* user = nullptr;            // who needs them, in the messages (nullptr: --interaction as spelled)
    const char* unplaced = "not grouped";  // what becomes of a record that cannot be placed
};
inline constexpr std::size_t kNoColumn = static_cast<std::size_t>(-1);

// The columns that place an anomaly on its pipe, for --interaction: the log
// distance of its upstream end, its clock position and its width, and the
// surface and identification when the list has them. A column that is not
// needed and not found is kNoColumn.
struct PlaceColumns {
    std::size_t distance = 0;
    double inchesPerDistanceUnit = 1;
    std::size_t clock = 0;
    ClockUnit clockUnit = ClockUnit::hours;
    std::size_t width = 0;
    Unit widthUnit = Unit::in;
    std::optional<std::size_t> surface;
    std::optional<std::size_t> id;  // "feature id", "anomaly id", ...
};

// Finds the columns by their names ("log distance [m]", "odometer (ft)",
// "distance", "clock position", "orientation", "width", "surface location",
// "feature id", ...), or as options.placeColumns name them. nullopt with the messages when the distance, clock or
// width column is missing or has a unit that does not fit.
std::optional<PlaceColumns> matchPlaceColumns(const ColumnMap& map, const BatchOptions& options,
                                              std::vector<std::string>& errors, const PlaceNeeds& needs = {});

// Where one record lies (see PlaceReading), or why it cannot be placed. A
// clock or width that is not needed and not given is NaN (the clock) or 0.
PlaceReading readPlace(const InputRecord& record, const PlaceColumns& columns, const ColumnMap& map,
                       const BatchOptions& options, const PlaceNeeds& needs = {});

// True for distance, clock, width, surface and id: the names of --column for the place columns.
bool isPlaceColumnName(std::string_view name);

// Moves the NAME=HEADER lines of `text` whose NAME is distance, clock,
// width, surface or id into `overrides` and returns the text with those
// lines left empty (the other lines keep their numbers).
std::string takePlaceColumnOverrides(std::string_view text, std::vector<std::pair<std::string, std::string>>& overrides);

// The place columns a list has, none of them needed (the dig list's
// locations): each column found by the same names and --column options as
// matchPlaceColumns, with its unit; a unit that does not fit is taken as the
// option's.
struct FoundPlaceColumns {
    std::optional<std::size_t> distance, clock, width, surface, id;
    DistanceUnit distanceUnit = DistanceUnit::in;
    double inchesPerDistanceUnit = 1;
    ClockUnit clockUnit = ClockUnit::hours;
    Unit widthUnit = Unit::in;
};
FoundPlaceColumns findPlaceColumns(const ColumnMap& map, const BatchOptions& options);
const char* distanceUnitName(DistanceUnit unit);  // "m", "ft", "mm", "in"
double inchesPer(DistanceUnit unit);

// A length in inches as the width column's unit writes it.
std::string widthText(double inches, const PlaceColumns& columns);

}  // namespace pipeval::batch
