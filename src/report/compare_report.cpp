// The report's part on a comparison of two runs: four charts drawn as the
// acceptance charts are, and the anomalies by remaining life.
#include "report/compare_report.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "report/chart.h"
#include "report/svg_append.h"

namespace pipeval::report {

namespace {

using compare::kNoIndex;
using compare::ListComparison;

constexpr std::size_t kMostMarks = 4000;  // a chart shows every k-th point beyond these

// Plot::open puts these rules into each chart's own svg, so a chart taken alone from
// comparisonCharts still has the colours of its marks.
const char* kCompareStyle =
    "<style>.cmp-pair{fill:#0072B2}.cmp-new{fill:#D55E00}.cmp-band{fill:#0072B2;fill-opacity:.12}"
    ".cmp-unity{stroke:#000;stroke-width:1.4}.cmp-bar{fill:#0072B2}.cmp-floor{stroke:#777;stroke-width:1.2;"
    "stroke-dasharray:6 4}.cmp-drift{fill:none;stroke:#0072B2;stroke-width:1.4}</style>";

// A chart with linear axes over [xMin, xMax] x [yMin, yMax].
struct Plot {
    // x() and y() divide by the spans, so xMax must exceed xMin and yMax exceed yMin; the chart
    // functions see to that through rangeOf or a lower bound on the top value.
    double xMin = 0, xMax = 1, yMin = 0, yMax = 1;
    static constexpr double plotW = ChartFrame::width - ChartFrame::left - ChartFrame::right;
    static constexpr double plotH = ChartFrame::height - ChartFrame::top - ChartFrame::bottom;

    // The fraction is held to 0..1, so a value beyond the axis lands on the edge of the plot: on
    // an axis from 0 to 50, both 50 and 70 draw at the right edge.
    double x(double v) const { return ChartFrame::left + std::clamp((v - xMin) / (xMax - xMin), 0.0, 1.0) * plotW; }
    // SVG's y grows downward, hence 1 minus the fraction: yMin maps to the bottom of the plot and
    // yMax to its top.
    double y(double v) const {
        return ChartFrame::top + (1 - std::clamp((v - yMin) / (yMax - yMin), 0.0, 1.0)) * plotH;
    }

    // The <svg> with its title, axes and frame; the marks go after it.
    std::string open(const std::string& title, const std::string& xLabel, const std::string& yLabel,
                     const std::string& note) const {
        std::string s = svgOpen(ChartFrame::height, false) + kCompareStyle;
        s += "<text class=\"title\" x=\"" + tickText(ChartFrame::left) + "\" y=\"18\">" + escapeXml(title) + "</text>";
        if (!note.empty())
            s += "<text x=\"" + tickText(ChartFrame::width - ChartFrame::right) + "\" y=\"36\" text-anchor=\"end\">" +
                 escapeXml(note) + "</text>";
        const double bottom = ChartFrame::top + plotH, right = ChartFrame::left + plotW;
        s += "<g class=\"axis\">";
        // The step comes from an eighth of the range, and the first grid line sits on the first
        // multiple of the step at or above xMin: for xMin 3 and a step of 5, ceil(0.6) * 5 = 5.
        const double xStep = niceCeiling((xMax - xMin) / 8);
        // Adding the step again and again gathers rounding error, so the end test allows a hair
        // beyond xMax; without it a line due exactly at xMax could be missing.
        for (double v = std::ceil(xMin / xStep) * xStep; v <= xMax * (1 + 1e-9) + 1e-12; v += xStep) {
            append(s, "<line class=\"grid\" x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\"/>", x(v), ChartFrame::top, x(v), bottom);
            // A tick that should be 0 can come out of the additions as something like 1e-17; a
            // value below a billionth of the step is labelled as plain 0.
            append(s, "<text x=\"%.1f\" y=\"%.1f\" text-anchor=\"middle\">%s</text>", x(v), bottom + 16,
                   tickText(std::fabs(v) < xStep * 1e-9 ? 0 : v).c_str());
        }
        const double yStep = niceCeiling((yMax - yMin) / 6);
        for (double v = std::ceil(yMin / yStep) * yStep; v <= yMax * (1 + 1e-9) + 1e-12; v += yStep) {
            append(s, "<line class=\"grid\" x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\"/>", ChartFrame::left, y(v), right, y(v));
            append(s, "<text x=\"%.1f\" y=\"%.1f\" text-anchor=\"end\">%s</text>", ChartFrame::left - 6, y(v) + 4,
                   tickText(std::fabs(v) < yStep * 1e-9 ? 0 : v).c_str());
        }
        append(s, "<text x=\"%.1f\" y=\"%.1f\" text-anchor=\"middle\">%s</text>", ChartFrame::left + plotW / 2,
               bottom + 38, escapeXml(xLabel).c_str());
        append(s, "<text transform=\"translate(18 %.1f) rotate(-90)\" text-anchor=\"middle\">%s</text></g>",
               ChartFrame::top + plotH / 2, escapeXml(yLabel).c_str());
        append(s, "<rect class=\"frame\" x=\"%.1f\" y=\"%.1f\" width=\"%.1f\" height=\"%.1f\"/>", ChartFrame::left,
               ChartFrame::top, plotW, plotH);
        return s;
    }
    // Appends a circle of radius 3 as a subpath: from the centre 3 to the left, then two half
    // circles, 6 to the right and 6 back. Many circles can thus share one path element.
    void dot(std::string& d, double vx, double vy) const {
        append(d, "M%.1f %.1fm-3 0a3 3 0 1 0 6 0a3 3 0 1 0-6 0", x(vx), y(vy));
    }
    void triangle(std::string& d, double vx, double vy) const {
        append(d, "M%.1f %.1fl3.6 6.6h-7.2z", x(vx), y(vy) - 3.6);
    }
};

// The range of values with a margin; [0, 1] when there are none.
void rangeOf(const std::vector<double>& v, double& lo, double& hi, bool fromZero) {
    lo = fromZero ? 0 : INFINITY;
    hi = -INFINITY;
    for (double x : v) {
        if (!std::isfinite(x)) continue;
        lo = std::min(lo, x);
        hi = std::max(hi, x);
    }
    // Reached when there is no finite value or the span is zero. Without fromZero, a lone 5 gives
    // [4, 6] and an empty list [-1, 1]; with it, an empty list gives [0, 1]. The width is then 1
    // or 2, so Plot does not divide by zero.
    if (!(hi > lo)) {
        if (!std::isfinite(lo)) lo = 0;
        hi = lo + 1;
        lo -= fromZero ? 0 : 1;
        return;
    }
    const double margin = (hi - lo) * 0.05;
    // Five percent of room on each side, but an axis from zero keeps its foot at 0 unless a value
    // is negative: rates up to 0.02 give 0 to 0.021.
    if (!fromZero || lo < 0) lo -= margin;
    hi += margin;
}

// Rounds up, so at most kMostMarks points remain: 4000 points give 1, 4001 give 2, and 9000 give
// 3, which draws 3000.
std::size_t strideOf(std::size_t n) { return std::max<std::size_t>(1, (n + kMostMarks - 1) / kMostMarks); }

std::string everyNote(std::size_t stride, std::size_t n, const char* what) {
    if (stride <= 1) return "";
    return "every " + std::to_string(stride) + "th of " + std::to_string(n) + " " + what;
}

// The factors are compared exactly, so a unit is recognised only if its factor equals the quotient
// written here; a rounded 39.37 would be labelled "in".
const char* unitName(double inchesPerUnit) {
    if (inchesPerUnit == 1000 / 25.4) return "m";
    if (inchesPerUnit == 12) return "ft";
    if (inchesPerUnit == 1 / 25.4) return "mm";
    return "in";
}

// One matched anomaly. Each depth is a percentage of the wall in its own run, so a wall that
// differs between the runs changes the percentage too. The rate here is the measured one, whereas
// ratesAlongTheLine plots the rate used.
struct Pair {
    double oldPercent, newPercent, rate, at;
};

std::vector<Pair> pairsOf(const ListComparison& c) {
    std::vector<Pair> pairs;
    const auto& newOnes = c.newList.run.anomalies;
    for (std::uint32_t n = 0; n < newOnes.size(); ++n) {
        const std::uint32_t o = c.comparison.matching.oldOfNew[n];
        // A new anomaly without an old partner has no old depth to plot, and records of another
        // kind are left out.
        if (o == kNoIndex || newOnes[n].kind != compare::AnomalyKind::anomaly) continue;
        const Inputs& a = c.oldList.run.anomalies[o].inputs;
        const Inputs& b = newOnes[n].inputs;
        pairs.push_back({a.d / a.t * 100, b.d / b.t * 100, c.comparison.growth[n].measured, newOnes[n].distance});
    }
    return pairs;
}

std::string unityChart(const ListComparison& c, const std::vector<Pair>& pairs) {
    const auto& tool = c.options.growth.newTool;
    const double band = tool ? tool->tolerance : 10;
    double top = 10;
    for (const Pair& p : pairs) top = std::max({top, p.oldPercent, p.newPercent});
    // Both axes get the same range, so equal depths lie on the diagonal. The range ends at 100 at
    // most; a deeper value is drawn on the edge by Plot's clamp.
    Plot plot{0, std::min(100.0, niceCeiling(top * 1.05)), 0, std::min(100.0, niceCeiling(top * 1.05))};
    const std::size_t stride = strideOf(pairs.size());
    std::string s = plot.open(
        "Old depth against new (" + std::to_string(pairs.size()) + " pairs)", "old depth (% of its wall)",
        "new depth (% of its wall)",
        (tool ? "band: the tool's tolerance, ±" : "band: ±") + tickText(band) + " % of the wall" +
            (tool ? "" : " (a usual tool's)") + (stride > 1 ? "; " + everyNote(stride, pairs.size(), "pairs") : ""));
    const double m = plot.xMax;
    // Where the new depth is within the band of the old one.
    const double b = std::min(band, m);
    // A six-cornered strip around the diagonal. With a band of 10 on axes to 50 its corners are
    // (0,0), (0,10), (40,50), (50,50), (50,40) and (10,0); capping b at m keeps m - b from going
    // negative.
    append(s, "<polygon class=\"cmp-band\" points=\"%.1f,%.1f %.1f,%.1f %.1f,%.1f %.1f,%.1f %.1f,%.1f %.1f,%.1f\"/>",
           plot.x(0), plot.y(0), plot.x(0), plot.y(b), plot.x(m - b), plot.y(m), plot.x(m), plot.y(m), plot.x(m),
           plot.y(m - b), plot.x(b), plot.y(0));
    append(s, "<line class=\"cmp-unity\" x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\"/>", plot.x(0), plot.y(0),
           plot.x(m), plot.y(m));
    std::string d;
    for (std::size_t i = 0; i < pairs.size(); i += stride) plot.dot(d, pairs[i].oldPercent, pairs[i].newPercent);
    if (!d.empty()) s += "<path class=\"cmp-pair\" d=\"" + d + "\"/>";
    return s + "</svg>";
}

std::string rateHistogram(const ListComparison& c, const std::vector<Pair>& pairs) {
    std::vector<double> rates;
    for (const Pair& p : pairs) rates.push_back(p.rate);
    double lo, hi;
    rangeOf(rates, lo, hi, false);
    // The range is widened to take in the growth floor; otherwise Plot could clamp the dashed line
    // to the edge and show it at a wrong rate.
    const double floor = c.options.growth.floor;
    lo = std::min(lo, floor);
    hi = std::max(hi, floor);
    constexpr int kBins = 30;
    std::vector<std::size_t> bins(kBins, 0);
    // Rates that are not finite are left out of the bins but still count in the title. The cast
    // truncates: over 0 to 0.03, a rate of 0.0105 gives 10.5 and so bin 10. A rate equal to hi
    // would give 30, which min turns into the last bin, 29.
    for (double r : rates)
        if (std::isfinite(r)) ++bins[std::min<std::size_t>(kBins - 1, static_cast<std::size_t>((r - lo) / (hi - lo) * kBins))];
    const double most = static_cast<double>(*std::max_element(bins.begin(), bins.end()));
    Plot plot{lo, hi, 0, std::max(1.0, niceCeiling(most * 1.1))};
    std::string s = plot.open("Depth rates of the pairs (" + std::to_string(rates.size()) + ")",
                              "measured depth rate (in/y)", "pairs", "dashed: the growth floor");
    for (int b = 0; b < kBins; ++b) {
        if (bins[b] == 0) continue;
        const double x0 = lo + (hi - lo) * b / kBins, x1 = lo + (hi - lo) * (b + 1) / kBins;
        // Half a unit is taken off each side to leave a gap between neighbouring bars, and a very
        // narrow bar still gets a width of 0.5. The height is y(0) minus the top, as y grows
        // downward.
        append(s, "<rect class=\"cmp-bar\" x=\"%.1f\" y=\"%.1f\" width=\"%.1f\" height=\"%.1f\"/>", plot.x(x0) + 0.5,
               plot.y(static_cast<double>(bins[b])), std::max(0.5, plot.x(x1) - plot.x(x0) - 1),
               plot.y(0) - plot.y(static_cast<double>(bins[b])));
    }
    append(s, "<line class=\"cmp-floor\" x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\"/>", plot.x(floor), plot.y(plot.yMax),
           plot.x(floor), plot.y(0));
    return s + "</svg>";
}

std::string ratesAlongTheLine(const ListComparison& c) {
    const double unit = c.newList.inchesPerDistanceUnit();
    const auto& newOnes = c.newList.run.anomalies;
    std::vector<double> xs, ys;
    for (std::uint32_t n = 0; n < newOnes.size(); ++n)
        if (!std::isnan(newOnes[n].distance)) {
            xs.push_back(newOnes[n].distance / unit);
            ys.push_back(c.comparison.growth[n].rate);
        }
    double x0, x1, y0, y1;
    rangeOf(xs, x0, x1, false);
    rangeOf(ys, y0, y1, true);
    Plot plot{x0, x1, y0, y1};
    const std::size_t stride = strideOf(xs.size());
    std::string s = plot.open("Depth rate used along the line",
                              std::string("distance on the new run (") + unitName(unit) + ")", "depth rate used (in/y)",
                              "circles: pairs, triangles: new anomalies" +
                                  (stride > 1 ? "; " + everyNote(stride, xs.size(), "anomalies") : ""));
    std::string pairsPath, newPath;
    // k counts only the anomalies with a distance, the same ones gathered in xs, so both loops
    // must skip alike for the note to hold: at stride 3 those with k = 0, 3, 6 are drawn.
    for (std::size_t i = 0, k = 0; i < newOnes.size(); ++i) {
        if (std::isnan(newOnes[i].distance)) continue;
        if (k++ % stride != 0) continue;
        const bool paired = c.comparison.matching.oldOfNew[i] != kNoIndex;
        (paired ? plot.dot(pairsPath, newOnes[i].distance / unit, c.comparison.growth[i].rate)
                : plot.triangle(newPath, newOnes[i].distance / unit, c.comparison.growth[i].rate));
    }
    if (!pairsPath.empty()) s += "<path class=\"cmp-pair\" d=\"" + pairsPath + "\"/>";
    if (!newPath.empty()) s += "<path class=\"cmp-new\" d=\"" + newPath + "\"/>";
    return s + "</svg>";
}

std::string driftAlongTheLine(const ListComparison& c) {
    const double unit = c.newList.inchesPerDistanceUnit();
    const compare::Alignment& a = c.comparison.alignment;
    std::vector<double> xs, ys;
    // Only a matched entry is sure to have a weld in both runs, which the two index lookups need.
    for (const compare::WeldEntry& w : a.welds)
        if (w.status == compare::WeldEntry::Status::matched) {
            xs.push_back(a.newWelds[w.newWeld].distance / unit);
            // Positive where the new odometer reads farther: 1000.4 new against 1000.0 old gives
            // 0.4.
            ys.push_back((a.newWelds[w.newWeld].distance - a.oldWelds[w.oldWeld].distance) / unit);
        }
    double x0, x1, y0, y1;
    rangeOf(xs, x0, x1, false);
    rangeOf(ys, y0, y1, false);
    Plot plot{x0, x1, y0, y1};
    const std::size_t stride = strideOf(xs.size());
    std::string s = plot.open("Odometer drift at the matched welds (" + std::to_string(xs.size()) + ")",
                              std::string("distance on the new run (") + unitName(unit) + ")",
                              std::string("new - old distance (") + unitName(unit) + ")",
                              stride > 1 ? everyNote(stride, xs.size(), "welds") : "");
    std::string points;
    for (std::size_t i = 0; i < xs.size(); i += stride)
        append(points, "%s%.1f,%.1f", points.empty() ? "" : " ", plot.x(xs[i]), plot.y(ys[i]));
    if (!points.empty()) s += "<polyline class=\"cmp-drift\" points=\"" + points + "\"/>";
    return s + "</svg>";
}

}  // namespace

std::vector<std::string> comparisonCharts(const ListComparison& c) {
    const std::vector<Pair> pairs = pairsOf(c);
    return {unityChart(c, pairs), rateHistogram(c, pairs), ratesAlongTheLine(c), driftAlongTheLine(c)};
}

std::string comparisonSection(const ListComparison& c, const std::vector<compare::OutputRow>& shortest,
                              const std::vector<const compare::CompareColumn*>& layout, const std::string& oldName) {
    // The name "-" means standard input and is spelled out for the reader. The summary goes into a
    // pre block, which keeps its line breaks.
    std::string s = "<h2>Comparison with " + escapeXml(oldName == "-" ? "standard input" : oldName) + "</h2>\n<pre>";
    s += escapeXml(compare::summaryText(c, oldName == "-" ? "stdin" : oldName, "this list"));
    s += "</pre>\n";
    for (const std::string& chart : comparisonCharts(c)) s += "<div class=\"chart-box\">" + chart + "</div>\n";

    // The table's columns in display order. A name the layout lacks is skipped, so the table can
    // be narrower than this list.
    static const char* const kShown[] = {"status",     "new_line", "new_id",    "new_distance",   "new_d",
                                         "rate_used",  "rate_basis", "T80",    "T_MAOP",         "remaining_life",
                                         "inspect_by", "verdict"};
    // Positions in layout; rowFields is given the same layout, and its result is read with the
    // same positions further down.
    std::vector<std::size_t> columns;
    for (const char* name : kShown)
        for (std::size_t i = 0; i < layout.size(); ++i)
            if (std::string_view(layout[i]->name) == name) columns.push_back(i);
    // The rows are written as they come, so the caller must pass shortest already sorted and cut
    // to length.
    s += "<h2>By remaining life</h2>\n<p class=\"note\">The " + std::to_string(shortest.size()) +
         " anomalies of the new run with the shortest remaining life, the shortest first; the output has them all.</p>\n"
         "<div class=\"dig-box\"><table class=\"dig\"><thead><tr><th>#</th>";
    for (std::size_t i : columns) s += "<th>" + escapeXml(layout[i]->name) + "</th>";
    s += "</tr></thead><tbody>\n";
    for (std::size_t r = 0; r < shortest.size(); ++r) {
        const std::vector<std::string> fields = compare::rowFields(c, layout, shortest[r]);
        s += "<tr><td class=\"n\">" + std::to_string(r + 1) + "</td>";
        for (std::size_t i : columns) s += "<td>" + escapeXml(fields[i]) + "</td>";
        s += "</tr>\n";
    }
    return s + "</tbody></table></div>\n";
}

}  // namespace pipeval::report
