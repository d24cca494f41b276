/*
 * Finds the columns that place an anomaly along and around its pipe, and reads one record's place
 * from them. PlaceMatcher resolves each column from a --column option or the header's names and
 * takes its unit from the header or the options; PlaceReader then turns a record's fields into a
 * start and width in inches, a clock position and a surface. matchPlaceColumns and
 * findPlaceColumns share the matcher, but only the first fails on its messages. readPlace must get
 * the columns matched for the same map and needs, because it reads a needed column without
 * checking that it was found.
 */
#include "batch/place_columns.h"

#include <cmath>
#include <limits>
#include <set>

#include "batch/text.h"
#include "batch/shortest_text.h"
#include "batch/units.h"
#include "numeric/number_reader.h"

namespace pipeval::batch {

namespace {

// Keeps ASCII letters, in lower case, and digits, and drops the rest: "hh:mm" becomes "hhmm" and
// "O'Clock" becomes "oclock". Text without either gives an empty string.
std::string lowerAlnum(std::string_view s) {
    std::string n;
    for (char c : s) {
        if (c >= 'A' && c <= 'Z') n.push_back(static_cast<char>(c - 'A' + 'a'));
        else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) n.push_back(c);
    }
    return n;
}

const std::set<std::string> kDistanceNames = {"logdistance", "odometer", "distance", "absdistance",
                                              "absolutedistance", "logdist", "chainage", "station"};
const std::set<std::string> kClockNames = {"clockposition", "clock", "orientation", "oclock", "clockpos"};
const std::set<std::string> kWidthNames = {"width", "circwidth", "circumferentialwidth", "featurewidth",
                                           "defectwidth", "maxwidth"};
const std::set<std::string> kSurfaceNames = {"surfacelocation", "surface", "intext", "idod", "internalexternal"};

std::optional<DistanceUnit> distanceUnitNamed(std::string_view text) {
    const std::string n = lowerAlnum(text);
    if (n == "m") return DistanceUnit::m;
    if (n == "ft" || n == "feet") return DistanceUnit::ft;
    if (n == "mm") return DistanceUnit::mm;
    if (n == "in") return DistanceUnit::in;
    return std::nullopt;
}

std::optional<ClockUnit> clockUnitNamed(std::string_view text) {
    const std::string n = lowerAlnum(text);
    // The degree sign is compared in the raw text, because lowerAlnum drops both of its UTF-8
    // bytes and leaves nothing to compare.
    if (text == "\xC2\xB0" || n == "deg" || n == "degree" || n == "degrees") return ClockUnit::degrees;
    if (n == "hhmm" || n == "h" || n == "hours" || n == "hour" || n == "oclock") return ClockUnit::hours;
    return std::nullopt;
}

// With them the columns the methods read besides the values (SMTS, grade).
const std::set<std::string> kPlaceNames = {"distance", "clock", "width", "surface", "id", "SMTS", "grade"};

// The header as --column names it: as written, else by its normalized name.
std::optional<std::size_t> columnOfHeader(const ColumnMap& map, std::string_view wanted) {
    // The exact spelling is tried over the whole header first, so a wanted "clock" takes the
    // column "clock" even when "Clock" stands before it.
    for (std::size_t i = 0; i < map.header.size(); ++i)
        if (trimmed(map.header[i]) == trimmed(wanted)) return i;
    const std::string n = normalizedName(wanted);
    // Without the test for empty, a wanted name that normalizes to nothing would match any header
    // that does so too.
    for (std::size_t i = 0; i < map.header.size(); ++i)
        if (!n.empty() && normalizedName(map.header[i]) == n) return i;
    return std::nullopt;
}

// Lives for one call: it holds references to the map, the options, the errors and the needs. run
// is the strict way through it and found the lenient one.
class PlaceMatcher {
public:
    PlaceMatcher(const ColumnMap& map, const BatchOptions& options, std::vector<std::string>& errors,
                 const PlaceNeeds& needs)
        : map_(map), options_(options), errors_(errors), needs_(needs) {}

    // A column that is not there stays unset and its unit keeps the default. The helpers still
    // append their messages to errors_, but nothing here looks at them, so a bad unit does not
    // stop the search.
    FoundPlaceColumns found() {
        FoundPlaceColumns c;
        c.distance = named("distance", kDistanceNames);
        c.clock = named("clock", kClockNames);
        c.width = named("width", kWidthNames);
        c.surface = named("surface", kSurfaceNames);
        c.id = named("id", featureIdNames());
        if (c.distance) {
            c.distanceUnit = distanceUnit(*c.distance);
            c.inchesPerDistanceUnit = inchesPer(c.distanceUnit);
        }
        if (c.clock) c.clockUnit = clockUnit(*c.clock);
        if (c.width) c.widthUnit = widthUnit(*c.width);
        return c;
    }

    std::optional<PlaceColumns> run() {
        PlaceColumns c;
        // The caller's list may already hold messages, so failure is judged by its growth, not by
        // its being non-empty. The columns are all tried before the check at the end, so one call
        // can report trouble with several of them.
        const std::size_t before = errors_.size();
        // The distance is needed whatever PlaceNeeds says; it has no flag of its own.
        if (const auto i = find("distance", kDistanceNames, "log distance [m], odometer (ft), distance", true)) {
            c.distance = *i;
            c.inchesPerDistanceUnit = distanceFactor(*i);
        }
        // The struct's default of 0 would point at the first column, so both are marked as not
        // found before the search.
        c.clock = c.width = kNoColumn;
        if (const auto i = find("clock", kClockNames, "clock position, orientation", needs_.clock)) {
            c.clock = *i;
            c.clockUnit = clockUnit(*i);
        }
        if (const auto i = find("width", kWidthNames, "width, circ width", needs_.width)) {
            c.width = *i;
            c.widthUnit = widthUnit(*i);
        }
        // These two may be missing without a message, but a --column option that gives them a
        // header the list lacks still adds an error and makes the match fail.
        c.surface = named("surface", kSurfaceNames);
        c.id = named("id", featureIdNames());
        if (errors_.size() != before) return std::nullopt;
        return c;
    }

private:
    // The column --column NAME=HEADER gives, else the first with one of the names.
    std::optional<std::size_t> named(const char* name, const std::set<std::string>& names) {
        // The first option for this name decides. When its header is not in the list, that is an
        // error and the usual names are not tried, so a mistyped header cannot quietly pick
        // another column.
        for (const auto& [n, header] : options_.placeColumns) {
            if (n != name) continue;
            const auto i = columnOfHeader(map_, header);
            if (!i) errors_.push_back(columnOption(name, quoted(header), options_.spelling) + ": no such column");
            return i;
        }
        return columnNamed(map_.header, names);
    }
    std::optional<std::size_t> find(const char* name, const std::set<std::string>& names, const char* examples,
                                    bool needed) {
        // named may already have reported a --column header that does not exist; the count keeps a
        // second message about the same column from following it.
        const std::size_t before = errors_.size();
        const auto i = named(name, names);
        if (!i && needed && errors_.size() == before)
            errors_.push_back(std::string(needs_.user != nullptr ? needs_.user : interactionOption(options_.spelling)) +
                              " needs the " + name + " of each anomaly: no column named like " + examples + "; use " +
                              columnOption(name, "HEADER", options_.spelling));
        return i;
    }
    std::string unitText(std::size_t i) const { return splitUnit(map_.header[i]).second; }
    void unknownUnit(std::size_t i, const char* expected) {
        errors_.push_back("column " + quoted(map_.header[i]) + ": unknown unit " + quoted(unitText(i)) + " (" +
                          expected + ")");
    }

    double distanceFactor(std::size_t i) { return inchesPer(distanceUnit(i)); }
    // The header's own unit comes first, then the distance unit option, then mm or in to go with
    // the length unit. An unknown unit is reported and counted as inches, so that the matching can
    // go on to the other columns.
    DistanceUnit distanceUnit(std::size_t i) {
        const std::string text = unitText(i);
        if (text.empty()) {
            if (options_.distanceUnit) return *options_.distanceUnit;
            return options_.lengthUnit == LengthUnit::mm ? DistanceUnit::mm : DistanceUnit::in;
        }
        const auto u = distanceUnitNamed(text);
        if (!u) unknownUnit(i, "m, ft, mm or in");
        return u.value_or(DistanceUnit::in);
    }
    // A clock column without a unit is read as hours.
    ClockUnit clockUnit(std::size_t i) {
        const std::string text = unitText(i);
        if (text.empty()) return ClockUnit::hours;
        const auto u = clockUnitNamed(text);
        if (!u) unknownUnit(i, "hh:mm, h or deg");
        return u.value_or(ClockUnit::hours);
    }
    Unit widthUnit(std::size_t i) {
        const std::string text = unitText(i);
        if (text.empty()) return unitOf(options_.lengthUnit);
        const auto u = unitNamed(text);
        // A unit that unitNamed knows but that is no width, such as percent, is reported just like
        // an unknown one.
        if (!u || (*u != Unit::in && *u != Unit::mm)) unknownUnit(i, "mm or in");
        return u.value_or(Unit::in);
    }

    const ColumnMap& map_;
    const BatchOptions& options_;
    std::vector<std::string>& errors_;
    const PlaceNeeds& needs_;
};

// Infinity and NaN are refused like text that is no number, so they cannot get into the distances
// and widths.
std::optional<double> numberIn(std::string_view text, const BatchOptions& options) {
    const NumberReading r = readNumber(numberLine(text, options.decimalComma));
    if (r.outcome != NumberReading::Outcome::accepted || !std::isfinite(r.value)) return std::nullopt;
    return r.value;
}

// A word outside both lists comes back as lowerAlnum leaves it: "Mid-wall" gives "midwall". An
// empty field gives an empty string.
std::string surfaceOf(std::string_view text) {
    const std::string n = lowerAlnum(text);
    if (n == "int" || n == "internal" || n == "i" || n == "id" || n == "inside" || n == "inner") return "internal";
    if (n == "ext" || n == "external" || n == "e" || n == "od" || n == "outside" || n == "outer") return "external";
    return n;
}

// Reads the place of one record. The first value that fails sets problem_ and ends the run, so a
// record reports one problem even when several fields are bad.
class PlaceReader {
public:
    PlaceReader(const InputRecord& r, const PlaceColumns& c, const ColumnMap& map, const BatchOptions& o,
                const PlaceNeeds& needs)
        : record_(r), columns_(c), map_(map), options_(o), needs_(needs) {}

    PlaceReading run() {
        PlaceReading p;
        const auto start = number(columns_.distance, "distance");
        if (!start) return failed(p);
        // Here nullopt means a failed reading. A clock that is neither needed nor given is a set
        // optional that holds NaN, so it passes the next test; a missing width passes in the same
        // way as 0.
        const auto clock = given(columns_.clock, needs_.clock) ? clockPosition() : std::optional<double>(kNoClock);
        if (!clock) return failed(p);
        const auto width = given(columns_.width, needs_.width) ? number(columns_.width, "width") : std::optional<double>(0);
        if (!width) return failed(p);
        // Zero is allowed, and it is also what a width that was not given counts as.
        if (*width < 0) {
            problem_ = "width " + quoted(field(columns_.width)) + " is negative";
            return failed(p);
        }
        p.ok = true;
        // The start is in inches whatever the column's unit: 10 in a metre column gives 10 * 1000
        // / 25.4, about 393.7.
        p.start = *start * columns_.inchesPerDistanceUnit;
        p.clock = *clock;
        p.width = toMethodUnit(*width, columns_.widthUnit);
        // With interactionAnySurface the surface is not filled in, even when the list has the
        // column.
        if (columns_.surface && !options_.interactionAnySurface) p.surface = surfaceOf(field(*columns_.surface));
        return p;
    }

private:
    static constexpr double kNoClock = std::numeric_limits<double>::quiet_NaN();

    // A field given as a number is read as its shortest text.
    std::string field(std::size_t i) const { return std::string(trimmed(fieldText(record_, i))); }
    // A value to read: needed, or in a column the list has and not empty.
    bool given(std::size_t column, bool needed) const {
        return needed || (column != kNoColumn && !field(column).empty());
    }
    // Puts the command's own word before the reason. With the default needs, an empty distance
    // reads: not grouped: no distance (column "..." is empty).
    PlaceReading& failed(PlaceReading& p) {
        p.problem = std::string(needs_.unplaced) + ": " + problem_;
        return p;
    }

    std::optional<double> number(std::size_t column, const char* what) {
        const std::string text = field(column);
        // An empty field gets here only for the distance or a needed width, because given() holds
        // back an optional one. It has its own message, which names the column, as there is no
        // text to quote.
        if (text.empty()) {
            problem_ = std::string("no ") + what + " (column " + quoted(map_.header[column]) + " is empty)";
            return std::nullopt;
        }
        const auto v = numberIn(text, options_);
        if (!v) problem_ = std::string(what) + " " + quoted(text) + " is not a number";
        return v;
    }

    std::optional<double> clockPosition() {
        const std::string text = field(columns_.clock);
        if (text.empty()) {
            problem_ = "no clock position (column " + quoted(map_.header[columns_.clock]) + " is empty)";
            return std::nullopt;
        }
        // The text goes through numberLine as the plain numbers do, so the decimal comma option
        // holds for the clock too.
        const auto hours = parseClock(numberLine(text, options_.decimalComma), columns_.clockUnit);
        if (!hours) problem_ = "clock " + quoted(text) + " is not a clock position";
        return hours;
    }

    const InputRecord& record_;
    const PlaceColumns& columns_;
    const ColumnMap& map_;
    const BatchOptions& options_;
    const PlaceNeeds& needs_;
    std::string problem_;
};

}  // namespace

std::optional<PlaceColumns> matchPlaceColumns(const ColumnMap& map, const BatchOptions& options,
                                              std::vector<std::string>& errors, const PlaceNeeds& needs) {
    return PlaceMatcher(map, options, errors, needs).run();
}

PlaceReading readPlace(const InputRecord& record, const PlaceColumns& columns, const ColumnMap& map,
                       const BatchOptions& options, const PlaceNeeds& needs) {
    return PlaceReader(record, columns, map, options, needs).run();
}

FoundPlaceColumns findPlaceColumns(const ColumnMap& map, const BatchOptions& options) {
    std::vector<std::string> ignored;
    // found does not look at the needs, so the default ones will do. The temporary PlaceNeeds ends
    // with this statement and the matcher only refers to it, so the matcher must not be kept.
    return PlaceMatcher(map, options, ignored, PlaceNeeds{}).found();
}

double inchesPer(DistanceUnit u) {
    switch (u) {
        // An inch is exactly 25.4 mm, so a metre is about 39.37 inches.
        case DistanceUnit::m: return 1000 / 25.4;
        case DistanceUnit::ft: return 12;
        case DistanceUnit::mm: return 1 / 25.4;
        case DistanceUnit::in: return 1;
    }
    // Reached only by a value that is none of the enumerators.
    return 1;
}

const char* distanceUnitName(DistanceUnit u) {
    switch (u) {
        case DistanceUnit::m: return "m";
        case DistanceUnit::ft: return "ft";
        case DistanceUnit::mm: return "mm";
        case DistanceUnit::in: return "in";
    }
    return "in";
}

// The names are compared as written, so "Distance" is not one of them. SMTS and grade count too,
// because kPlaceNames holds them.
bool isPlaceColumnName(std::string_view name) { return kPlaceNames.count(std::string(name)) > 0; }

// Goes through the text line by line. For example, "distance=Odo\nx=1\n" puts the pair distance,
// Odo into the overrides and returns "\nx=1\n".
std::string takePlaceColumnOverrides(std::string_view text, std::vector<std::pair<std::string, std::string>>& overrides) {
    std::string rest;
    while (!text.empty()) {
        const auto end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // Without a line end the rest of the text was the last line, and end + 1 would wrap round
        // to 0 and never finish the loop.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        std::string_view body = line;
        if (!body.empty() && body.back() == '\r') body.remove_suffix(1);
        body = trimmed(body);
        const auto eq = body.find('=');
        // A line without '=' gets the empty name, which is not in kPlaceNames, so eq + 1 below is
        // used only with a real position. The first '=' splits the line, and the header may hold
        // more of them.
        const std::string name = eq == std::string_view::npos ? "" : std::string(trimmed(body.substr(0, eq)));
        if (kPlaceNames.count(name)) {
            std::string_view header = trimmed(body.substr(eq + 1));
            if (header.size() >= 2 && header.front() == '"' && header.back() == '"')
                header = header.substr(1, header.size() - 2);
            overrides.emplace_back(name, std::string(header));
        } else {
            // The line goes back untouched, with its spaces and its CR; only the copy in body was
            // trimmed.
            rest += line;
        }
        if (end != std::string_view::npos) rest += '\n';
    }
    return rest;
}

// Turns inches back into the column's unit: 2 inches are written as 50.8 for a column in mm. Any
// other unit writes the inches as they are.
std::string widthText(double inches, const PlaceColumns& columns) {
    return shortestText(columns.widthUnit == Unit::mm ? inches * 25.4 : inches);
}

}  // namespace pipeval::batch
