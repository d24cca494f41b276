#pragma once
// The joint of a dig sheet unrolled: the pipe's surface cut along 12:00 and
// laid flat, axial position from the upstream girth weld across, clock
// position down, with the welds, the seam and the anomalies of the joint.
#include <optional>
#include <string>
#include <vector>

namespace pipeval::report {

// One anomaly drawn: its upstream end and length along the pipe (in the
// distance unit of the list), its clock position (centre, hours) and width
// (in hours of arc); without a clock position it is drawn as a band across
// the whole circumference.
struct SketchBox {
    double start = 0;
    double length = 0;
    std::optional<double> clock;
    double widthHours = 0;
    std::string label;
    bool selected = false;
};

struct JointSketch {
    double from = 0, to = 0;  // the axial span drawn: the joint's welds, or a window about the anomaly
    bool upstreamWeld = false, downstreamWeld = false;  // whether each end is a girth weld
    std::string upstreamLabel, downstreamLabel;
    std::optional<double> seamClock;  // the long seam, hours
    std::string distanceUnit = "m";
    std::vector<SketchBox> boxes;
};

// The plot's geometry, which the SVG also carries as data-* attributes so
// that a reader can check a box's place: x = left + (position - from) *
// pxPerUnit, y = top + clock * pxPerHour (12:00 at the top and bottom edges).
struct SketchScale {
    double left = 0, top = 0, width = 0, height = 0;
    double from = 0, pxPerUnit = 1, pxPerHour = 1;
    double x(double position) const { return left + (position - from) * pxPerUnit; }
    double y(double hours) const { return top + hours * pxPerHour; }
};
SketchScale sketchScale(const JointSketch& sketch);

// The sketch as an inline <svg> element.
std::string jointSketchSvg(const JointSketch& sketch);

}  // namespace pipeval::report
