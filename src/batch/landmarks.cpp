/*
 * Turns rows of an inspection list into landmarks that can be looked up by distance along the
 * pipe. A row is classed by its text fields, its distance is parsed, and the result is copied into
 * an index that sorts welds and fittings separately. The calls have an order: add() for the rows,
 * then finish(), then welds() or fittings(), because lookups read only the sorted pointer lists
 * that finish() builds. Apart from this, distances can be subtracted as decimal text, in integers,
 * so that no binary rounding shows in the result.
 */
#include "batch/landmarks.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "batch/text.h"
#include "numeric/number_reader.h"

namespace pipeval::batch {

namespace {

// A plain decimal as digits and a scale: value = digits / 10^scale.
struct ScaledDecimal {
    // Holds up to 36 digits with room to spare, as the type reaches about 1.7e38.
    __int128 digits = 0;
    // Counts the digits after the point, trailing zeros included, so "13.020" is 13020 with scale
    // 3.
    int scale = 0;
};

// Accepts one optional sign, digits and at most one point; an exponent, a thousands separator or
// an inner space gives nullopt.
std::optional<ScaledDecimal> scaledDecimal(std::string_view text, bool decimalComma) {
    text = trimmed(text);
    const char point = decimalComma ? ',' : '.';
    bool negative = false;
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    ScaledDecimal d;
    int count = 0;
    bool seenPoint = false;
    for (char c : text) {
        if (c == point && !seenPoint) {
            seenPoint = true;
            continue;
        }
        // A second point also ends up here and is refused as a non-digit. Leading zeros count
        // towards the 36.
        if (c < '0' || c > '9' || ++count > 36) return std::nullopt;
        d.digits = d.digits * 10 + (c - '0');
        if (seenPoint) ++d.scale;
    }
    // Refuses text without a digit, such as "", "-" or ".".
    if (count == 0) return std::nullopt;
    if (negative) d.digits = -d.digits;
    return d;
}

// Writes the digits last first, pads with zeros until one stands before the point, then reverses.
// With scale 3, the value 5 becomes "5", "5000", "0005" and finally "0.005".
std::string decimalText(__int128 value, int scale, char point) {
    const bool negative = value < 0;
    auto rest = static_cast<unsigned __int128>(negative ? -value : value);
    std::string text;
    // A do loop, so that zero still yields one digit.
    do {
        text.push_back(static_cast<char>('0' + static_cast<int>(rest % 10)));
        rest /= 10;
    } while (rest != 0);
    while (static_cast<int>(text.size()) <= scale) text.push_back('0');  // a digit before the point
    std::reverse(text.begin(), text.end());
    if (scale > 0) text.insert(text.size() - static_cast<std::size_t>(scale), 1, point);
    return negative ? "-" + text : text;
}

// Each byte that is not an ASCII letter or digit becomes one space, so "Off-take" turns into "off
// take" and can be searched by word.
std::string lowerWords(std::string_view s) {
    std::string n;
    for (char c : s) {
        if (c >= 'A' && c <= 'Z') n.push_back(static_cast<char>(c - 'A' + 'a'));
        else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) n.push_back(c);
        else n.push_back(' ');
    }
    return n;
}

// Compares whole words, so "tee" is not found in "steel". Runs of spaces yield empty words, which
// match none of the names passed here.
bool hasWord(const std::string& words, std::initializer_list<std::string_view> wanted) {
    std::size_t i = 0;
    while (i < words.size()) {
        std::size_t end = words.find(' ', i);
        if (end == std::string::npos) end = words.size();
        const std::string_view word(words.data() + i, end - i);
        for (std::string_view w : wanted)
            if (word == w) return true;
        i = end + 1;
    }
    return false;
}

// A weld must match a whole normalized name, while a fitting needs just one telling word somewhere
// in the text. The tests run in order and the first match wins: "valve flange" is a valve.
std::optional<LandmarkKind> kindOfText(std::string_view text) {
    if (trimmed(text).empty()) return std::nullopt;
    // Built on the first call and reused, since this runs for row after row of the list.
    static const std::vector<std::string> welds = [] {
        std::vector<std::string> names;
        for (const std::string& name : girthWeldTypes()) names.push_back(normalizedName(name));
        return names;
    }();
    const std::string name = normalizedName(text);
    if (std::find(welds.begin(), welds.end(), name) != welds.end()) return LandmarkKind::girthWeld;
    const std::string words = lowerWords(text);
    if (hasWord(words, {"valve", "valves"})) return LandmarkKind::valve;
    if (hasWord(words, {"tee", "offtake", "tpiece"}) || words.find("off take") != std::string::npos)
        return LandmarkKind::tee;
    if (hasWord(words, {"flange", "flanges"})) return LandmarkKind::flange;
    if (hasWord(words, {"marker", "agm", "agms"})) return LandmarkKind::marker;
    return std::nullopt;
}

}  // namespace

// Brings both values to the larger scale before subtracting. For "13.020" and "11.95" that is
// 13020 - 11950 = 1070 at scale 3, written "1.070"; the trailing zero stays.
std::optional<std::string> decimalDifference(std::string_view later, std::string_view earlier, bool decimalComma) {
    auto a = scaledDecimal(later, decimalComma), b = scaledDecimal(earlier, decimalComma);
    if (!a || !b) return std::nullopt;
    const int scale = std::max(a->scale, b->scale);
    for (; a->scale < scale; ++a->scale) a->digits *= 10;
    for (; b->scale < scale; ++b->scale) b->digits *= 10;
    return decimalText(a->digits - b->digits, scale, decimalComma ? ',' : '.');
}

const char* landmarkKindName(LandmarkKind kind) {
    switch (kind) {
        case LandmarkKind::girthWeld: return "girth weld";
        case LandmarkKind::valve: return "valve";
        case LandmarkKind::tee: return "tee";
        case LandmarkKind::flange: return "flange";
        case LandmarkKind::marker: return "marker";
    }
    return "";
}

std::optional<LandmarkKind> landmarkKindOf(const InputRecord& record, const ColumnMap& map) {
    // The identification is consulted whenever the feature type names no landmark, not just when
    // it is empty.
    if (auto k = kindOfText(fieldOf(record, map.featureType))) return k;
    return kindOfText(fieldOf(record, map.identification));
}

// Gives "" for a column that was not found or lies beyond the header.
std::string LocationColumns::header(std::optional<std::size_t> column, const ColumnMap& map) const {
    return column && *column < map.header.size() ? map.header[*column] : std::string();
}

LocationColumns findLocationColumns(const ColumnMap& map, const BatchOptions& options) {
    LocationColumns c;
    c.place = findPlaceColumns(map, options);
    c.weldNumber = columnNamed(map.header, {"girthweldnr", "girthweldno", "girthweldnumber", "gwno", "gwnr", "gwnumber",
                                            "weldno", "weldnr", "weldnumber", "jointno", "jointnr", "jointnumber"});
    c.weldDistance = columnNamed(map.header, {"absdisttoupstreamweld", "disttoupstreamweld", "distancetoupstreamweld",
                                              "disttousgw", "distancetousgw", "distusgw", "upstreamwelddistance",
                                              "distancefromupstreamweld", "relativedistance"});
    c.jointLength = columnNamed(map.header, {"jointlength", "jointlen", "pipelength", "lengthofjoint"});
    c.seam = columnNamed(map.header, {"seamposition", "seamorientation", "seamclock", "seam", "longseam",
                                      "longseamposition", "longseamorientation", "longitudinalseam", "lsposition",
                                      "lsorientation", "seamclockposition"});
    c.latitude = columnNamed(map.header, {"latitude", "lat", "gpslatitude", "gpslat"});
    c.longitude = columnNamed(map.header, {"longitude", "lon", "long", "lng", "gpslongitude", "gpslon"});
    // Kept with the columns so that add() parses distances by the same convention as the options.
    c.decimalComma = options.decimalComma;
    return c;
}

// A row shorter than the header reads as having empty fields. The result is a view, so it must not
// outlive the record.
std::string_view fieldOf(const InputRecord& record, std::optional<std::size_t> column) {
    if (!column || *column >= record.fields.size()) return {};
    return trimmed(record.fields[*column]);
}

std::optional<double> numberOf(const InputRecord& record, std::optional<std::size_t> column, bool decimalComma) {
    std::string text(fieldOf(record, column));
    if (text.empty()) return std::nullopt;
    // Works on the copy made above; the record keeps its text as written.
    if (decimalComma) std::replace(text.begin(), text.end(), ',', '.');
    const NumberReading r = readNumber(text);
    // Infinities and NaN are refused, which also keeps the distance sort in finish() well defined,
    // as NaN has no order.
    if (r.outcome != NumberReading::Outcome::accepted || !std::isfinite(r.value)) return std::nullopt;
    return r.value;
}

bool LandmarkIndex::add(const InputRecord& record, const ColumnMap& map, const LocationColumns& columns) {
    const auto kind = landmarkKindOf(record, map);
    if (!kind) return false;
    const auto at = numberOf(record, columns.place.distance, columns.decimalComma);
    if (!at) return false;
    // Checked after the row has proved to be a landmark with a distance, so full() means that one
    // was really turned away, not merely that the limit was reached.
    if (all_.size() >= kCapacity) {
        full_ = true;
        return false;
    }
    Landmark l;
    l.at = *at;
    l.line = record.line;
    l.kind = *kind;
    // The text is copied beside the parsed number, so it keeps its written decimals and does not
    // depend on the record afterwards.
    l.distance = fieldOf(record, columns.place.distance);
    // A fitting skips the weld number, even if its row has one, and starts with the ID.
    l.label = fieldOf(record, *kind == LandmarkKind::girthWeld ? columns.weldNumber : std::nullopt);
    if (l.label.empty()) l.label = fieldOf(record, columns.place.id);
    if (l.label.empty()) l.label = "line " + std::to_string(record.line);
    if (*kind == LandmarkKind::girthWeld) {
        l.jointLength = fieldOf(record, columns.jointLength);
        l.seam = fieldOf(record, columns.seam);
    }
    all_.push_back(std::move(l));
    return true;
}

// The lists point into all_, whose elements may move when add() grows it, so finish() has to run
// again after any later add(). Clearing first makes such a repeat harmless.
void LandmarkIndex::finish() {
    welds_.clear();
    fittings_.clear();
    for (const Landmark& l : all_) (l.kind == LandmarkKind::girthWeld ? welds_ : fittings_).push_back(&l);
    auto byDistance = [](const Landmark* a, const Landmark* b) { return a->at < b->at; };
    std::stable_sort(welds_.begin(), welds_.end(), byDistance);
    std::stable_sort(fittings_.begin(), fittings_.end(), byDistance);
}

// Finds the first landmark strictly beyond the distance; the one before it is upstream. With
// landmarks at 10, 20, 20 and 30, a query at 20 gives the second 20 upstream and 30 downstream.
// Past either end of the list, that side stays null.
LandmarkIndex::Near LandmarkIndex::near(const std::vector<const Landmark*>& sorted, double at) {
    auto after = std::upper_bound(sorted.begin(), sorted.end(), at,
                                  [](double x, const Landmark* l) { return x < l->at; });
    Near n;
    if (after != sorted.begin()) n.upstream = *std::prev(after);
    if (after != sorted.end()) n.downstream = *after;
    return n;
}

LandmarkIndex::Near LandmarkIndex::welds(double at) const { return near(welds_, at); }
LandmarkIndex::Near LandmarkIndex::fittings(double at) const { return near(fittings_, at); }

}  // namespace pipeval::batch
