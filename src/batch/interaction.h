#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pipeval::batch {

// Interacting anomalies: neighbouring metal-loss areas on one pipe that are
// assessed together as one defect. Lengths are in inches, clock positions in
// hours [0, 12) clockwise from 12:00.

// The spacing two anomalies may be apart on each axis and still interact:
// a multiple of the wall ("3t", "6t") or fixed distances ("AXIAL,CIRC").
struct InteractionRule {
    double wallMultiple = 0;    // > 0: wallMultiple * t on both axes
    double axial = 0;           // fixed spacings, when wallMultiple is 0 (in the unit given)
    double circumferential = 0;

    double axialSpacing(double t) const { return wallMultiple > 0 ? wallMultiple * t : axial; }
    double circumferentialSpacing(double t) const {
        return wallMultiple > 0 ? wallMultiple * t : circumferential;
    }
};

// "3t", "6t" (any positive multiple of t), or "AXIAL,CIRC" (two numbers >= 0
// in the input's length unit, converted by the caller). nullopt with what
// to give instead when the text is neither.
std::optional<InteractionRule> parseInteractionRule(std::string_view text, std::string& error);

// Gaps within this much of the spacing count as at the spacing: decimal
// distances in metres or feet do not convert to inches exactly.
inline constexpr double kSpacingSlack = 1e-6;  // in
inline bool withinSpacing(double gap, double spacing) { return gap <= spacing + kSpacingSlack; }

// How a clock field that is a plain number reads.
enum class ClockUnit : std::uint8_t { hours, degrees };

// A clock position: "hh:mm" or "hh:mm:ss" (0:00 to 12:59:59, the hours in
// one digit or two), decimal hours ("10.5") or
// degrees ("315" with a degree column, or "315°", "315deg" in any column);
// 12:00 and 0:00 are the same place. nullopt when the field is none of
// these, or outside 0..12 hours / 0..360 degrees.
std::optional<double> parseClock(std::string_view field, ClockUnit plainNumbers);

// "hh:mm" to the nearest minute (12:00 for the top).
std::string clockText(double hours);

// The arc of one clock hour on the outside surface: pi * D / 12.
double arcPerHour(double D);

// The gap between the axial spans [start, start + length] (0 when they overlap).
double axialGap(double startA, double lengthA, double startB, double lengthB);

// The arc between the two centres the short way round, less half of each
// width (0 when that is negative).
double circumferentialGap(double clockA, double widthA, double clockB, double widthB, double D);

// Where a record of the input lies, in inches and clock hours, or why it
// cannot be placed (and so is not grouped).
struct PlaceReading {
    bool ok = false;
    double start = 0;     // upstream end
    double clock = 0;     // centre
    double width = 0;     // arc width
    std::string surface;  // "internal", "external", another text as written (lower case), or ""
    std::string problem;  // "not grouped: no distance (column \"Log distance [m]\" is empty)", ...
};

// What grouping needs of one anomaly. `pipe` and `surface` are small
// integers standing for the pipe (MAOP, D, t, SMYS, F as assessed) and the
// surface; anomalies interact only within one pipe and one surface.
struct AnomalyPlace {
    std::uint32_t row = 0;      // the record's place in the input (output order)
    std::uint32_t pipe = 0;
    std::uint32_t surface = 0;
    double start = 0;   // upstream end, in
    double length = 0;  // in
    double clock = 0;   // centre, hours
    double width = 0;   // arc width, in
    double depth = 0;   // in, as assessed
};

// The pipe's diameter and wall, for the arcs and the wall multiples.
struct PipeSize {
    double D = 0;
    double t = 0;
};

// True when the two anomalies interact under the rule (same pipe, same surface, both gaps at most the spacing).
bool interacts(const AnomalyPlace& a, const AnomalyPlace& b, const PipeSize& pipe, const InteractionRule& rule);

// The groups of two or more interacting anomalies (transitively): each
// group's indices into `places`, in row order; the groups ordered by their
// last member's row. Sorts by pipe, surface and upstream end, then sweeps a
// window of the anomalies whose downstream end is within the axial spacing.
std::vector<std::vector<std::uint32_t>> groupInteracting(const std::vector<AnomalyPlace>& places,
                                                         const std::vector<PipeSize>& pipes,
                                                         const InteractionRule& rule);

// A group as one defect, by the box rule: from the first upstream end to the
// last downstream end, the deepest member's depth, and the smallest arc that
// covers every member.
struct BoxDefect {
    double start = 0;
    double length = 0;
    double depth = 0;
    double clock = 0;  // centre of the covering arc, hours
    double width = 0;  // the covering arc, in (at most the circumference)
    std::uint32_t firstMember = 0;   // index of the member whose upstream end is first
    std::uint32_t deepestMember = 0; // index of the deepest member (the first of equals)
};
BoxDefect boxOf(const std::vector<AnomalyPlace>& places, const std::vector<std::uint32_t>& members, double D);

}  // namespace pipeval::batch
