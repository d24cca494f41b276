// The acceptance chart: anomalies against the allowable-depth curve that the
// engine computes for their pipe, with the 80 % and 10 % lines.
#include "report/chart.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/methods/evaluate.h"
#include "numeric/number_text.h"
#include "report/svg_append.h"
#include "report/text.h"

namespace pipeval::report {

namespace {

// The frame in SVG user units: the plot area is what the margins leave of the width and height.
// kHeight is the height of one chart and also the distance between stacked charts.
constexpr double kWidth = ChartFrame::width, kHeight = 500;
constexpr double kLeft = ChartFrame::left, kRight = ChartFrame::right, kTop = ChartFrame::top,
                 kBottom = ChartFrame::bottom;
constexpr double kPlotW = kWidth - kLeft - kRight, kPlotH = kHeight - kTop - kBottom;
constexpr double kMark = 3.6;  // half the size of a mark, px

// Maps a length and a depth to positions inside the plot. Both are clamped, so a value beyond an
// axis is drawn on the frame's edge and not outside it.
struct Scale {
    Axes axes;
    double x(double L) const {
        // Raising L to xMin keeps zero and negative lengths away from the logarithm; they land on
        // the left edge. On an axis from 1 to 1000, L = 10 gives (1 - 0) / (3 - 0), a third of the
        // way across.
        double v = axes.logX ? std::log10(std::max(L, axes.xMin)) : L;
        double lo = axes.logX ? std::log10(axes.xMin) : axes.xMin;
        double hi = axes.logX ? std::log10(axes.xMax) : axes.xMax;
        double f = std::clamp((v - lo) / (hi - lo), 0.0, 1.0);
        return kLeft + f * kPlotW;
    }
    double y(double depth) const {
        double f = std::clamp(depth / axes.yMax, 0.0, 1.0);
        // SVG's y grows downward, so the fraction is turned over: depth 0 lies on the bottom line
        // and yMax at the top.
        return kTop + (1 - f) * kPlotH;
    }
};

// The symbol of each verdict as path data around (x, y): circle, triangle,
// square, diamond, so that the marks differ in shape as well as colour.
void appendMark(std::string& d, Verdict v, double x, double y) {
    const double r = kMark;
    switch (v) {
        case Verdict::safe:
            // Two half circles, because an SVG arc that ends where it starts draws nothing. The
            // radius 3.6 and diameter 7.2 are written out and equal kMark and twice kMark, so they
            // have to change together with it.
            append(d, "M%.1f %.1fm-3.6 0a3.6 3.6 0 1 0 7.2 0a3.6 3.6 0 1 0-7.2 0", x, y);
            break;
        // From the apex at y - 4.2 the line runs to (x + 4.2, y + 3), then 8.4 to the left, and z
        // closes the triangle.
        case Verdict::reduce: append(d, "M%.1f %.1fl%.1f %.1fh%.1fz", x, y - r - 0.6, r + 0.6, 2 * r, -2 * r - 1.2); break;
        case Verdict::over80: append(d, "M%.1f %.1fh%.1fv%.1fh%.1fz", x - r, y - r, 2 * r, 2 * r, -2 * r); break;
        case Verdict::under10: append(d, "M%.1f %.1fl%.1f %.1fl%.1f %.1fl%.1f %.1fz", x, y - r - 0.6, r + 0.6, r + 0.6, -r - 0.6, r + 0.6, -r - 0.6, -r - 0.6); break;
    }
}

void appendXAxis(std::string& s, const Scale& sc) {
    const Axes& a = sc.axes;
    double bottom = kTop + kPlotH;
    s += "<g class=\"axis\">";
    if (a.logX) {
        // xMin is a power of ten on this axis, so multiplying by ten meets each decade. The small
        // allowance keeps the last one from being lost to rounding.
        for (double decade = a.xMin; decade <= a.xMax * (1 + 1e-9); decade *= 10) {
            double x = sc.x(decade);
            append(s, "<line class=\"grid\" x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\"/>", x, kTop, x, bottom);
            append(s, "<text x=\"%.1f\" y=\"%.1f\" text-anchor=\"middle\">%s</text>", x, bottom + 16,
                   tickText(decade).c_str());
            // Minor ticks at 2 to 9 times the decade. The strict limit stops them at the axis end:
            // on an axis up to 1000, the decade 1000 gets its label but no tick at 2000.
            for (int m = 2; m <= 9 && decade * m < a.xMax; ++m) {
                double xm = sc.x(decade * m);
                append(s, "<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\"/>", xm, bottom, xm, bottom + 4);
            }
        }
    } else {
        // Rounding up the eighth part gives at most eight steps: xMax = 25 gives 3.125, so a step
        // of 5 and labels at 0, 5, 10 and so on to 25. niceCeiling() returns a positive step even
        // for 0, which the loop needs in order to end.
        double step = niceCeiling(a.xMax / 8);
        for (double v = 0; v <= a.xMax * (1 + 1e-9); v += step) {
            double x = sc.x(v);
            append(s, "<line class=\"grid\" x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\"/>", x, kTop, x, bottom);
            append(s, "<text x=\"%.1f\" y=\"%.1f\" text-anchor=\"middle\">%s</text>", x, bottom + 16, tickText(v).c_str());
        }
    }
    append(s, "<text x=\"%.1f\" y=\"%.1f\" text-anchor=\"middle\">defect length L (in)%s</text></g>",
           kLeft + kPlotW / 2, bottom + 38, a.logX ? ", logarithmic" : "");
}

void appendYAxes(std::string& s, const Scale& sc, double t) {
    double right = kLeft + kPlotW;
    s += "<g class=\"axis\">";
    // At most six steps: a yMax of 0.375 gives 0.0625, rounded up to 0.1, so the lines lie at 0,
    // 0.1, 0.2 and 0.3.
    double step = niceCeiling(sc.axes.yMax / 6);
    for (double v = 0; v <= sc.axes.yMax * (1 + 1e-9); v += step) {
        double y = sc.y(v);
        append(s, "<line class=\"grid\" x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\"/>", kLeft, y, right, y);
        append(s, "<text x=\"%.1f\" y=\"%.1f\" text-anchor=\"end\">%s</text>", kLeft - 6, y + 4, tickText(v).c_str());
    }
    // The right-hand scale is in percent of the wall, so it needs a positive t.
    if (t > 0) {
        // Ticks every 20 % of t, placed through the same depth scale as the left axis. When a
        // defect is deeper than the wall, yMax exceeds t and the 100 % tick lies below the top of
        // the frame.
        for (int p = 0; p <= 100 && p * t / 100 <= sc.axes.yMax * (1 + 1e-9); p += 20) {
            double y = sc.y(p * t / 100);
            append(s, "<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\"/>", right, y, right + 4, y);
            append(s, "<text x=\"%.1f\" y=\"%.1f\">%d %%</text>", right + 7, y + 4, p);
        }
    }
    append(s, "<text transform=\"translate(18 %.1f) rotate(-90)\" text-anchor=\"middle\">depth d (in)</text>",
           kTop + kPlotH / 2);
    append(s, "<text transform=\"translate(%.1f %.1f) rotate(90)\" text-anchor=\"middle\">depth (%% of wall t)</text></g>",
           kWidth - 14, kTop + kPlotH / 2);
}

void appendWallLines(std::string& s, const Scale& sc, double t) {
    double right = kLeft + kPlotW;
    for (auto [fraction, label] : {std::pair{0.8, "80 %"}, std::pair{0.1, "10 %"}}) {
        // Without this test Scale::y() would clamp a line above the axis onto the top edge and so
        // show the limit at a wrong depth.
        if (fraction * t > sc.axes.yMax) continue;
        double y = sc.y(fraction * t);
        append(s, "<line class=\"limit\" x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\"/>", kLeft, y, right, y);
        append(s, "<text class=\"limit-label\" x=\"%.1f\" y=\"%.1f\" text-anchor=\"end\">%s of wall</text>",
               right - 4, y - 4, label);
    }
}

std::vector<double> curveGrid(const Axes& a) {
    // A linear axis starts at 0, so the grid begins one interval in, at xMax / (kCurvePoints - 1),
    // and the curves are never asked for a length of 0. A logarithmic axis already has a positive
    // xMin.
    return lengthGrid(a.logX ? a.xMin : a.xMax / (kCurvePoints - 1), a.xMax, a.logX, kCurvePoints);
}

// The curve's points as polylines, broken where a point is missing.
void appendPolylines(std::string& s, const Scale& sc, const std::vector<CurvePoint>& curve) {
    std::string points;
    // Writes the run gathered so far as one polyline and starts a new one. An empty run writes
    // nothing, so several missing points in a row leave no empty elements.
    auto flush = [&] {
        if (!points.empty()) s += "<polyline points=\"" + points + "\"/>";
        points.clear();
    };
    for (const CurvePoint& p : curve) {
        // Ending the run here leaves a gap, where skipping the point would join its neighbours
        // with a straight line across lengths that have no value. The depth is tested as well,
        // since a NaN would pass through the scale into the list of points.
        if (!p.shown || !std::isfinite(p.depth)) {
            flush();
            continue;
        }
        append(points, "%s%.1f,%.1f", points.empty() ? "" : " ", sc.x(p.L), sc.y(p.depth));
    }
    // The last run has no missing point after it to close it.
    flush();
}

void appendCurve(std::string& s, const Scale& sc, const Pipe& pipe) {
    s += "<g class=\"curve\">";
    appendPolylines(s, sc, allowableDepthCurve(pipe, curveGrid(sc.axes)));
    s += "</g>";
}

// Shared by the curves and their key, so that the key marks "(no SMTS)" for exactly the methods
// whose curve is left out.
bool needsSmts(methods::Method m) { return m == methods::Method::dnv || m == methods::Method::pcorrc; }

// Each method's curve, its class naming the method ("m-dnv").
void appendMethodCurves(std::string& s, const Scale& sc, const ChartData& chart) {
    // The same lengths as the classic curve uses, so the curves can be compared point for point.
    const std::vector<double> grid = curveGrid(sc.axes);
    for (methods::Method m : chart.methods) {
        if (needsSmts(m) && !chart.pipe.SMTS) continue;
        s += "<g class=\"curve m-" + std::string(methods::methodName(m)) + "\">";
        appendPolylines(s, sc, methodDepthCurve(chart.pipe, m, chart.dnvModelFactor, grid));
        s += "</g>";
    }
}

// The curves' key, one line along the top of the plot, to the right (the
// depths near the wall's, where the fewest marks lie): the classic curve and
// each method's.
void appendCurveKey(std::string& s, const ChartData& chart) {
    // Pairs of CSS class and label. The classes have to match the selectors in the style texts,
    // such as ".key.m-dnv".
    std::vector<std::pair<std::string, std::string>> entries = {{"curve-key", "classic"}};
    for (methods::Method m : chart.methods) {
        std::string label(methods::methodName(m));
        if (needsSmts(m) && !chart.pipe.SMTS) label += " (no SMTS)";
        entries.emplace_back("key m-" + std::string(methods::methodName(m)), label);
    }
    // The box is aligned to the right, so its width is summed before anything is drawn. An entry
    // takes 36 (a line of 24, a gap of 4 and 8 of spacing) plus an estimated 6.8 per character:
    // "classic" takes 83.6, which with the padding of 6 makes 89.6.
    double width = 6;
    for (const auto& [cls, label] : entries) width += 36 + 6.8 * double(label.size());
    const double right = kLeft + kPlotW - 4, y = kTop + 15;
    double x = right - width;
    append(s, "<g class=\"curve-legend\"><rect x=\"%.1f\" y=\"%.1f\" width=\"%.1f\" height=\"%.1f\"/>", x, kTop + 3,
           width, 17.0);
    x += 6;
    for (const auto& [cls, label] : entries) {
        append(s, "<line class=\"%s\" x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\"/>", cls.c_str(), x, y - 4, x + 24,
               y - 4);
        append(s, "<text x=\"%.1f\" y=\"%.1f\">%s</text>", x + 28, y, escapeXml(label).c_str());
        // Must advance by the same formula as the width sum above, or the entries would not fit
        // their box.
        x += 36 + 6.8 * double(label.size());
    }
    s += "</g>";
}

void appendMarks(std::string& s, const Scale& sc, const ChartData& chart) {
    s += "<g class=\"marks\">";
    // Plain marks are gathered into one path per verdict, so their number lengthens the path data
    // but adds no elements. The index relies on the Verdict values running from 0 to kVerdicts -
    // 1.
    std::string bulk[kVerdicts];
    for (const PlainMark& m : chart.plain)
        appendMark(bulk[static_cast<int>(m.verdict)], m.verdict, sc.x(m.L), sc.y(m.d));
    for (int v = 0; v < kVerdicts; ++v)
        if (!bulk[v].empty())
            s += std::string("<path class=\"") + verdictClass(Verdict(v)) + "\" d=\"" + bulk[v] + "\"/>";
    // A labelled mark needs its own path, because the title child that browsers show as a tooltip
    // belongs to one element. Written after the plain marks, these lie above them.
    for (const LabelledMark& m : chart.labelled) {
        std::string d;
        appendMark(d, m.verdict, sc.x(m.L), sc.y(m.d));
        s += std::string("<path class=\"") + verdictClass(m.verdict) + "\" d=\"" + d + "\"><title>" +
             escapeXml(m.tooltip) + "</title></path>";
    }
    s += "</g>";
}

void appendLegend(std::string& s) {
    double x = kLeft + 8, y = kTop - 14;
    s += "<g class=\"legend\">";
    for (int v = 0; v < kVerdicts; ++v) {
        std::string d;
        appendMark(d, Verdict(v), x, y - 4);
        s += std::string("<path class=\"") + verdictClass(Verdict(v)) + "\" d=\"" + d + "\"/>";
        append(s, "<text x=\"%.1f\" y=\"%.1f\">%s</text>", x + 8, y, verdictName(Verdict(v)));
        // Steps to the next entry by the estimated text width: "safe" takes 26 + 4 * 6.8 = 53.2.
        x += 26 + 6.8 * double(std::string_view(verdictName(Verdict(v))).size());
    }
    append(s, "<line class=\"curve-key\" x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\"/>", x, y - 4, x + 22, y - 4);
    append(s, "<text x=\"%.1f\" y=\"%.1f\">allowable depth at MAOP</text></g>", x + 27, y);
}

// The verdict rules here use the strings that verdictClass() returns. A mark whose class had no
// rule would be filled with SVG's default black.
const char* kChartStyle =
    "<style>"
    "text{font:12px sans-serif;fill:#222}"
    ".axis line{stroke:#555;stroke-width:1}.axis line.grid{stroke:#ddd}"
    ".frame{fill:none;stroke:#555}"
    ".curve polyline,.curve-key{fill:none;stroke:#000;stroke-width:1.8}"
    ".limit{stroke:#777;stroke-width:1.2;stroke-dasharray:6 4}.limit-label{fill:#555;font-size:11px}"
    ".safe{fill:#0072B2}.reduce{fill:#D55E00}.over80{fill:#CC79A7;stroke:#000;stroke-width:.5}"
    ".under10{fill:#009E73}.title{font-size:14px;font-weight:bold}"
    "</style>";

// "12 anomalies", or "12 anomalies, 2 group boxes": the marks drawn.
std::string countTitle(const ChartData& chart) {
    // Groups are included in the anomalies count, so they are taken out first: 14 anomalies with 2
    // groups give "12 anomalies, 2 group boxes". The counts are unsigned, so groups must not
    // exceed anomalies.
    const std::uint64_t single = chart.anomalies - chart.groups;
    std::string s = std::to_string(single) + (single == 1 ? " anomaly" : " anomalies");
    if (chart.groups) s += ", " + std::to_string(chart.groups) + (chart.groups == 1 ? " group box" : " group boxes");
    return s;
}

// The methods' curves and key, in the charts that draw them.
const char* kMethodStyle =
    "<style>"
    ".m-modified polyline,.key.m-modified{fill:none;stroke:#E69F00;stroke-width:1.6;stroke-dasharray:8 4}"
    ".m-effective-area polyline,.key.m-effective-area{fill:none;stroke:#56B4E9;stroke-width:1.6;stroke-dasharray:3 3}"
    ".m-dnv polyline,.key.m-dnv{fill:none;stroke:#7A3E9D;stroke-width:1.6;stroke-dasharray:12 4 3 4}"
    ".m-pcorrc polyline,.key.m-pcorrc{fill:none;stroke:#8C6D1F;stroke-width:1.6;stroke-dasharray:2 2}"
    ".curve-legend rect{fill:#fff;fill-opacity:.85;stroke:#999}"
    "</style>";

std::string chartBody(const ChartData& chart, double yOffset) {
    // One scale serves all the layers below, which is what keeps marks, curves, limits and ticks
    // in line with each other.
    Scale sc{axesFor(chart)};
    std::string s;
    append(s, "<g class=\"chart\" transform=\"translate(0 %.1f)\">", yOffset);
    s += "<text class=\"title\" x=\"" + tickText(kLeft) + "\" y=\"18\">" + escapeXml(chart.title.empty() ? pipeTitle(chart.pipe) : chart.title) + " (" +
         countTitle(chart) + ")</text>";
    if (!chart.note.empty())
        s += "<text x=\"" + tickText(kWidth - kRight) + "\" y=\"18\" text-anchor=\"end\">" + escapeXml(chart.note) + "</text>";
    // SVG paints in document order, so the order of these calls is the stacking: the grid at the
    // back, then the limits and curves, then the marks, with the curve key last over them all.
    appendLegend(s);
    appendXAxis(s, sc);
    appendYAxes(s, sc, chart.pipe.t);
    append(s, "<rect class=\"frame\" x=\"%.1f\" y=\"%.1f\" width=\"%.1f\" height=\"%.1f\"/>", kLeft, kTop, kPlotW, kPlotH);
    appendWallLines(s, sc, chart.pipe.t);
    appendCurve(s, sc, chart.pipe);
    if (!chart.methods.empty()) {
        s += kMethodStyle;
        appendMethodCurves(s, sc, chart);
    }
    appendMarks(s, sc, chart);
    if (!chart.methods.empty()) appendCurveKey(s, chart);
    s += "</g>";
    return s;
}

}  // namespace

double niceCeiling(double v) {
    // Zero, negative, NaN and infinite values give 1, so callers can use the result as a step or
    // an axis end. The negated comparison is what catches NaN.
    if (!(v > 0) || !std::isfinite(v)) return 1;
    double p = std::pow(10.0, std::floor(std::log10(v)));
    // Takes the first of these multiples of the power of ten that is not below v: 21 gives p = 10,
    // 20 is too small, and 25 is returned. The tolerance keeps a value that is round but for
    // rounding error from moving up a step.
    for (double m : {1.0, 2.0, 2.5, 5.0, 10.0})
        if (m * p >= v * (1 - 1e-12)) return m * p;
    return 10 * p;
}

std::string tickText(double v) {
    char buf[32];
    // %g keeps six significant digits and drops trailing zeros, so a tick reached by repeated
    // addition, such as 0.30000000000000004, is printed as 0.3.
    std::snprintf(buf, sizeof buf, "%g", v);
    return buf;
}

// Returns the text with the svg element still open; the caller adds the content and the closing
// tag. A standalone file also gets the XML declaration, which may stand only at the very start of
// a document, and a white background.
std::string svgOpen(double height, bool standalone) {
    std::string s;
    if (standalone) s += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    append(s, "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 %.0f %.0f\" width=\"%.0f\" height=\"%.0f\">",
           kWidth, height, kWidth, height);
    s += kChartStyle;
    if (standalone) append(s, "<rect width=\"%.0f\" height=\"%.0f\" fill=\"#fff\"/>", kWidth, height);
    return s;
}

Verdict verdictOf(const Outcome& o) {
    // The order of the tests is the priority, since several flags can be set at once: a defect
    // over 80 % that also calls for a reduction is over80, and a shallow one that calls for a
    // reduction is reduce.
    if (o.depthOver80) return Verdict::over80;
    if (o.reduce) return Verdict::reduce;
    if (o.depthUnder10) return Verdict::under10;
    return Verdict::safe;
}

const char* verdictName(Verdict v) {
    // Indexed by the enum's value, so the order must follow Verdict: safe, reduce, over80,
    // under10. The table in verdictClass() has the same order.
    static const char* const kNames[] = {"safe", "reduce", "depth above 80 %", "at most 10 %"};
    return kNames[static_cast<int>(v)];
}

const char* verdictClass(Verdict v) {
    static const char* const kClasses[] = {"safe", "reduce", "over80", "under10"};
    return kClasses[static_cast<int>(v)];
}

// Drops the defect's d and L, and leaves SMTS at its default because Inputs supplies none here.
Pipe pipeOf(const Inputs& in) { return {in.MAOP, in.D, in.t, in.SMYS, in.F}; }

std::string shownNumber(double value) {
    NumberString text = freeFormatText(value);
    std::string_view v = text.view();
    // Removes a single leading space, so that the number joins the words of a title with one
    // space.
    if (!v.empty() && v.front() == ' ') v.remove_prefix(1);
    return std::string(v);
}

std::string pipeTitle(const Pipe& p) {
    std::string title = "MAOP " + shownNumber(p.MAOP) + " psi, D " + shownNumber(p.D) + " in, t " + shownNumber(p.t) +
                        " in, SMYS " + shownNumber(p.SMYS) + " psi, F " + shownNumber(p.F);
    if (p.SMTS) title += ", SMTS " + shownNumber(*p.SMTS) + " psi";
    return title;
}

std::vector<CurvePoint> allowableDepthCurve(const Pipe& pipe, std::span<const double> lengths) {
    std::vector<CurvePoint> curve;
    curve.reserve(lengths.size());
    for (double L : lengths) {
        // The depth d does not enter the allowable depth; half the wall keeps
        // the pressures of the same pipe and length well defined.
        Outcome o = assess({pipe.MAOP, pipe.D, pipe.t, pipe.SMYS, pipe.F, pipe.t / 2, L});
        // A length whose depth line is not reached still gets its point, marked as not shown. The
        // curve thus keeps one point per length in order, and appendPolylines() breaks the line
        // there.
        curve.push_back({L, o.depthAllowed.value, o.depthAllowed.text.str(), o.reached(Stage::shownDepth)});
    }
    return curve;
}

std::vector<CurvePoint> methodDepthCurve(const Pipe& pipe, methods::Method m, double dnvModelFactor,
                                         std::span<const double> lengths) {
    methods::MethodInputs inputs;
    // The defect's depth and length are left at 0; the length under study goes to
    // methodAllowableDepth() as a separate argument.
    inputs.in = {pipe.MAOP, pipe.D, pipe.t, pipe.SMYS, pipe.F, 0, 0};
    inputs.SMTS = pipe.SMTS;
    inputs.dnvModelFactor = dnvModelFactor;
    std::vector<CurvePoint> curve;
    curve.reserve(lengths.size());
    for (double L : lengths) {
        const auto depth = methods::methodAllowableDepth(m, inputs, L);
        // Where the method gives no depth, the 0 is only a filler and the last field, false, tells
        // the reader of the curve to ignore it.
        curve.push_back({L, depth ? depth->depth : 0, {}, depth.has_value()});
    }
    return curve;
}

std::vector<double> lengthGrid(double lo, double hi, bool logarithmic, int n) {
    std::vector<double> grid;
    for (int i = 0; i < n; ++i) {
        // A single point would divide by zero, so it is placed at lo; an n of 0 or less gives an
        // empty grid.
        double f = n > 1 ? double(i) / (n - 1) : 0;
        // Equal ratios or equal steps: 1 to 100 in three points gives 1, 10, 100 on the
        // logarithmic grid, and 2 to 10 gives 2, 6, 10 on the linear one. The logarithmic form
        // needs lo above zero.
        grid.push_back(logarithmic ? lo * std::pow(hi / lo, f) : lo + (hi - lo) * f);
    }
    return grid;
}

Axes axesFor(const ChartData& chart) {
    // Starting the depth range at the wall thickness keeps the whole wall in view even when all
    // the defects are shallow. An hi that stays 0 means no positive length was seen.
    double lo = INFINITY, hi = 0, dMax = chart.pipe.t;
    auto take = [&](double L, double d) {
        // Lengths of zero or less do not count, as they would spoil the ratio and the logarithm
        // below. Their marks are still drawn, at the left edge.
        if (L > 0) lo = std::min(lo, L), hi = std::max(hi, L);
        if (std::isfinite(d)) dMax = std::max(dMax, d);
    };
    for (const auto& m : chart.labelled) take(m.L, m.d);
    for (const auto& m : chart.plain) take(m.L, m.d);
    Axes a;
    a.yMax = dMax > 0 ? dMax : 1;
    // With no positive length there is no range to fit, so x keeps the default axis.
    if (!(hi > 0)) return a;
    // Lengths from 0.5 to 60 have a ratio of 120, so they get a logarithmic axis, widened to whole
    // decades: 0.1 to 100.
    a.logX = hi / lo > 100;
    if (a.logX) {
        a.xMin = std::pow(10.0, std::floor(std::log10(lo)));
        a.xMax = std::pow(10.0, std::ceil(std::log10(hi)));
    } else {
        a.xMin = 0;
        // Leaves at least 5 % of room beyond the longest defect: 20 becomes 21, and the axis ends
        // at 25.
        a.xMax = niceCeiling(hi * 1.05);
    }
    return a;
}

std::string acceptanceChartSvg(const ChartData& chart, bool standalone) {
    return svgOpen(kHeight, standalone) + chartBody(chart, 0) + "</svg>\n";
}

std::string acceptanceChartsSvg(std::span<const ChartData> charts, const std::string& footnote) {
    // Each chart takes kHeight, and a footnote adds a strip of 30 below the last. The minimum of
    // 30 in the next step keeps the image from having no height when there are neither charts nor
    // a footnote.
    double height = kHeight * double(charts.size()) + (footnote.empty() ? 0 : 30);
    std::string s = svgOpen(std::max(height, 30.0), true);
    for (std::size_t i = 0; i < charts.size(); ++i) s += chartBody(charts[i], kHeight * double(i));
    if (!footnote.empty())
        s += "<text x=\"" + tickText(kLeft) + "\" y=\"" + tickText(kHeight * double(charts.size()) + 18) + "\">" +
             escapeXml(footnote) + "</text>";
    return s + "</svg>\n";
}

std::string escapeXml(std::string_view raw) {
    std::string text = validUtf8(raw);
    std::string s;
    s.reserve(text.size());
    // Works byte by byte, which UTF-8 allows: the bytes of a longer character are all 0x80 or
    // above and cannot match a markup character. The cast to unsigned char matters below, as a
    // signed char would make those bytes negative and turn them into spaces.
    for (char c : text) {
        switch (c) {
            case '&': s += "&amp;"; break;
            case '<': s += "&lt;"; break;
            case '>': s += "&gt;"; break;
            case '"': s += "&quot;"; break;
            default:
                // Control bytes are not allowed in XML text.
                if (static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n') s += ' ';
                else s += c;
        }
    }
    return s;
}

}  // namespace pipeval::report
