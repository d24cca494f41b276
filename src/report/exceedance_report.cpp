/*
 * Collects the probabilities of exceedance of a run's records and turns them into a segments CSV
 * and an HTML section with charts and a ranked table. A run goes begin, write for each record,
 * end, then commit. When the probabilities are supplied later, write only parks the anomalies and
 * supply must deliver the figures before end. Both routes meet in addAnomaly, which feeds the
 * tally behind the CSV, the points behind the charts and the bounded ranked list. An error is kept
 * as text in error_; one set before end stops the output there, and commit then discards the file.
 */
#include "report/exceedance_report.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "batch/exceedance.h"
#include "batch/place_columns.h"
#include "batch/record.h"
#include "report/chart.h"
#include "report/svg_append.h"

namespace pipeval::report {

namespace {

// Indexes into batch::Probabilities. The table in section() prints the array from the front under
// POE_80, POE_MAOP, POE_80_T, POE_MAOP_T, so this order and those headings must stay in step.
constexpr std::size_t k80 = 0, kMAOP = 1, k80T = 2, kMAOPT = 3;
// The chart's caption spells out 1/400 as text, so a change here needs a change there too.
constexpr int kStretches = 400;

// The key the list is ranked by: the largest of the record's probabilities.
double rankingKey(const batch::Probabilities& p) {
    // Starts below any probability, so a record with only NaN figures ends at -1 and ranks under
    // every real one. With {NaN, 2e-4, 5e-3, NaN} the key is 5e-3.
    double key = -1;
    for (double v : p)
        if (!std::isnan(v)) key = std::max(key, v);
    return key;
}

std::string weldLabel(const batch::InputRecord& r, const batch::LocationColumns& c) {
    if (auto n = batch::fieldOf(r, c.weldNumber); !n.empty()) return std::string(n);
    if (auto id = batch::fieldOf(r, c.place.id); !id.empty()) return std::string(id);
    return "line " + std::to_string(r.line);
}

const char* kExceedanceStyle =
    "<style>.poe-maop{fill:#0072B2}.poe-80{fill:#D55E00}.poe-limit{stroke:#777;stroke-width:1.2;"
    "stroke-dasharray:6 4}</style>";

}  // namespace

ExceedanceSink::ExceedanceSink(const batch::BatchOptions& options, ExceedanceOutputs outputs, ReportSink* pages)
    : options_(options), outputs_(std::move(outputs)), pages_(pages) {}

void ExceedanceSink::begin(const batch::ColumnMap& map) {
    map_ = &map;
    columns_ = batch::findLocationColumns(map, options_);
    std::optional<double> length;
    // The option is in inches while the tally works in the list's own distance unit: at 12 inches
    // per unit, 6000 becomes 500. Without the option the length stays empty.
    if (outputs_.segmentLength) length = *outputs_.segmentLength / columns_.place.inchesPerDistanceUnit;
    // Created before the checks that can return early, because write() uses the tally even when
    // begin() has already set an error.
    tally_.emplace(length);
    if (!outputs_.segmentsPath.empty()) {
        if (!columns_.place.distance) {
            error_ = "--segments: the list has no log-distance column (use --column distance=HEADER)";
            return;
        }
        file_ = std::make_unique<io::WholeFile>(outputs_.segmentsPath);
        if (!file_->open()) error_ = file_->error();
    }
}

void ExceedanceSink::write(const batch::AssessedRecord& r) {
    const std::optional<double> at = batch::numberOf(r.input, columns_.place.distance, columns_.decimalComma);
    // Every assessed record counts, a weld assessed by --assess-type too: the
    // supplied probabilities are one per assessed record.
    const std::size_t assessed = r.assessed() ? assessedSoFar_++ : 0;
    // A weld with a distance goes to the tally alone, even if it was assessed; its place has been
    // counted by then, so the numbering of later records still matches the supplied list. A weld
    // without a distance falls through to the anomaly test.
    if (at && batch::isGirthWeld(r.input, *map_)) {
        tally_->addWeld(*at, std::string(batch::fieldOf(r.input, columns_.place.distance)), weldLabel(r.input, columns_));
        return;
    }
    if (!r.assessed() || r.group.kind != batch::RecordKind::anomaly) return;
    // The probabilities are left empty here; addAnomaly fills them in only for an entry that the
    // ranked list would keep.
    ExceedanceEntry entry{r.input.line, std::string(batch::fieldOf(r.input, columns_.place.id)),
                          std::string(batch::fieldOf(r.input, columns_.place.distance)), r.inputs.d, r.inputs.L,
                          r.inputs.t, {}};
    if (outputs_.supplied) pending_.push_back({assessed, at, std::move(entry)});
    else addAnomaly(at, r.exceedance, std::move(entry));
}

// Pairs each parked anomaly with its figures by its place among the assessed records: anomalies
// parked at 0 and 2 take elements 0 and 2, and element 1 belongs to a record that was not parked.
// A place past the end of the list is dropped without an error. Clearing the parked ones means a
// second call adds nothing.
void ExceedanceSink::supply(const std::vector<batch::Exceedance>& byAssessedRecord) {
    for (Pending& p : pending_)
        if (p.assessed < byAssessedRecord.size()) addAnomaly(p.at, byAssessedRecord[p.assessed], std::move(p.entry));
    pending_.clear();
}

void ExceedanceSink::addAnomaly(std::optional<double> at, const batch::Exceedance& e, ExceedanceEntry entry) {
    // A record without computed figures leaves no trace: not in the tally, the chart, the count or
    // the list.
    if (!e.computed) return;
    tally_->addAnomaly(at, e);
    const batch::Probabilities p = batch::probabilitiesOf(e);
    // Only the chart needs a distance; an anomaly without one can still be ranked below.
    if (at) points_.push_back({*at, p});
    const double key = rankingKey(p);
    // Strictly above: with a threshold of 1e-3, a key of exactly 1e-3 is neither counted nor
    // listed.
    if (!(key > outputs_.threshold)) return;
    // Counted before the list decides whether to keep the entry, so that section() can tell how
    // many there are beside how many are listed.
    ++aboveThreshold_;
    if (!ranked_.wouldKeep(key, entry.line)) return;
    entry.p = p;
    // Copied out first, so that the call below does not read the entry in the same argument list
    // that moves it.
    const std::size_t line = entry.line;
    ranked_.add(key, line, std::move(entry));
}

void ExceedanceSink::end(const batch::Totals&) {
    // After an error neither the CSV nor the report section is produced; the caller learns of it
    // from commit().
    if (!error_.empty()) return;
    if (file_) {
        const std::string csv = batch::segmentsCsv(tally_->rows(), outputs_.atHorizon);
        if (std::fwrite(csv.data(), 1, csv.size(), file_->stream()) != csv.size()) error_ = "--segments: cannot write";
    }
    if (pages_ != nullptr) pages_->addSection(section());
}

// An earlier error discards the segments file if there is one. Without a segments file and without
// an error there is nothing to put in place, and the result is true.
bool ExceedanceSink::commit() {
    if (!error_.empty()) {
        if (file_) file_->discard();
        return false;
    }
    if (file_ && !file_->commit()) {
        error_ = file_->error();
        return false;
    }
    return true;
}

std::string exceedanceChart(const std::vector<std::pair<double, batch::Probabilities>>& points, bool horizon,
                            double threshold, const std::string& distanceUnit) {
    const std::size_t maop = horizon ? kMAOPT : kMAOP, eighty = horizon ? k80T : k80;
    // The range starts inverted so that the first point sets both ends. Zero probabilities are
    // passed over when looking for the least, since they have no logarithm.
    double x0 = INFINITY, x1 = -INFINITY, least = 1;
    for (const auto& [at, p] : points) {
        x0 = std::min(x0, at);
        x1 = std::max(x1, at);
        for (std::size_t i : {maop, eighty})
            if (p[i] > 0) least = std::min(least, p[i]);
    }
    // A range without width would divide by zero in x(). A single position of 100 is widened to
    // 99..101, and no points at all give 0..2.
    if (!(x1 > x0)) {
        x0 = std::isfinite(x0) ? x0 - 1 : 0;
        x1 = x0 + 2;
    }
    // Decades from the least probability drawn (at most 15 below 1) up to 1.
    const int lowest = std::clamp(static_cast<int>(std::floor(std::log10(std::min(least, threshold)))), -15, -1);
    constexpr double plotW = ChartFrame::width - ChartFrame::left - ChartFrame::right;
    constexpr double plotH = ChartFrame::height - ChartFrame::top - ChartFrame::bottom;
    auto x = [&](double v) { return ChartFrame::left + (v - x0) / (x1 - x0) * plotW; };
    // The share of the height, measured from the top: with lowest = -4, a probability of 1e-3
    // gives -3 / -4 = 0.75. Since lowest is at most -1, the divisor is never zero, and the clamp
    // keeps smaller probabilities on the bottom edge.
    auto y = [&](double p) { return ChartFrame::top + std::clamp(std::log10(p) / lowest, 0.0, 1.0) * plotH; };

    // The worst of each stretch of the plot, for each limit.
    std::vector<double> worstMAOP(kStretches, -1), worst80(kStretches, -1);
    for (const auto& [at, p] : points) {
        // Over 0..1000 a point at 250 falls in stretch 100. The point at x1 computes to 400, one
        // past the end, and is clamped to 399.
        const auto k = std::clamp(static_cast<int>((at - x0) / (x1 - x0) * kStretches), 0, kStretches - 1);
        // Figures below the lowest decade, zeros and NaN fail this test, so a stretch with nothing
        // to draw keeps its -1.
        if (p[maop] >= std::pow(10.0, lowest)) worstMAOP[k] = std::max(worstMAOP[k], p[maop]);
        if (p[eighty] >= std::pow(10.0, lowest)) worst80[k] = std::max(worst80[k], p[eighty]);
    }
    std::string s = svgOpen(ChartFrame::height, false) + kExceedanceStyle;
    s += "<text class=\"title\" x=\"" + tickText(ChartFrame::left) + "\" y=\"18\">" +
         escapeXml(horizon ? "Probabilities of exceedance along the line, at the horizon"
                           : "Probabilities of exceedance along the line") +
         "</text>";
    append(s, "<text x=\"%.1f\" y=\"36\" text-anchor=\"end\">%s</text>", ChartFrame::width - ChartFrame::right,
           escapeXml("circles: POE_MAOP, triangles: POE_80, the worst of each 1/400 of the line; dashed: the threshold")
               .c_str());
    const double bottom = ChartFrame::top + plotH, right = ChartFrame::left + plotW;
    s += "<g class=\"axis\">";
    const double xStep = niceCeiling((x1 - x0) / 8);
    // Starts at the first multiple of the step not below x0: from 130 with a step of 50, at 150.
    // The small tolerance keeps the last tick when repeated addition lands just above x1.
    for (double v = std::ceil(x0 / xStep) * xStep; v <= x1 * (1 + 1e-12) + 1e-12; v += xStep) {
        append(s, "<line class=\"grid\" x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\"/>", x(v), ChartFrame::top, x(v),
               bottom);
        // A tick that rounding has left a hair away from zero is printed as 0.
        append(s, "<text x=\"%.1f\" y=\"%.1f\" text-anchor=\"middle\">%s</text>", x(v), bottom + 16,
               tickText(std::fabs(v) < xStep * 1e-9 ? 0 : v).c_str());
    }
    // Beyond eight decades only every third is labelled: for lowest = -12 these are 1, 1e-3, 1e-6,
    // 1e-9 and 1e-12.
    const int every = -lowest > 8 ? 3 : 1;
    for (int e = 0; e >= lowest; e -= every) {
        const double p = std::pow(10.0, e);
        append(s, "<line class=\"grid\" x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\"/>", ChartFrame::left, y(p), right,
               y(p));
        append(s, "<text x=\"%.1f\" y=\"%.1f\" text-anchor=\"end\">%s</text>", ChartFrame::left - 6, y(p) + 4,
               e == 0 ? "1" : ("1e" + std::to_string(e)).c_str());
    }
    append(s, "<text x=\"%.1f\" y=\"%.1f\" text-anchor=\"middle\">%s</text>", ChartFrame::left + plotW / 2,
           bottom + 38, escapeXml("log distance (" + distanceUnit + ")").c_str());
    append(s, "<text transform=\"translate(18 %.1f) rotate(-90)\" text-anchor=\"middle\">%s</text></g>",
           ChartFrame::top + plotH / 2, "probability (log)");
    append(s, "<rect class=\"frame\" x=\"%.1f\" y=\"%.1f\" width=\"%.1f\" height=\"%.1f\"/>", ChartFrame::left,
           ChartFrame::top, plotW, plotH);
    append(s, "<line class=\"poe-limit\" x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\"/>", ChartFrame::left,
           y(threshold), right, y(threshold));
    std::string circles, triangles;
    for (int k = 0; k < kStretches; ++k) {
        // A mark stands at the middle of its stretch, not at the anomaly's own distance: over
        // 0..1000 the first one is at 1.25.
        const double mid = x0 + (k + 0.5) * (x1 - x0) / kStretches;
        // Each mark is a subpath of one shared path per limit, which keeps the SVG to two elements
        // however many marks there are. The circle has radius 3 around the point.
        if (worstMAOP[k] > 0) append(circles, "M%.1f %.1fm-3 0a3 3 0 1 0 6 0a3 3 0 1 0-6 0", x(mid), y(worstMAOP[k]));
        if (worst80[k] > 0) append(triangles, "M%.1f %.1fl3.6 6.6h-7.2z", x(mid), y(worst80[k]) - 3.6);
    }
    // Triangles go in first, so a circle at the same spot lies on top.
    if (!triangles.empty()) s += "<path class=\"poe-80\" d=\"" + triangles + "\"/>";
    if (!circles.empty()) s += "<path class=\"poe-maop\" d=\"" + circles + "\"/>";
    return s + "</svg>";
}

std::string ExceedanceSink::section() const {
    const bool horizon = outputs_.atHorizon;
    std::vector<std::pair<double, batch::Probabilities>> points;
    points.reserve(points_.size());
    for (const Point& p : points_) points.emplace_back(p.at, p.p);
    const std::string unit = batch::distanceUnitName(columns_.place.distanceUnit);
    std::string s = "<h2>Probabilities of exceedance</h2>\n";
    // Without points the charts give way to a note, but the table still follows, because ranking
    // needs no distance.
    if (points.empty()) {
        s += "<p class=\"note\">No anomaly has a log distance: the chart along the line is left out.</p>\n";
    } else {
        s += "<div class=\"chart-box\">" + exceedanceChart(points, false, outputs_.threshold, unit) + "</div>\n";
        if (horizon)
            s += "<div class=\"chart-box\">" + exceedanceChart(points, true, outputs_.threshold, unit) + "</div>\n";
    }
    const std::vector<ExceedanceEntry> worst = ranked_.worstFirst();
    // With 1200 anomalies above the threshold and 500 kept, the note says 1200 and adds "the first
    // 500 listed"; when all are kept the addition is left out.
    s += "<p class=\"note\">Anomalies with a probability above " + escapeXml(batch::probabilityText(outputs_.threshold)) +
         " (--poe-threshold): " + std::to_string(aboveThreshold_) +
         ", ranked by the largest of their probabilities" +
         (worst.size() < aboveThreshold_ ? "; the first " + std::to_string(worst.size()) + " listed" : std::string()) +
         ". The output has every record's figures.</p>\n";
    s += "<div class=\"dig-box\"><table class=\"dig\"><thead><tr><th>#</th><th>line</th><th>ID</th><th>log distance [" +
         escapeXml(unit) + "]</th><th>d [in]</th><th>d [%t]</th><th>L [in]</th><th>POE_80</th><th>POE_MAOP</th>";
    if (horizon) s += "<th>POE_80_T</th><th>POE_MAOP_T</th>";
    s += "</tr></thead><tbody>\n";
    for (std::size_t i = 0; i < worst.size(); ++i) {
        const ExceedanceEntry& e = worst[i];
        char percent[32];
        // Depth as a share of the wall: d = 0.1 and t = 0.25 print 40.0. A wall of zero prints 0.0
        // instead of dividing by it.
        std::snprintf(percent, sizeof percent, "%.1f", e.t > 0 ? e.d / e.t * 100 : 0.0);
        s += "<tr><td class=\"n\">" + std::to_string(i + 1) + "</td><td class=\"n\">" + std::to_string(e.line) +
             "</td><td>" + escapeXml(e.id) + "</td><td class=\"n\">" + escapeXml(e.distance) + "</td><td class=\"n\">" +
             shownNumber(e.d) + "</td><td class=\"n\">" + percent + "</td><td class=\"n\">" + shownNumber(e.L) + "</td>";
        // Without the horizon only the first two figures are printed, matching the two extra
        // headings left out above.
        for (std::size_t k = 0; k < (horizon ? batch::kLimits : 2); ++k)
            s += "<td class=\"n\">" + escapeXml(batch::probabilityText(e.p[k])) + "</td>";
        s += "</tr>\n";
    }
    return s + "</tbody></table></div>\n";
}

}  // namespace pipeval::report
