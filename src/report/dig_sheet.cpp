// The dig sheets and the GeoJSON of the dig locations.
#include "report/dig_sheet.h"

#include <algorithm>
#include <cmath>

#include <nlohmann/json.hpp>

#include "batch/interaction.h"
#include "batch/output.h"
#include "batch/shortest_text.h"
#include "numeric/number_reader.h"
#include "report/chart.h"
#include "report/screen_lines.h"

namespace pipeval::report {

using batch::Action;
using batch::Quantity;

namespace {

std::string distanceUnitText(batch::DistanceUnit u) { return batch::distanceUnitName(u); }

// v x 8 / 10 of the decimal v shows, exactly: 80 % of MAOP as typed.
std::string eightyPercentOf(double v) {
    // Works on the decimal digits, not on the double, so no binary rounding reaches the page: 1001
    // gives digits 8008 with exponent -1 and reads 800.8. The shortest decimal of a double has at
    // most 17 digits, so eight times it still fits in 64 bits.
    batch::Decimal d = batch::shortestDecimal(v);
    std::uint64_t digits = d.digits * 8;
    // Dividing by 10 is only a step of the exponent. The loop below then moves trailing zeros into
    // the exponent (1250 gives 10000 with -1, then 1 with 3, written 1000); its test for zero
    // keeps it from running forever on a value of 0.
    int exponent = d.exponent - 1;
    while (digits != 0 && digits % 10 == 0) digits /= 10, ++exponent;
    std::string text = std::to_string(digits);
    if (exponent >= 0) text.append(static_cast<std::size_t>(exponent), '0');
    else {
        const auto decimals = static_cast<std::size_t>(-exponent);
        // Pads with zeros so that at least one digit stays before the point: 0.1 gives digit 8
        // with two decimals, padded to 008 and written 0.08.
        if (text.size() <= decimals) text.insert(0, decimals - text.size() + 1, '0');
        text.insert(text.size() - decimals, 1, '.');
    }
    return (d.negative && digits != 0 ? "-" : "") + text;
}

// One table row. Both texts go through html() here, so callers pass plain text and no markup; an
// empty value shows as a dash, which lets callers hand over missing fields without testing them.
void kv(std::string& s, std::string_view label, std::string_view value) {
    s += "<tr><th>" + html(label) + "</th><td>" + (value.empty() ? "&#8212;" : html(value)) + "</td></tr>";
}

// An empty value stays empty instead of becoming a lone unit, so kv() can still show its dash.
std::string withUnit(const std::string& value, const std::string& unit) {
    return value.empty() ? "" : value + " " + unit;
}

// The side word serves both outcomes: "none upstream in the list" for a null landmark, or the
// distance followed by "upstream". The landmark's own log distance is printed as the list's text,
// not reformatted.
std::string landmarkText(const batch::Landmark* l, const std::string& distance, const std::string& unit,
                         const char* side) {
    if (!l) return std::string("none ") + side + " in the list";
    std::string kind = batch::landmarkKindName(l->kind);
    return kind + " " + l->label + " at " + l->distance + " " + unit + " (line " + std::to_string(l->line) + "), " +
           distance + " " + unit + " " + side;
}

// The style is embedded in the page, so the sheets print without any other file. The break rules
// on .sheet and .index put each sheet and the index on paper of their own; both spellings of the
// page break are given for the sake of older browsers.
const char* kSheetStyle = R"(<style>
body{font:10.5px/1.35 sans-serif;color:#111;margin:0 auto;max-width:760px;padding:8px}
h1{font-size:15px;margin:0 0 2px}h2{font-size:11.5px;margin:7px 0 2px;border-bottom:1px solid #999}
table{border-collapse:collapse}th,td{border:1px solid #bbb;padding:1px 4px;text-align:left;vertical-align:top}
th{background:#eee;font-weight:600;white-space:nowrap}
.src{color:#444;margin:0 0 4px}.cols{display:flex;gap:8px}.cols>div{flex:1 1 0;min-width:0}
table.kv{width:100%}table.kv th{width:34%}
pre.screen{background:#1b2a8a;color:#ffef5c;font:9.5px/1.25 monospace;padding:3px 6px;margin:4px 0;white-space:pre;overflow:hidden}
.options td{font-weight:600}.note{color:#444;font-style:italic;margin:2px 0}
table.field{width:100%;table-layout:fixed}table.field td{height:22px}table.field th{width:22%;white-space:normal}
svg.sketch{width:100%;height:auto;max-width:700px;display:block}
.sheet{break-after:page;page-break-after:always;break-inside:avoid}
.index{break-after:page;page-break-after:always}.index td.n{text-align:right}
@page{margin:10mm}
@media print{body{max-width:none;padding:0}}
</style>
)";

std::string screenBlock(const DigEntry& e) {
    // Without a kept outcome there are no screen lines to rebuild, and the block is left out
    // entirely.
    if (!e.outcome) return "";
    std::vector<std::string> lines = verdictLines(*e.outcome);
    for (std::string& l : allowableLines(*e.outcome)) lines.push_back(std::move(l));
    std::string s = "<pre class=\"screen\">";
    for (const std::string& l : lines) s += html(l) + "\n";
    // For a record that ended in a run-time error the lines reached so far are followed by a
    // remark with the message and the calculation, so that the shortened screen is not taken for a
    // full one.
    if (e.status == batch::RecordStatus::runtimeError)
        s += html("(the program then ends with the run-time error \"" + e.reason + "\" in the " + e.errorIn +
                  " calculation)") + "\n";
    return s + "</pre>";
}

void appendLocation(std::string& s, const DigCollector& dig, const DigEntry& e, const Location& where,
                    const LocationAccuracy& accuracy) {
    const std::string& unit = dig.context().units.distance;
    s += "<h2>Location</h2><table class=\"kv\">";
    kv(s, "log distance", withUnit(e.distance, unit));
    // Three cases, in order of preference: a weld from the landmarks, with its line and distance;
    // otherwise the weld label the location carries from the tally's own columns; otherwise a
    // statement that there is none.
    kv(s, "upstream girth weld", where.weldUp ? landmarkText(where.weldUp, where.fromWeldUp, unit, "upstream")
                                              : where.weldLabel.empty() ? "none upstream in the list"
                                                                        : "weld " + where.weldLabel + ", " +
                                                                              withUnit(where.fromWeld, unit) +
                                                                              " upstream (the tally's columns)");
    kv(s, "downstream girth weld", landmarkText(where.weldDown, where.toWeldDown, unit, "downstream"));
    kv(s, "nearest fitting upstream", landmarkText(where.fittingUp, where.fromFittingUp, unit, "upstream"));
    kv(s, "nearest fitting downstream", landmarkText(where.fittingDown, where.toFittingDown, unit, "downstream"));
    const ExcavationWindow w = excavationWindow(accuracy, dig, e, where);
    std::string window = readableNumber(w.from, 3) + " to " + readableNumber(w.to, 3) + " " + unit;
    // The same window measured from the upstream weld, which a crew can tape from. The first
    // figure is negative when the window starts before the weld: weld at 100, anomaly at 100.5 and
    // half-width 1 give -0.5.
    if (where.weldUp)
        window += " (" + readableNumber(w.from - where.weldUp->at, 3) + " to " + readableNumber(w.to - where.weldUp->at, 3) +
                  " " + unit + " from the upstream weld)";
    kv(s, "excavation window", window);
    // Names the option when the accuracy was not given, so a reader can tell an assumed tolerance
    // from a stated one.
    kv(s, "location accuracy", "\u00b1" + readableNumber(w.halfWidth, 3) + " " + unit + ": " + accuracy.text() +
                                   (accuracy.given ? "" : " (the default; --location-accuracy)"));
    // One coordinate is enough for the row to appear; the missing one then leaves its side of the
    // comma blank.
    if (!e.latitude.empty() || !e.longitude.empty()) kv(s, "GPS (latitude, longitude)", e.latitude + ", " + e.longitude);
    s += "</table>";
}

void appendJointAndAnomaly(std::string& s, const DigCollector& dig, const DigEntry& e, const Location& where) {
    const DigContext& c = dig.context();
    const Inputs& in = e.inputs;
    const std::string& unit = c.units.distance;
    s += "<h2>Joint</h2><table class=\"kv\">";
    std::string joint;
    // A length between welds needs both of them; with either missing, joint stays empty and the
    // row shows a dash unless the tally supplies a length below.
    if (where.weldUp && where.weldDown) {
        // Subtracts the two distances as the list writes them, so the result agrees with the
        // printed figures. Only when that yields nothing is the difference of the parsed numbers
        // used, rounded for reading.
        auto exact = batch::decimalDifference(where.weldDown->distance, where.weldUp->distance, c.decimalComma);
        joint = (exact ? *exact : readableNumber(where.weldDown->at - where.weldUp->at, 3)) + " " + unit +
                " between the welds";
    }
    // The tally's joint length comes first and the weld-to-weld distance follows after a
    // semicolon, so a disagreement between the two stays visible.
    if (where.weldUp && !where.weldUp->jointLength.empty())
        joint = where.weldUp->jointLength + " (the tally's joint length)" + (joint.empty() ? "" : "; " + joint);
    kv(s, "welds", (where.weldUp ? where.weldUp->label : "?") + " to " + (where.weldDown ? where.weldDown->label : "?"));
    kv(s, "joint length", joint);
    kv(s, "wall t", listValue(in.t, c.units[Quantity::t]));
    kv(s, "seam position", where.weldUp ? where.weldUp->seam : "");
    s += "</table><h2>Anomaly</h2><table class=\"kv\">";
    kv(s, "type", e.type);
    kv(s, "clock, surface", e.clock + (e.surface.empty() ? "" : ", " + e.surface));
    kv(s, "depth as reported", e.reportedDepth);
    kv(s, "length as reported", e.reportedLength);
    // A width that was read as a number is converted to the list's width unit; otherwise the text
    // of the entry is shown as it stands.
    kv(s, "width", e.widthInches ? listValue(*e.widthInches, c.units.width) : e.width);
    // Starts as "none" only when both tolerances are zero. Otherwise it starts empty, and the
    // length part adds a comma only if a depth part precedes it.
    std::string tolerance = c.depthTolerance == 0 && c.lengthTolerance == 0 ? "none" : "";
    if (c.depthTolerance != 0) tolerance += "depth + " + readableNumber(c.depthTolerance, 3) + " % t";
    if (c.lengthTolerance != 0)
        tolerance += std::string(tolerance.empty() ? "" : ", ") + "length + " +
                     listValue(c.lengthTolerance, c.units[Quantity::L]);
    kv(s, "sizing tolerance added", tolerance);
    // The depth is also given as a share of the wall, so the row is written only for a positive t;
    // d 0.1 in a wall of 0.25 reads 40 % t.
    if (in.t > 0)
        kv(s, "assessed d, L", listValue(in.d, c.units[Quantity::d]) + " (" + readableNumber(in.d / in.t * 100, 1, true) +
                                   " % t), " + listValue(in.L, c.units[Quantity::L]));
    // Group number 0 means that the anomaly belongs to no group. When the collector has no summary
    // for the number, the row still names the group but leaves out its box and figures.
    if (e.groupId) {
        const GroupSummary* g = dig.group(e.groupId);
        std::string text = "group " + std::to_string(e.groupId);
        if (g)
            text += ": box from " + withUnit(g->distance, unit) + ", L " + listValue(g->L, c.units[Quantity::L]) +
                    ", d " + listValue(g->d, c.units[Quantity::d]) + ", clock " + g->clock + ", P_safe " +
                    withUnit(g->safe, "psi") + ", ERF " + g->erf + "; members (line:ID) " + g->members;
        kv(s, "interaction", text);
    }
    s += "</table>";
}

void appendFigures(std::string& s, const DigEntry& e) {
    if (!e.outcome) return;  // kept whenever sheets are written
    const Outcome& o = *e.outcome;
    const Inputs& in = e.inputs;
    // Unlike the tables above, these values are not converted to the list's units: they are the
    // numbers to type at the screen to repeat the calculation, hence the shortest text of each.
    s += "<h2>Figures (inches and psi, as typed at the screen's prompts)</h2><table class=\"kv\">";
    kv(s, "MAOP, D, t, SMYS, F", batch::shortestText(in.MAOP) + " psi, " + batch::shortestText(in.D) + " in, " +
                                    batch::shortestText(in.t) + " in, " + batch::shortestText(in.SMYS) + " psi, " +
                                    batch::shortestText(in.F));
    kv(s, "d, L", batch::shortestText(in.d) + " in, " + batch::shortestText(in.L) + " in");
    // P, A, P_safe and ERF are written only if the calculation got as far as showing A. The
    // verdict row below uses the same test and says "none" otherwise, since the reduce flag would
    // mean nothing yet.
    if (o.reached(Stage::shownA))
        kv(s, "P, A, P_safe, ERF", o.P.text.str() + " psi, " + o.A.text.str() + ", " + o.Psafe.text.str() + " psi, " +
                                       batch::erfText(o));
    kv(s, "verdict, action", std::string(o.reached(Stage::shownA) ? (o.reduce ? "reduce" : "safe") : "none") + ", " +
                                 batch::actionName(e.action));
    s += "</table>";
}

// The record's probabilities of exceedance, with the model they rest on.
void appendProbabilities(std::string& s, const DigContext& c, const DigEntry& e) {
    if (c.probabilities == 0) return;
    // The names must stay in the order of the entry's poe array, because one index reads both.
    // With a count of 2 only the first two are used; 4 adds the pair at the horizon.
    static const char* const kNames[] = {"POE_80: true depth above 80 % t", "POE_MAOP: true P_safe below MAOP",
                                         "POE_80_T: at the horizon", "POE_MAOP_T: at the horizon"};
    s += "<h2>Probabilities of exceedance</h2><table class=\"kv\">";
    for (std::size_t k = 0; k < c.probabilities; ++k) kv(s, kNames[k], batch::probabilityText(e.poe[k]));
    for (const auto& [label, text] : c.probabilityModel) kv(s, label, text);
    s += "</table>";
}

void appendPressureOptions(std::string& s, const DigCollector& dig, const DigEntry& e) {
    // Pressure options are offered only where there is something to act on and a verdict to rest
    // on: a safe anomaly, one without an action and one that ended early get no section.
    if (e.action == Action::safe || e.action == Action::none || !e.verdict || !e.outcome) return;
    const Outcome& o = *e.outcome;
    const batch::Unit unit = dig.context().units[Quantity::MAOP];
    // Adds the value in the list's pressure unit in brackets, and nothing when the list is already
    // in psi, where it would repeat the figure.
    auto other = [&](double psi) { return unit == batch::Unit::psi ? std::string() : " (" + listValue(psi, unit) + ")"; };
    s += "<h2>Pressure options</h2><table class=\"kv options\">";
    // An action can be due although the screen did not reduce the pressure; the label then says
    // that P_safe is not below MAOP, so that it is not read as a reduction.
    kv(s, o.reduce ? "P_safe: the screen's reduced pressure" : "P_safe: the screen's safe pressure (not below MAOP)",
       o.Psafe.text.str() + " psi" + other(o.Psafe.value));
    // The psi figure is the exact decimal product; the bracketed one comes from ordinary floating
    // point and is formatted by listValue().
    kv(s, "80 % of MAOP", eightyPercentOf(o.inputs.MAOP) + " psi" + other(o.inputs.MAOP * 0.8));
    s += "</table><p class=\"note\">Both for the engineer to choose from; this sheet states no rule of its own.</p>";
}

void appendSketch(std::string& s, const DigCollector& dig, const DigEntry& e, const Location& where) {
    s += "<h2>The joint unrolled</h2>" + jointSketchSvg(dig.sketchOf(e, where));
    s += "<p class=\"note\">Seen from outside, flow from left to right; 12:00 is the top of the pipe (the top and "
         "bottom edges), clock positions as seen looking downstream (3:00 on the right-hand side); boxes are the "
         "reported length by width, the ringed box this anomaly, grey boxes the other anomalies of the joint";
    // The collector keeps a limited number of boxes. Once it has dropped one the note says so,
    // since an empty patch in the sketch no longer proves that the joint is clear there.
    if (!dig.boxesComplete()) s += " (not all: the list was too long to keep every one)";
    s += ".</p>";
}

void appendFieldBlanks(std::string& s, const DigContext& c) {
    const std::string unit = batch::unitName(c.units[Quantity::d]);
    const std::string labels[] = {"measured max. depth [" + unit + " / % t]",
                                  "measured length [" + std::string(batch::unitName(c.units[Quantity::L])) + "]",
                                  "measured width [" + std::string(batch::unitName(c.units.width)) + "]",
                                  "clock position, remaining wall",
                                  "method (UT, pit gauge, laser)",
                                  "coating, photos",
                                  "date",
                                  "name, signature"};
    s += "<h2>Field measurement</h2><table class=\"field\">";
    // Two labels with their blanks fill each row and i + 1 is read without a test, so the number
    // of labels must stay even; the eight here make four rows.
    for (std::size_t i = 0; i < std::size(labels); i += 2)
        s += "<tr><th>" + html(labels[i]) + "</th><td></td><th>" + html(labels[i + 1]) + "</th><td></td></tr>";
    s += "</table>";
}

std::string sheetOf(const ReportSource& src, const DigCollector& dig, const DigEntry& e, std::size_t rank,
                    std::size_t of, const LocationAccuracy& accuracy) {
    // Located once and handed to the sections, so the location table, the joint and the sketch
    // refer to the same welds.
    const Location where = dig.locate(e);
    // This id is the target of the link that appendIndex() writes for the same rank; the two must
    // be changed together.
    std::string s = "<section class=\"sheet\" id=\"dig-" + std::to_string(rank) + "\">";
    s += "<h1>Dig sheet " + std::to_string(rank) + " of " + std::to_string(of) + ": " + html(idOf(e)) + " (action " +
         html(batch::actionName(e.action)) + ", " + html(dig.ranking().name) + " " + html(e.erf) + ")</h1>";
    s += "<p class=\"src\">" + html(src.inputFile == "-" ? "standard input" : src.inputFile) +
         (e.kind == batch::RecordKind::group ? ", the group's record after line " : ", line ") +
         std::to_string(e.line) + " &#183; report of " + html(src.date) + " &#183; pipeval " + html(src.version);
    // The first 16 hexadecimal digits are enough to match the sheet to its input file, and the
    // ellipsis shows that the sum is cut.
    if (!src.sha256.empty()) s += " &#183; input SHA-256 " + html(src.sha256.substr(0, 16)) + "&#8230;";
    s += "</p><div class=\"cols\"><div>";
    appendLocation(s, dig, e, where, accuracy);
    s += "</div><div>";
    appendJointAndAnomaly(s, dig, e, where);
    s += "</div></div><div class=\"cols\"><div>";
    appendFigures(s, e);
    appendProbabilities(s, dig.context(), e);
    s += "</div><div>";
    appendPressureOptions(s, dig, e);
    s += "</div></div>" + screenBlock(e);
    appendSketch(s, dig, e, where);
    appendFieldBlanks(s, dig.context());
    return s + "</section>\n";
}

// sheets must not exceed the number of ranked rows kept, as the loop indexes ranked() directly.
void appendIndex(std::string& s, const ReportSource& src, const DigCollector& dig, std::size_t sheets) {
    s += "<section class=\"index\"><h1>Dig sheets: " + html(src.inputFile == "-" ? "standard input" : src.inputFile) +
         "</h1><p class=\"src\">" + html(digListRule(dig)) + " One sheet per ranked anomaly";
    // The total counts the ranked anomalies seen, not just those kept, so a list of 7200 with 1000
    // sheets reads "the first 1000 of 7200".
    if (sheets < dig.rankedCount()) s += ", the first " + std::to_string(sheets) + " of " + std::to_string(dig.rankedCount());
    s += ".</p><table><thead><tr>";
    for (const char* h : {"rank", "ID", "log distance", "upstream weld", "action", "ERF"}) s += std::string("<th>") + h + "</th>";
    s += "</tr></thead><tbody>";
    for (std::size_t i = 0; i < sheets; ++i) {
        const DigEntry& e = dig.ranked()[i];
        const Location where = dig.locate(e);
        s += "<tr><td class=\"n\"><a href=\"#dig-" + std::to_string(i + 1) + "\">" + std::to_string(i + 1) +
             "</a></td><td>" + html(idOf(e)) + "</td><td class=\"n\">" + html(e.distance) + "</td><td>" +
             html(where.weldLabel) + "</td><td>" + html(batch::actionName(e.action)) + "</td><td class=\"n\">" +
             html(e.erf) + "</td></tr>";
    }
    s += "</tbody></table></section>\n";
}

std::optional<double> coordinate(const std::string& text, double limit) {
    if (text.empty()) return std::nullopt;
    std::string t = text;
    // A decimal comma becomes a point before the number is read: 51,5 is taken as 51.5.
    std::replace(t.begin(), t.end(), ',', '.');
    const NumberReading r = readNumber(t);
    // Text that is not a finite number within plus or minus the limit, the limit itself included,
    // counts as no coordinate.
    if (r.outcome != NumberReading::Outcome::accepted || !std::isfinite(r.value) || std::fabs(r.value) > limit)
        return std::nullopt;
    return r.value;
}

}  // namespace

std::string LocationAccuracy::text() const {
    if (percent) return readableNumber(value, 6) + " % of the distance from the nearest fitting";
    return readableNumber(value, 6) + " " + distanceUnitText(unit);
}

std::optional<LocationAccuracy> parseLocationAccuracy(std::string_view text, std::string& error) {
    LocationAccuracy a;
    a.given = true;
    std::string number(text);
    while (!number.empty() && number.back() == ' ') number.pop_back();
    auto takeSuffix = [&](std::string_view suffix) {
        // The text must be longer than the suffix, so a bare "m" is not stripped down to nothing.
        // Blanks before the unit go as well, which makes "0.5 m" the same as "0.5m".
        if (number.size() <= suffix.size() || !number.ends_with(suffix)) return false;
        number.resize(number.size() - suffix.size());
        while (!number.empty() && number.back() == ' ') number.pop_back();
        return true;
    };
    // "mm" has to be tried before "m": otherwise 250mm would lose one letter and leave 250m, which
    // is not a number. Without a suffix the default unit, metres, stays.
    if (takeSuffix("%")) a.percent = true;
    else if (takeSuffix("mm")) a.unit = batch::DistanceUnit::mm;
    else if (takeSuffix("m")) a.unit = batch::DistanceUnit::m;
    else if (takeSuffix("ft")) a.unit = batch::DistanceUnit::ft;
    else if (takeSuffix("in")) a.unit = batch::DistanceUnit::in;
    const NumberReading r = readNumber(number);
    // Zero is allowed and gives a window of just the anomaly's length. The message quotes the text
    // as it was given, not the stripped number; error is written only on this path.
    if (number.empty() || r.outcome != NumberReading::Outcome::accepted || !std::isfinite(r.value) || r.value < 0) {
        error = "--location-accuracy: \"" + std::string(text) +
                "\" is neither a distance (1m, 3ft, 250mm) nor a percentage (0.1%) of at least 0";
        return std::nullopt;
    }
    a.value = r.value;
    return a;
}

ExcavationWindow excavationWindow(const LocationAccuracy& accuracy, const DigCollector& dig, const DigEntry& e,
                                  const Location& where) {
    const DigContext& c = dig.context();
    ExcavationWindow w;
    const double at = e.at.value_or(0);
    // The assessed length is in inches and everything else here in the list's distance unit: 6 in
    // is 0.5 in a list in feet.
    const double length = e.inputs.L / c.inchesPerDistanceUnit;
    if (accuracy.percent) {
        // Starts from the distance to log distance 0, which therefore counts as a reference beside
        // the fittings. An anomaly at 500 with fittings at 420 and 900 has 80 as its nearest
        // distance, and 0.1 % of that is 0.08.
        double nearest = std::fabs(at);
        if (where.fittingUp) nearest = std::min(nearest, at - where.fittingUp->at);
        if (where.fittingDown) nearest = std::min(nearest, where.fittingDown->at - at);
        w.halfWidth = accuracy.value / 100 * nearest;
    } else {
        // Goes through inches to reach the list's unit: 1 m in a list in feet is 39.37 / 12, about
        // 3.281.
        w.halfWidth = accuracy.value * batch::inchesPer(accuracy.unit) / c.inchesPerDistanceUnit;
    }
    // The log distance is the anomaly's start, so its length is added at the far end only: start
    // 100 ft, length 0.5 ft and half-width 3.281 give 96.719 to 103.781. The start is not held at
    // 0, so it can be negative near the beginning of the list.
    w.from = at - w.halfWidth;
    w.to = at + length + w.halfWidth;
    return w;
}

std::string digSheetsHtml(const ReportSource& src, const DigCollector& dig, const LocationAccuracy& accuracy) {
    // ranked() is filled by the collector's finish(), which must have run before. The one count
    // computed here goes to both the index and the loop, so each link has its sheet.
    const std::size_t sheets = std::min(dig.ranked().size(), kDigSheets);
    std::string s = "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">\n"
                    "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>pipeval dig sheets: " +
                    html(src.inputFile) + "</title>\n" + kSheetStyle + "</head><body>\n";
    appendIndex(s, src, dig, sheets);
    for (std::size_t i = 0; i < sheets; ++i) s += sheetOf(src, dig, dig.ranked()[i], i + 1, sheets, accuracy);
    return s + "</body></html>\n";
}

std::string digGeoJson(const DigCollector& dig) {
    nlohmann::ordered_json features = nlohmann::ordered_json::array();
    std::size_t rank = 0;
    // Covers all ranked rows kept, not only the first kDigSheets of them, so a rank here may have
    // no sheet.
    for (const DigEntry& e : dig.ranked()) {
        nlohmann::ordered_json f = {{"type", "Feature"}};
        // Both coordinates must be usable; with one missing or out of range the feature keeps its
        // properties and gets a null geometry, which GeoJSON permits.
        auto lat = coordinate(e.latitude, 90), lon = coordinate(e.longitude, 180);
        // GeoJSON puts the longitude first, the reverse of the order on the sheets.
        if (lat && lon) f["geometry"] = {{"type", "Point"}, {"coordinates", {*lon, *lat}}};
        else f["geometry"] = nullptr;
        const std::string& erf = e.erf;
        // ERF is written as a number, or null when the entry has none, so that map software can
        // sort and colour by it; P_safe and the log distance stay the texts of the list. A
        // non-empty ERF text must start with a number, since std::stod throws otherwise.
        f["properties"] = {{"rank", ++rank},
                           {"id", idOf(e)},
                           {"action", batch::actionName(e.action)},
                           {"ERF", erf.empty() ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(std::stod(erf))},
                           {"P_safe", e.safe},
                           {"log_distance", e.distance},
                           {"line", e.line}};
        features.push_back(std::move(f));
    }
    nlohmann::ordered_json collection = {{"type", "FeatureCollection"}, {"features", std::move(features)}};
    // IDs and distances come from the input and may hold bytes that are not valid UTF-8. The
    // replace handler substitutes those, where the library's default would throw and lose the
    // whole output.
    return collection.dump(1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
}

}  // namespace pipeval::report
