/*
 * Reads spacing rules and clock positions, and finds which anomalies lie close enough to count as
 * one defect. Clock positions are hours in [0, 12), with 12:00 held as 0. groupInteracting sorts
 * the places into blocks of one pipe and surface, sweeps each block downstream and unites
 * interacting pairs in a DisjointSets, so a chain of neighbours becomes one group even when its
 * ends are far apart. boxOf then encloses the members of a group in one axial span and one arc.
 * Widths have to be in the unit of the diameter.
 */
#include "batch/interaction.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <numeric>

#include "batch/text.h"
#include "numeric/number_reader.h"

namespace pipeval::batch {

namespace {

std::optional<double> numberOf(std::string_view text) {
    if (trimmed(text).empty()) return std::nullopt;
    const NumberReading r = readNumber(text);
    if (r.outcome != NumberReading::Outcome::accepted || !std::isfinite(r.value)) return std::nullopt;
    return r.value;
}

bool endsWith(std::string_view s, std::string_view tail) {
    return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Two digits at s[at], or -1.
int twoDigits(std::string_view s, std::size_t at) {
    if (at + 2 > s.size() || !isDigit(s[at]) || !isDigit(s[at + 1])) return -1;
    return (s[at] - '0') * 10 + (s[at + 1] - '0');
}

// "h:mm", "hh:mm", "h:mm:ss" or "hh:mm:ss": the hours, or nullopt.
std::optional<double> hoursAndMinutes(std::string_view s) {
    // The colon may stand at index 1 or 2, and the text must then be exactly colon + 3 or colon +
    // 6 long, so anything trailing is refused.
    const std::size_t colon = s.find(':');
    if (colon == std::string_view::npos || colon == 0 || colon > 2) return std::nullopt;
    if (!std::all_of(s.begin(), s.begin() + colon, isDigit)) return std::nullopt;
    const bool withSeconds = s.size() == colon + 6 && s[colon + 3] == ':';
    if (s.size() != colon + 3 && !withSeconds) return std::nullopt;
    int hours = 0;
    for (std::size_t i = 0; i < colon; ++i) hours = hours * 10 + (s[i] - '0');
    const int minutes = twoDigits(s, colon + 1);
    const int seconds = withSeconds ? twoDigits(s, colon + 4) : 0;
    // twoDigits gives -1 for anything but two digits, so the tests for below 0 catch bad text as
    // well.
    if (hours > 12 || minutes < 0 || minutes > 59 || seconds < 0 || seconds > 59) return std::nullopt;
    // In seconds, so that h:mm:00 is the very double h:mm gives.
    return (hours % 12) + (minutes * 60 + seconds) / 3600.0;
}

// The field without a degree sign or "deg" at its end, or nullopt when it has none.
std::optional<std::string_view> withoutDegreeMark(std::string_view s) {
    // The UTF-8 sign ends in the byte 0xB0, so it is tried before the single byte; otherwise 0xC2
    // would stay behind in the number.
    for (std::string_view mark : {std::string_view("\xC2\xB0"), std::string_view("\xB0"), std::string_view("deg")})
        if (endsWith(s, mark)) return trimmed(s.substr(0, s.size() - mark.size()));
    return std::nullopt;
}

std::optional<double> clockOfDegrees(double degrees) {
    if (degrees < 0 || degrees > 360) return std::nullopt;
    // An hour is 30 degrees, so 90 gives 3. A full turn is 12:00 again and becomes 0.
    return degrees == 360 ? 0.0 : degrees / 30;
}

std::optional<double> clockOfHours(double hours) {
    // Values from 12 up to 13 are the first hour past 12:00, so 12.5 gives 0.5.
    if (hours < 0 || hours >= 13) return std::nullopt;
    return hours >= 12 ? hours - 12 : hours;
}

// The distance between two clock positions the short way round, in hours.
double shortWayRound(double a, double b) {
    // 11.5 and 0.5 are 11 hours apart one way and 1 the other. Both positions have to be within
    // one turn.
    const double apart = std::fabs(a - b);
    return std::min(apart, 12 - apart);
}

class DisjointSets {
public:
    explicit DisjointSets(std::size_t n) : parent_(n) { std::iota(parent_.begin(), parent_.end(), 0u); }
    std::uint32_t find(std::uint32_t x) {
        while (parent_[x] != x) {
            // Pointing x at its grandparent shortens the chain for later calls.
            parent_[x] = parent_[parent_[x]];
            x = parent_[x];
        }
        return x;
    }
    void unite(std::uint32_t a, std::uint32_t b) {
        a = find(a);
        b = find(b);
        // The smaller index becomes the root, so a parent is never above its child and find ends
        // at the lowest index of the set.
        if (a != b) parent_[std::max(a, b)] = std::min(a, b);
    }

private:
    std::vector<std::uint32_t> parent_;
};

// The anomalies in sweep order: by pipe, surface, then upstream end.
std::vector<std::uint32_t> sweepOrder(const std::vector<AnomalyPlace>& places) {
    std::vector<std::uint32_t> order(places.size());
    std::iota(order.begin(), order.end(), 0u);
    std::sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
        const AnomalyPlace& x = places[a];
        const AnomalyPlace& y = places[b];
        if (x.pipe != y.pipe) return x.pipe < y.pipe;
        if (x.surface != y.surface) return x.surface < y.surface;
        if (x.start != y.start) return x.start < y.start;
        // std::sort does not keep equal elements in order; the index settles equal starts, so the
        // result is fixed.
        return a < b;
    });
    return order;
}

bool sameBlock(const AnomalyPlace& a, const AnomalyPlace& b) { return a.pipe == b.pipe && a.surface == b.surface; }

// Unites every interacting pair of one pipe and surface, order[first, last).
// The window holds the anomalies seen so far whose downstream end is within
// the axial spacing of the current upstream end, nearest end on top.
void sweepBlock(const std::vector<AnomalyPlace>& places, const std::vector<std::uint32_t>& order, std::size_t first,
                std::size_t last, const PipeSize& pipe, const InteractionRule& rule, DisjointSets& sets) {
    const double spacing = rule.axialSpacing(pipe.t);
    auto endOf = [&](std::uint32_t i) { return places[i].start + places[i].length; };
    // The heap functions keep the greatest element in front, so ordering by later end brings the
    // earliest end there.
    auto laterEnd = [&](std::uint32_t a, std::uint32_t b) { return endOf(a) > endOf(b); };
    std::vector<std::uint32_t> window;  // a heap: the nearest downstream end in front
    for (std::size_t k = first; k < last; ++k) {
        const std::uint32_t i = order[k];
        // Starts never decrease within a block, so an anomaly too far behind this one is too far
        // behind all that follow. With a spacing of 1, an end at 10 is dropped once a start at 12
        // comes. The loop can stop at the first end within reach, as the rest of the heap ends no
        // earlier.
        while (!window.empty() && !withinSpacing(places[i].start - endOf(window.front()), spacing)) {
            std::pop_heap(window.begin(), window.end(), laterEnd);
            window.pop_back();
        }
        for (std::uint32_t j : window)
            if (interacts(places[i], places[j], pipe, rule)) sets.unite(i, j);
        // Added after the tests, so that an anomaly is never paired with itself and no pair is
        // tried twice.
        window.push_back(i);
        std::push_heap(window.begin(), window.end(), laterEnd);
    }
}

}  // namespace

std::optional<InteractionRule> parseInteractionRule(std::string_view text, std::string& error) {
    const std::string_view s = trimmed(text);
    InteractionRule rule;
    // "3t" gives a multiple of 3. "0t", or a prefix that is no number, falls through to the pair
    // form and ends in the error when there is no comma.
    if (!s.empty() && (s.back() == 't' || s.back() == 'T')) {
        const std::optional<double> k = numberOf(s.substr(0, s.size() - 1));
        if (k && *k > 0) {
            rule.wallMultiple = *k;
            return rule;
        }
    }
    const std::size_t comma = s.find(',');
    if (comma != std::string_view::npos) {
        const std::optional<double> axial = numberOf(s.substr(0, comma));
        const std::optional<double> circ = numberOf(s.substr(comma + 1));
        // Zero is accepted for a spacing, though not for the wall multiple above.
        if (axial && circ && *axial >= 0 && *circ >= 0) {
            rule.axial = *axial;
            rule.circumferential = *circ;
            return rule;
        }
    }
    error = "give a multiple of the wall (3t, 6t) or the axial and circumferential spacings "
            "(AXIAL,CIRC, e.g. 25.4,25.4) in the length unit";
    return std::nullopt;
}

std::optional<double> parseClock(std::string_view field, ClockUnit plainNumbers) {
    const std::string_view s = trimmed(field);
    // The field's own notation comes first: a colon means hours and minutes, a degree mark means
    // degrees, and plainNumbers decides only for a bare number. A bare 90 is 3 under degrees and
    // refused under hours.
    if (s.find(':') != std::string_view::npos) return hoursAndMinutes(s);
    if (const std::optional<std::string_view> degrees = withoutDegreeMark(s)) {
        const std::optional<double> v = numberOf(*degrees);
        return v ? clockOfDegrees(*v) : std::nullopt;
    }
    const std::optional<double> v = numberOf(s);
    if (!v) return std::nullopt;
    return plainNumbers == ClockUnit::degrees ? clockOfDegrees(*v) : clockOfHours(*v);
}

std::string clockText(double hours) {
    // Rounding before the wrap turns 11.995 h, or 719.7 minutes, into 720 and so into 12:00, never
    // 11:60.
    long minutes = std::lround(hours * 60) % 720;
    // The remainder keeps the sign of a negative position, so one turn is added.
    if (minutes < 0) minutes += 720;
    const long h = minutes / 60 == 0 ? 12 : minutes / 60;
    const long m = minutes % 60;
    std::string text = std::to_string(h) + ":";
    if (m < 10) text += '0';
    return text + std::to_string(m);
}

double arcPerHour(double D) { return std::numbers::pi * D / 12; }

double axialGap(double startA, double lengthA, double startB, double lengthB) {
    // Measured from the earlier end to the later start: spans 10 to 12 and 15 to 16 leave 3. An
    // overlap comes out negative and counts as 0.
    const double gap = std::max(startA, startB) - std::min(startA + lengthA, startB + lengthB);
    return std::max(0.0, gap);
}

double circumferentialGap(double clockA, double widthA, double clockB, double widthB, double D) {
    // The distance between centres less both half widths. With D = 12, clocks 11.5 and 0.5 and
    // widths of 1, it is 3.14 - 1 = 2.14.
    const double gap = shortWayRound(clockA, clockB) * arcPerHour(D) - widthA / 2 - widthB / 2;
    return std::max(0.0, gap);
}

bool interacts(const AnomalyPlace& a, const AnomalyPlace& b, const PipeSize& pipe, const InteractionRule& rule) {
    if (!sameBlock(a, b)) return false;
    return withinSpacing(axialGap(a.start, a.length, b.start, b.length), rule.axialSpacing(pipe.t)) &&
           withinSpacing(circumferentialGap(a.clock, a.width, b.clock, b.width, pipe.D),
                         rule.circumferentialSpacing(pipe.t));
}

std::vector<std::vector<std::uint32_t>> groupInteracting(const std::vector<AnomalyPlace>& places,
                                                         const std::vector<PipeSize>& pipes,
                                                         const InteractionRule& rule) {
    const std::vector<std::uint32_t> order = sweepOrder(places);
    DisjointSets sets(places.size());
    for (std::size_t first = 0; first < order.size();) {
        std::size_t last = first + 1;
        while (last < order.size() && sameBlock(places[order[first]], places[order[last]])) ++last;
        sweepBlock(places, order, first, last, pipes[places[order[first]].pipe], rule, sets);
        first = last;
    }
    // Members in index order; a set is a group once it has two members.
    std::vector<std::uint32_t> groupOfRoot(places.size(), UINT32_MAX);
    std::vector<std::vector<std::uint32_t>> groups;
    std::vector<std::uint32_t> byIndex(places.size());
    std::iota(byIndex.begin(), byIndex.end(), 0u);
    // Visiting the anomalies by row puts each group's members in row order, so that back() is the
    // last row in the sort of the groups below.
    std::sort(byIndex.begin(), byIndex.end(),
              [&](std::uint32_t a, std::uint32_t b) { return places[a].row < places[b].row; });
    std::vector<std::uint32_t> size(places.size(), 0);
    for (std::uint32_t i : byIndex) ++size[sets.find(i)];
    for (std::uint32_t i : byIndex) {
        const std::uint32_t root = sets.find(i);
        if (size[root] < 2) continue;
        if (groupOfRoot[root] == UINT32_MAX) {
            groupOfRoot[root] = static_cast<std::uint32_t>(groups.size());
            groups.emplace_back();
        }
        groups[groupOfRoot[root]].push_back(i);
    }
    std::sort(groups.begin(), groups.end(), [&](const auto& a, const auto& b) {
        return places[a.back()].row < places[b.back()].row;
    });
    return groups;
}

BoxDefect boxOf(const std::vector<AnomalyPlace>& places, const std::vector<std::uint32_t>& members, double D) {
    BoxDefect box;
    // The list must not be empty. The strict comparisons below keep the member listed earlier when
    // two tie.
    box.firstMember = box.deepestMember = members.front();
    double end = places[members.front()].start + places[members.front()].length;
    for (std::uint32_t i : members) {
        const AnomalyPlace& a = places[i];
        if (a.start < places[box.firstMember].start) box.firstMember = i;
        if (a.depth > places[box.deepestMember].depth) box.deepestMember = i;
        end = std::max(end, a.start + a.length);
    }
    box.start = places[box.firstMember].start;
    box.length = end - box.start;
    box.depth = places[box.deepestMember].depth;

    // The smallest covering arc begins where some member's arc begins: from
    // the k-th begin (in clock order) it must reach every later member's end,
    // and every earlier member's end one turn on. Arcs in inches round the
    // outside from 12:00, so that a width comes back as it was given.
    struct Arc {
        double begin, end;  // begin in [0, circumference), end = begin + width
    };
    const double perHour = arcPerHour(D);
    const double circumference = 12 * perHour;
    std::vector<Arc> arcs;
    arcs.reserve(members.size());
    for (std::uint32_t i : members) {
        const double width = std::min(places[i].width, circumference);
        double begin = std::fmod(places[i].clock * perHour - width / 2, circumference);
        // fmod keeps the sign, so an arc that begins before 12:00 comes out negative and is moved
        // up one turn.
        if (begin < 0) begin += circumference;
        arcs.push_back({begin, begin + width});
    }
    std::sort(arcs.begin(), arcs.end(), [](const Arc& a, const Arc& b) { return a.begin < b.begin; });
    const std::size_t n = arcs.size();
    // -1e300 stands for "no arc", so that it loses to a real end in each maximum.
    std::vector<double> laterReach(n + 1, -1e300);  // the furthest end of arcs k..n-1
    for (std::size_t k = n; k-- > 0;) laterReach[k] = std::max(laterReach[k + 1], arcs[k].end);
    double earlierReach = -1e300;  // the furthest end of arcs 0..k-1
    // The full ring is the fallback and stays when no starting point gives a shorter arc.
    double best = circumference;
    double bestBegin = arcs.front().begin;
    for (std::size_t k = 0; k < n; ++k) {
        // On a circumference of 12, take arcs from 0.2 to 1.2 and from 11 to 12.5. Starting at 0.2
        // the span is 12.3; starting at 11 it is max(12.5, 1.2 + 12) - 11 = 2.2, which wins.
        const double span = std::max(laterReach[k], earlierReach + circumference) - arcs[k].begin;
        if (span < best) {
            best = span;
            bestBegin = arcs[k].begin;
        }
        earlierReach = std::max(earlierReach, arcs[k].end);
    }
    box.width = best;
    // The arc may run past 12:00, so its centre is wrapped: in the example above 11 + 1.1 = 12.1
    // becomes 0.1.
    box.clock = std::fmod((bestBegin + best / 2) / perHour, 12.0);
    return box;
}

}  // namespace pipeval::batch
