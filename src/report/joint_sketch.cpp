/*
 * Draws one pipe joint as an SVG of the unrolled wall, with distance across and clock position
 * down, and a box for each anomaly. jointSketchSvg takes one scale from sketchScale and hands it
 * to the helpers, so axes, boxes, welds and seam all agree on where a distance or an hour lies.
 * The helpers append to a single string, and the order of the calls decides what covers what. The
 * scale is also written into the root element's data attributes, so positions can be turned back
 * into distances and hours.
 */
#include "report/joint_sketch.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "report/chart.h"
#include "report/readable.h"
#include "report/svg_append.h"

namespace pipeval::report {

namespace {

constexpr double kSketchWidth = 700, kSketchHeight = 212;
// The plot ends at 58 + 610 = 668 px across and 28 + 138 = 166 px down. The 46 px left below hold
// the tick labels at +16 and the axis title at +32, so the plot cannot grow without the sketch
// growing too.
constexpr double kSketchLeft = 58, kSketchTop = 28, kSketchPlotW = 610, kSketchPlotH = 138;  // 11.5 px per clock hour
constexpr double kMinBox = 3;  // px: a box smaller than this is drawn this size
// The sketch's elements are appended 511 characters at most (append<512>): a
// weld's label and the exact figures of its data attributes are long.

// 1, 2 or 5 times a power of ten, about a sixth of the span.
double tickStep(double span) {
    // A joint without length has no logarithm to take; a step of 1 then gives a single tick at 0.
    if (!(span > 0)) return 1;
    double p = std::pow(10.0, std::floor(std::log10(span / 6)));
    // Takes the first step that leaves at most 8 intervals. For a span of 40, p is 1: steps 1 and
    // 2 give 40 and 20 intervals, step 5 gives 8 and is taken.
    for (double m : {1.0, 2.0, 5.0, 10.0})
        if (span / (m * p) <= 8) return m * p;
    return 10 * p;
}

void appendAxes(std::string& s, const JointSketch& j, const SketchScale& sc) {
    s += "<g class=\"axis\">";
    static const char* const kClock[] = {"12:00", "3:00", "6:00", "9:00", "12:00"};
    for (int i = 0; i <= 4; ++i) {
        double y = sc.y(3.0 * i);
        append<512>(s, "<line class=\"grid\" x1=\"%.2f\" y1=\"%.2f\" x2=\"%.2f\" y2=\"%.2f\"/>", sc.left, y, sc.left + sc.width, y);
        append<512>(s, "<text x=\"%.2f\" y=\"%.2f\" text-anchor=\"end\">%s</text>", sc.left - 5, y + 4, kClock[i]);
    }
    double span = j.to - j.from, step = tickStep(span);
    // Ticks count from the joint's left edge, so the labels start at 0 whatever the log distance
    // is. The tolerance keeps the last tick when the additions round just past the span.
    for (double v = 0; v <= span * (1 + 1e-9); v += step) {
        double x = sc.x(j.from + v);
        append<512>(s, "<line x1=\"%.2f\" y1=\"%.2f\" x2=\"%.2f\" y2=\"%.2f\"/>", x, sc.top + sc.height, x, sc.top + sc.height + 4);
        append<512>(s, "<text x=\"%.2f\" y=\"%.2f\" text-anchor=\"middle\">%s</text>", x, sc.top + sc.height + 16,
                    readableNumber(v, 3).c_str());
    }
    std::string from = j.upstreamWeld ? "girth weld " + j.upstreamLabel : "the left edge (no girth weld upstream)";
    append<512>(s, "<text x=\"%.2f\" y=\"%.2f\" text-anchor=\"middle\">%s</text>", sc.left + sc.width / 2,
                sc.top + sc.height + 32, escapeXml("distance from " + from + " [" + j.distanceUnit + "], flow \u2192").c_str());
    s += "</g>";
}

void appendWelds(std::string& s, const JointSketch& j, const SketchScale& sc) {
    const std::pair<bool, std::pair<double, const std::string*>> ends[] = {
        {j.upstreamWeld, {j.from, &j.upstreamLabel}}, {j.downstreamWeld, {j.to, &j.downstreamLabel}}};
    for (const auto& [weld, end] : ends) {
        // An end without a weld gets no line, although the plot still stops there.
        if (!weld) continue;
        double x = sc.x(end.first);
        append<512>(s, "<line class=\"weld\" x1=\"%.2f\" y1=\"%.2f\" x2=\"%.2f\" y2=\"%.2f\"/>", x, sc.top - 6, x, sc.top + sc.height);
        append<512>(s, "<text class=\"weld-label\" x=\"%.2f\" y=\"%.2f\" text-anchor=\"middle\">%s</text>", x, sc.top - 10,
                    escapeXml("GW " + *end.second).c_str());
    }
    if (j.seamClock) {
        double y = sc.y(*j.seamClock);
        append<512>(s, "<line class=\"seam\" x1=\"%.2f\" y1=\"%.2f\" x2=\"%.2f\" y2=\"%.2f\"/>", sc.left, y, sc.left + sc.width, y);
        append<512>(s, "<text class=\"seam-label\" x=\"%.2f\" y=\"%.2f\" text-anchor=\"end\">seam</text>", sc.left + sc.width - 3, y - 3);
    }
}

// A box, cut where it crosses the 12:00 edge and drawn on both sides.
void appendBox(std::string& s, const SketchBox& b, const SketchScale& sc) {
    const char* cls = b.selected ? "anomaly selected" : "anomaly";
    // Clipped to the plot: a neighbour may reach past a weld.
    double x0 = std::max(sc.x(b.start), sc.left), x1 = std::min(sc.x(b.start + b.length), sc.left + sc.width);
    // Lies wholly outside the plot, so nothing is drawn. Without this the minimum width would give
    // it a visible box at the edge.
    if (x1 < sc.left || x0 > sc.left + sc.width) return;
    double x = x0, w = std::max(x1 - x0, kMinBox);
    // Without a clock position the box covers the whole circumference, from 0 to 12 hours.
    double top = 0, h = 12;
    if (b.clock) {
        h = std::min(std::max(b.widthHours, 0.0), 12.0);
        top = *b.clock - h / 2;
    }
    double hpx = std::max(h * sc.pxPerHour, kMinBox);
    std::string title = "<title>" + escapeXml(b.label) + "</title>";
    // At clock 1 with a width of 4 hours, top is -1: the first piece runs from 11 to 12 and the
    // rest, 11 + 4 - 12 = 3 hours, from 12:00 down to 3. Both pieces carry the title, so either
    // one shows the tooltip.
    if (top < 0 || top + h > 12) {
        double first = top < 0 ? top + 12 : top;  // the piece that starts below 12:00
        double rest = first + h - 12;
        append<512>(s, "<rect class=\"%s wrap\" x=\"%.2f\" y=\"%.2f\" width=\"%.2f\" height=\"%.2f\">", cls, x, sc.y(first), w,
                    std::max((12 - first) * sc.pxPerHour, 1.0));
        s += title + "</rect>";
        append<512>(s, "<rect class=\"%s wrap\" x=\"%.2f\" y=\"%.2f\" width=\"%.2f\" height=\"%.2f\">", cls, x, sc.y(0), w,
                    std::max(rest * sc.pxPerHour, 1.0));
        s += title + "</rect>";
    } else {
        // Placed by its centre, so a box raised to the minimum height grows equally both ways and
        // stays on its clock position. The data attributes use 17 digits, which preserve the exact
        // double; without a clock they give 6, the middle of the full band.
        double cy = sc.y(top + h / 2);
        append<512>(s, "<rect class=\"%s\" x=\"%.2f\" y=\"%.2f\" width=\"%.2f\" height=\"%.2f\" data-start=\"%.17g\" data-clock=\"%.17g\">",
                    cls, x, cy - hpx / 2, w, hpx, b.start, b.clock.value_or(6.0));
        s += title + "</rect>";
    }
    if (b.selected && b.clock) {  // a ring that finds a small box at any print size
        // The radius is half the largest of width, height and 14, plus 5, so it is never below 12
        // px.
        append<512>(s, "<circle class=\"ring\" cx=\"%.2f\" cy=\"%.2f\" r=\"%.2f\"/>", x + w / 2, sc.y(*b.clock),
                    std::max({w, hpx, 14.0}) / 2 + 5);
    }
}

const char* kSketchStyle =
    "<style>text{font:11px sans-serif;fill:#222}.axis line{stroke:#555}.axis line.grid{stroke:#ddd}"
    ".frame{fill:#f8f8f4;stroke:#555}.weld{stroke:#000;stroke-width:2.5}.weld-label{font-weight:bold}"
    ".seam{stroke:#555;stroke-width:1.2;stroke-dasharray:8 3 2 3}.seam-label{fill:#555}"
    ".anomaly{fill:#999;fill-opacity:.55;stroke:#444;stroke-width:.6}"
    ".anomaly.selected{fill:#CC79A7;fill-opacity:.9;stroke:#000;stroke-width:1}"
    ".ring{fill:none;stroke:#D55E00;stroke-width:1.5;stroke-dasharray:4 2}</style>";

}  // namespace

SketchScale sketchScale(const JointSketch& j) {
    SketchScale sc;
    sc.left = kSketchLeft;
    sc.top = kSketchTop;
    sc.width = kSketchPlotW;
    sc.height = kSketchPlotH;
    sc.from = j.from;
    double span = j.to - j.from;
    // A span of 40 gives 15.25 px per unit. A span of zero or less falls back to 1, so the
    // division never fails.
    sc.pxPerUnit = span > 0 ? kSketchPlotW / span : 1;
    sc.pxPerHour = kSketchPlotH / 12;
    return sc;
}

std::string jointSketchSvg(const JointSketch& j) {
    const SketchScale sc = sketchScale(j);
    std::string s;
    append<512>(s, "<svg class=\"sketch\" xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 %.0f %.0f\" width=\"%.0f\" height=\"%.0f\" "
                   "data-left=\"%.2f\" data-top=\"%.2f\" data-from=\"%.17g\" data-px-per-unit=\"%.17g\" data-px-per-hour=\"%.17g\">",
                     kSketchWidth, kSketchHeight, kSketchWidth, kSketchHeight, sc.left, sc.top, sc.from, sc.pxPerUnit, sc.pxPerHour);
    s += kSketchStyle;
    append<512>(s, "<rect class=\"frame\" x=\"%.2f\" y=\"%.2f\" width=\"%.2f\" height=\"%.2f\"/>", sc.left, sc.top, sc.width, sc.height);
    appendAxes(s, j, sc);
    // Two passes over the same boxes: the selected ones come second, so a neighbour cannot hide
    // them.
    for (const SketchBox& b : j.boxes)
        if (!b.selected) appendBox(s, b, sc);
    for (const SketchBox& b : j.boxes)
        if (b.selected) appendBox(s, b, sc);
    // After the boxes, so that welds and seam stay visible across them.
    appendWelds(s, j, sc);
    s += "</svg>";
    return s;
}

}  // namespace pipeval::report
