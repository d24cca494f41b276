#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/methods/method.h"
#include "engine/outcome.h"

namespace pipeval::report {

// What a chart shows of an assessed anomaly. A record carries several of the
// screen's verdict lines at once; its mark shows the gravest.
enum class Verdict : std::uint8_t { safe, reduce, over80, under10 };
constexpr int kVerdicts = 4;
Verdict verdictOf(const Outcome& o);
const char* verdictName(Verdict v);   // "safe", "reduce", "depth above 80 %", "at most 10 %"
const char* verdictClass(Verdict v);  // CSS/SVG class: "safe", "reduce", "over80", "under10"

// The five pipe values that make one acceptance chart, and its SMTS when a
// chart draws the curve of a method that takes it.
struct Pipe {
    double MAOP = 0, D = 0, t = 0, SMYS = 0, F = 0;
    std::optional<double> SMTS{};
    bool operator==(const Pipe&) const = default;
};
Pipe pipeOf(const Inputs& in);
std::string pipeTitle(const Pipe& p);  // "MAOP 1000 psi, D 24 in, t .375 in, SMYS 52000 psi, F .72"

// One point of the allowable-depth curve: the depth the depth line prints
// for a defect of length L on this pipe, or no point when the engine stops
// before the depth line.
struct CurvePoint {
    double L = 0;
    double depth = 0;
    std::string text;  // as the depth line prints it: "0.2020"
    bool shown = false;
};
std::vector<CurvePoint> allowableDepthCurve(const Pipe& pipe, std::span<const double> lengths);
// The same of another method: the depth at which its safe pressure comes down
// to MAOP (methods::methodAllowableDepth); text empty.
std::vector<CurvePoint> methodDepthCurve(const Pipe& pipe, methods::Method m, double dnvModelFactor,
                                         std::span<const double> lengths);
// n lengths from lo to hi, evenly spaced (or evenly in log10 when logarithmic).
std::vector<double> lengthGrid(double lo, double hi, bool logarithmic, int n);

// An anomaly drawn with its tooltip, and one drawn without (a plain mark in
// the path of its verdict).
struct LabelledMark {
    double L = 0, d = 0;
    Verdict verdict = Verdict::safe;
    std::string tooltip;
};
struct PlainMark {
    float L = 0, d = 0;
    Verdict verdict = Verdict::safe;
};

struct ChartData {
    Pipe pipe;
    std::uint64_t anomalies = 0;  // records of this pipe drawn (with a verdict), group boxes included
    std::vector<LabelledMark> labelled;
    std::vector<PlainMark> plain;
    std::string note;  // printed under the title when not empty
    std::string title;  // the pipe as the list gives it; empty: pipeTitle(pipe)
    std::uint64_t groups = 0;  // of the records drawn, the boxes of interacting anomalies
    // The methods beside the classic one whose allowable-depth curves it draws.
    std::vector<methods::Method> methods{};
    double dnvModelFactor = methods::kDnvModelFactor;
};

// The chart's axes: defect length on x (log10 when the lengths span more than
// two decades), depth in inches on y with a second axis in % of the wall.
struct Axes {
    bool logX = false;
    double xMin = 0, xMax = 1;  // in inches (decade bounds when logX)
    double yMax = 1;            // inches; y starts at 0
};
Axes axesFor(const ChartData& chart);

constexpr int kCurvePoints = 241;

// The chart as an <svg> element (standalone: with the XML prolog and
// namespace for a file of its own).
std::string acceptanceChartSvg(const ChartData& chart, bool standalone);
// Several charts stacked in one standalone SVG document.
std::string acceptanceChartsSvg(std::span<const ChartData> charts, const std::string& footnote);

// What the other charts of a report share with the acceptance charts: the
// width of a chart and its margins, an <svg> element of that width with the
// charts' style, the round steps of an axis, a tick's text.
struct ChartFrame {
    static constexpr double width = 820, left = 72, right = 72, top = 56, bottom = 64;
    static constexpr double height = 380;  // the other charts' (the acceptance charts are taller)
};
std::string svgOpen(double height, bool standalone);
double niceCeiling(double v);  // 1, 2, 2.5 or 5 times a power of ten, at least v
std::string tickText(double v);

std::string escapeXml(std::string_view text);
inline std::string html(std::string_view text) { return escapeXml(text); }  // a page's text, escaped alike
std::string shownNumber(double value);  // the free-format text without the sign space

}  // namespace pipeval::report
