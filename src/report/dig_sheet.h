#pragma once
// The dig sheets: one printed page per anomaly of the dig list, for the crew
// that excavates it, and the dig locations as GeoJSON.
#include <optional>
#include <string>
#include <string_view>

#include "batch/options.h"
#include "report/dig_list.h"
#include "report/html_report.h"

namespace pipeval::report {

// How far the tool's log distance may be off: a distance (with its unit, m
// by default) or a percentage of the distance from the nearest fitting
// (valve, tee, flange or marker; from the start of the list without one).
struct LocationAccuracy {
    double value = 1;
    bool percent = false;
    batch::DistanceUnit unit = batch::DistanceUnit::m;
    bool given = false;  // false: the default, 1 m
    std::string text() const;  // "1 m", "0.1 % of the distance from the nearest fitting"
};
// "1", "1m", "0.5 m", "3ft", "250mm", "0.1%": nullopt with a message for anything else.
std::optional<LocationAccuracy> parseLocationAccuracy(std::string_view text, std::string& error);

// The excavation window about an anomaly, in the list's distance unit: its
// extent widened by the accuracy at each end.
struct ExcavationWindow {
    double halfWidth = 0;  // the accuracy, in the list's distance unit
    double from = 0, to = 0;  // log distances
};
ExcavationWindow excavationWindow(const LocationAccuracy& accuracy, const DigCollector& dig, const DigEntry& entry,
                                  const Location& where);

// Sheets are written for the first this many of the ranked list.
constexpr std::size_t kDigSheets = 1000;

// One self-contained page: an index of the sheets, then one sheet per
// ranked anomaly, each on a printed page of its own (A4 or Letter).
std::string digSheetsHtml(const ReportSource& source, const DigCollector& dig, const LocationAccuracy& accuracy);

// The ranked anomalies as a GeoJSON FeatureCollection: one Feature per
// anomaly, a Point at its latitude and longitude (no geometry where they
// are missing), with rank, ID, action, ERF, P_safe, log distance and line.
std::string digGeoJson(const DigCollector& dig);

}  // namespace pipeval::report
