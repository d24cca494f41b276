#pragma once
// Where an anomaly is on the line, as a crew finds it: the girth welds on
// either side and the nearest fittings (valves, tees, flanges, markers), at
// distances along the pipe worked out from the list's own log distances.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "batch/columns.h"
#include "batch/options.h"
#include "batch/place_columns.h"
#include "batch/record.h"

namespace pipeval::batch {

// later - earlier, both plain decimals as a list writes them ("13.020",
// "-0.5", "1,066" with a decimal comma), computed exactly with as many
// decimals as the longer of the two: "13.020" - "11.954" is "1.066".
// nullopt when either is not a plain decimal or has more than 36 digits.
std::optional<std::string> decimalDifference(std::string_view later, std::string_view earlier, bool decimalComma);

enum class LandmarkKind : std::uint8_t { girthWeld, valve, tee, flange, marker };
const char* landmarkKindName(LandmarkKind kind);  // "girth weld", "valve", "tee", "flange", "marker"

// The landmark a row of the list is by its feature type or identification:
// a girth weld (the names of girthWeldTypes), or a fitting whose type names a
// valve, a tee (or off-take), a flange or a marker (AGM); nullopt for any other row.
std::optional<LandmarkKind> landmarkKindOf(const InputRecord& record, const ColumnMap& map);

// The columns that tell where a feature is, each when the list has one.
struct LocationColumns {
    FoundPlaceColumns place;                 // distance, clock, width, surface, id
    std::optional<std::size_t> weldNumber;   // "girth weld nr", "gw no", "weld no", "joint no"
    std::optional<std::size_t> weldDistance; // "abs. dist. to upstream weld", "dist. to u/s gw"
    std::optional<std::size_t> jointLength;  // "joint length"
    std::optional<std::size_t> seam;         // "seam position", "long seam orientation"
    std::optional<std::size_t> latitude, longitude;
    bool decimalComma = false;
    std::string header(std::optional<std::size_t> column, const ColumnMap& map) const;
};
LocationColumns findLocationColumns(const ColumnMap& map, const BatchOptions& options);

// A field of the record, trimmed; "" when the column is missing.
std::string_view fieldOf(const InputRecord& record, std::optional<std::size_t> column);
// A number field read by the program's reader (a decimal comma taken as the point).
std::optional<double> numberOf(const InputRecord& record, std::optional<std::size_t> column, bool decimalComma);

// A weld or fitting of the list.
struct Landmark {
    double at = 0;             // its log distance, in the list's distance unit
    std::size_t line = 0;      // its line in the input
    LandmarkKind kind = LandmarkKind::girthWeld;
    std::string distance;      // its log distance as the list writes it
    std::string label;         // its weld number, else its ID, else "line N"
    std::string jointLength;   // a weld's joint length field, as written
    std::string seam;          // a weld's seam position field, as written
};

// The welds and fittings of a whole list, in any order; found by distance
// once the list is read (finish()).
class LandmarkIndex {
public:
    static constexpr std::size_t kCapacity = 2000000;  // landmarks kept; those after are not
    // Keeps the row when it is a landmark with a log distance; true when kept.
    bool add(const InputRecord& record, const ColumnMap& map, const LocationColumns& columns);
    void finish();  // sorts by distance (equal distances: input order)
    bool full() const { return full_; }
    std::size_t size() const { return all_.size(); }

    struct Near {
        const Landmark* upstream = nullptr;    // the last at or before the distance
        const Landmark* downstream = nullptr;  // the first after it
    };
    Near welds(double at) const;
    Near fittings(double at) const;  // valves, tees, flanges, markers

private:
    static Near near(const std::vector<const Landmark*>& sorted, double at);
    std::vector<Landmark> all_;
    std::vector<const Landmark*> welds_, fittings_;
    bool full_ = false;
};

}  // namespace pipeval::batch
