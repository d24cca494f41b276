/*
 * Reads a CSV of depth profiles into stations grouped by anomaly ID, and later gives a profile's
 * depths in inches. readProfiles settles the columns from the first row, then fills one profile
 * for each ID and sorts its stations by position. Trouble with the file's form, such as a short
 * row or an empty ID, ends the whole read with a message, while a value that cannot be read faults
 * only its own anomaly. Depths in percent or without a unit stay as written until stationsInInches
 * gets the unit and t.
 */
#include "batch/profiles.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "batch/columns.h"
#include "batch/csv_reader.h"
#include "batch/record.h"
#include "batch/text.h"

namespace pipeval::batch {

namespace {

const std::set<std::string> kProfileIdNames = {"id", "anomalyid", "featureid", "defectid", "featureno",
                                               "featurenumber", "anomalyno", "anomalynumber"};
const std::set<std::string> kPositionNames = {"axialposition", "position", "axialdistance", "distance",
                                              "logdistance", "x", "odometer"};
const std::set<std::string> kDepthNames = {"depth", "maxdepth", "peakdepth"};

// The defaults describe a file without a header: ID, position and depth in the first three
// columns. Unit::none means that the header gives no unit, and readProfiles or its caller must
// supply one.
struct Layout {
    std::size_t id = 0, position = 1, depth = 2;
    std::vector<std::string> names = {"ID", "position", "depth"};
    Unit positionUnit = Unit::none;
    Unit depthUnit = Unit::none;
    bool header = false;
};

// The header's columns and units, or a message.
std::optional<Layout> layoutOf(const std::vector<std::string>& header, const std::string& fileName,
                               std::string& error) {
    Layout layout;
    layout.header = true;
    const auto id = columnNamed(header, kProfileIdNames);
    const auto position = columnNamed(header, kPositionNames);
    const auto depth = columnNamed(header, kDepthNames);
    if (!id || !position || !depth) {
        error = fileName + ": no column gives the " + (!id ? "anomaly ID (ID, anomaly id, feature id)"
                                                           : !position ? "axial position (position, axial position, distance)"
                                                                       : "depth (depth)");
        return std::nullopt;
    }
    layout.id = *id;
    layout.position = *position;
    layout.depth = *depth;
    layout.names = {header[*id], header[*position], header[*depth]};
    // One loop checks both columns and stores each unit through its pointer. Percent fits only the
    // depth; a position in percent is an error.
    for (const auto& [column, unit, percentFits] :
         {std::tuple{*position, &layout.positionUnit, false}, std::tuple{*depth, &layout.depthUnit, true}}) {
        const std::string unitText = splitUnit(header[column]).second;
        if (unitText.empty()) continue;
        const auto named = unitNamed(unitText);
        if (!named || !(*named == Unit::in || *named == Unit::mm || (percentFits && *named == Unit::percent))) {
            error = fileName + ": column " + quoted(header[column]) + ": " + quoted(unitText) +
                    " is not a unit of a " + (percentFits ? "depth" : "position");
            return std::nullopt;
        }
        *unit = *named;
    }
    return layout;
}

// Tests the second and third fields, where a file without a header has its position and depth. A
// row such as A1, 12.5, 0.2 passes; column titles do not read as numbers and fail.
bool looksLikeData(const InputRecord& row, const BatchOptions& options) {
    return row.fields.size() >= 3 && valueIn(trimmed(row.fields[1]), Unit::none, options).ok &&
           valueIn(trimmed(row.fields[2]), Unit::none, options).ok;
}

}  // namespace

// The ID is trimmed as readProfiles trims its keys, and must otherwise match exactly. The pointer
// leads into byId, so it is good only as long as this Profiles object.
const Profiles::Profile* Profiles::find(std::string_view id) const {
    const auto it = byId.find(std::string(trimmed(id)));
    return it == byId.end() ? nullptr : &it->second;
}

std::optional<Profiles> readProfiles(std::string_view text, const std::string& fileName, const BatchOptions& options,
                                     std::string& error) {
    std::vector<InputRecord> rows;
    CsvReader reader(options.delimiter, [&](InputRecord&& r) { rows.push_back(std::move(r)); });
    if (!reader.feed(text) || !reader.finish()) {
        error = fileName + ": " + reader.error();
        return std::nullopt;
    }
    if (rows.empty()) {
        error = fileName + ": no stations";
        return std::nullopt;
    }
    std::optional<Layout> layout = looksLikeData(rows.front(), options) ? Layout{} : layoutOf(rows.front().fields, fileName, error);
    if (!layout) return std::nullopt;

    Profiles profiles;
    profiles.fileName = fileName;
    const Unit positionUnit = layout->positionUnit != Unit::none ? layout->positionUnit : unitOf(options.lengthUnit);
    // A depth in inches or millimetres converts now; percent and the list's unit keep the number.
    const bool depthConverts = layout->depthUnit == Unit::in || layout->depthUnit == Unit::mm;
    // Records the unit the stored depths are in, not the header's: a depth of 5.08 under a mm
    // header is stored as 0.2 with the unit in.
    profiles.depthUnit = depthConverts ? Unit::in : layout->depthUnit;
    // The fewest fields with which a row reaches all three columns: the indexes 0, 4 and 2 need 5.
    const std::size_t width = std::max({layout->id, layout->position, layout->depth}) + 1;
    for (std::size_t k = layout->header ? 1 : 0; k < rows.size(); ++k) {
        const InputRecord& row = rows[k];
        const std::string where = fileName + ":" + std::to_string(row.line);
        if (row.fields.size() < width) {
            error = where + ": " + std::to_string(row.fields.size()) + " fields, a station has " + std::to_string(width);
            return std::nullopt;
        }
        const std::string id(trimmed(row.fields[layout->id]));
        if (id.empty()) {
            error = where + ": column " + quoted(layout->names[0]) + " is empty";
            return std::nullopt;
        }
        // Creates the profile at the ID's first row, so an anomaly whose values cannot be read is
        // still found, with its fault, and differs from one the file does not have.
        Profiles::Profile& profile = profiles.byId[id];
        // The first fault stays, and the anomaly's later rows are passed over; their values are
        // not even read.
        if (!profile.fault.empty()) continue;
        const Reading x = valueIn(trimmed(row.fields[layout->position]), positionUnit, options);
        std::string_view depthText = trimmed(row.fields[layout->depth]);
        // A cell may repeat the sign of its column, so "35%" reads as 35, but only where the
        // header says percent.
        if (layout->depthUnit == Unit::percent && depthText.ends_with('%')) depthText = trimmed(depthText.substr(0, depthText.size() - 1));
        const Reading depth = valueIn(depthText, depthConverts ? layout->depthUnit : Unit::none, options);
        for (const auto& [reading, name] : {std::pair{&x, &layout->names[1]}, std::pair{&depth, &layout->names[2]}})
            if (!reading->ok && profile.fault.empty())
                profile.fault = where + ": column " + quoted(*name) + ": " + reading->message;
        if (!profile.fault.empty()) {
            // Drops the stations read before the fault, so that a faulted anomaly does not leave
            // part of a profile behind.
            profile.stations.clear();
            continue;
        }
        profile.stations.push_back({x.value, depth.value});
    }
    // Rows may come in any order. The sort is stable, so stations at the same position keep the
    // order of the file, and a step in depth stays the way it was written.
    for (auto& [id, profile] : profiles.byId)
        std::stable_sort(profile.stations.begin(), profile.stations.end(),
                         [](const methods::Station& a, const methods::Station& b) { return a.x < b.x; });
    return profiles;
}

std::optional<std::vector<methods::Station>> stationsInInches(const Profiles::Profile& profile, Unit depthUnit,
                                                              double t) {
    // Works on a copy, so the profile keeps its depths and can be converted again with another t.
    // The positions are in inches already and stay as they are.
    std::vector<methods::Station> stations = profile.stations;
    for (methods::Station& s : stations) {
        // depthUnit must be the unit the stored depths are in now; giving the header's mm for
        // depths already converted would convert them twice. One depth that does not convert gives
        // nullopt for the whole profile, not a shorter list.
        if (depthUnit == Unit::percent) {
            const auto d = depthOfPercent(s.depth, t);
            if (!d) return std::nullopt;
            s.depth = *d;
        } else {
            s.depth = toMethodUnit(s.depth, depthUnit);
            if (!std::isfinite(s.depth)) return std::nullopt;
        }
    }
    return stations;
}

}  // namespace pipeval::batch
