/*
 * Collects welds and anomalies, then combines the anomalies' probabilities of exceedance for each
 * pipe joint and, when a segment length is set, for each stretch of that length. Welds and
 * anomalies may be added in any order, because rows() sorts and assigns them only when called.
 * Anomalies without a usable distance go into a separate sum and end in one last row. segmentsCsv
 * turns the rows into text.
 */
#include "batch/segments.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

#include "batch/shortest_text.h"

namespace pipeval::batch {

namespace {

using Cumulative = std::array<CumulativeProbability, kLimits>;

void addTo(Cumulative& c, const Probabilities& p) {
    for (std::size_t i = 0; i < kLimits; ++i) c[i].add(p[i]);
}

// A sum that is not complete gives NaN, so a missing probability is not passed off as a low one.
Probabilities valuesOf(const Cumulative& c) {
    Probabilities p{};
    for (std::size_t i = 0; i < kLimits; ++i)
        p[i] = c[i].complete() ? c[i].value() : std::numeric_limits<double>::quiet_NaN();
    return p;
}

}  // namespace

Probabilities probabilitiesOf(const Exceedance& e) {
    constexpr double none = std::numeric_limits<double>::quiet_NaN();
    if (!e.computed) return {none, none, none, none};
    return {e.poe80, e.poeMAOP, e.poe80T, e.poeMAOPT};
}

void SegmentTally::addWeld(double at, std::string distance, std::string label) {
    welds_.push_back({at, std::move(distance), std::move(label)});
}

void SegmentTally::addAnomaly(std::optional<double> at, const Exceedance& e) {
    // A NaN distance has no place among sorted welds, and an infinite one could not be turned into
    // a stretch number.
    if (at && std::isfinite(*at)) {
        anomalies_.push_back({*at, probabilitiesOf(e)});
        return;
    }
    addTo(unplaced_, probabilitiesOf(e));
    ++unplacedCount_;
}

std::vector<SegmentTally::Row> SegmentTally::rows() const {
    // A sorted copy leaves the tally unchanged, so more can be added and rows() called again.
    // Welds at equal distances keep the order they were added in.
    std::vector<Weld> welds = welds_;
    std::stable_sort(welds.begin(), welds.end(), [](const Weld& a, const Weld& b) { return a.at < b.at; });
    // Joint k + 1 starts at weld k; joint 0 is the stretch before the first weld.
    std::vector<Cumulative> joints(welds.size() + 1);
    std::vector<std::size_t> counts(welds.size() + 1);
    std::map<long long, std::pair<Cumulative, std::size_t>> stretches;
    for (const Placed& a : anomalies_) {
        // upper_bound finds the first weld strictly after the anomaly, so one exactly at a weld
        // belongs to the joint that starts there. With welds at 10 and 20, distance 5 gives joint
        // 0, 10 gives 1 and 20 gives 2.
        const auto after = std::upper_bound(welds.begin(), welds.end(), a.at,
                                            [](double at, const Weld& w) { return at < w.at; });
        const auto joint = static_cast<std::size_t>(after - welds.begin());
        addTo(joints[joint], a.p);
        ++counts[joint];
        if (segmentLength_) {
            // floor rounds downwards for negative distances too: with a length of 100, -5 falls in
            // stretch -1, from -100 to 0. Only stretches with an anomaly get an entry, and the map
            // keeps them in order of distance.
            auto& [c, n] = stretches[static_cast<long long>(std::floor(a.at / *segmentLength_))];
            addTo(c, a.p);
            ++n;
        }
    }
    std::vector<Row> rows;
    // The stretch before the first weld has a row only if it holds anomalies, or if there are no
    // welds and it is the whole list. Later joints have a row even when empty.
    if (counts[0] > 0 || welds.empty())
        rows.push_back({"joint", "", welds.empty() ? "" : welds[0].distance, "", counts[0], valuesOf(joints[0])});
    for (std::size_t k = 0; k < welds.size(); ++k)
        rows.push_back({"joint", welds[k].distance, k + 1 < welds.size() ? welds[k + 1].distance : "",
                        welds[k].label, counts[k + 1], valuesOf(joints[k + 1])});
    for (const auto& [index, stretch] : stretches) {
        const double from = static_cast<double>(index) * *segmentLength_;
        rows.push_back({"segment", shortestText(from), shortestText(from + *segmentLength_), "", stretch.second,
                        valuesOf(stretch.first)});
    }
    if (unplacedCount_ > 0) rows.push_back({"unplaced", "", "", "", unplacedCount_, valuesOf(unplaced_)});
    return rows;
}

namespace {

// A field as CSV writes it: quoted when it holds a comma, a quote or a line break.
std::string csvField(const std::string& s) {
    if (s.find_first_of(",\"\r\n") == std::string::npos) return s;
    std::string q = "\"";
    for (char c : s) q += c == '"' ? std::string("\"\"") : std::string(1, c);
    return q + "\"";
}

}  // namespace

std::string segmentsCsv(const std::vector<SegmentTally::Row>& rows, bool atHorizon) {
    std::string out = "kind,from,to,upstream_weld,anomalies,POE_80,POE_MAOP";
    out += atHorizon ? ",POE_80_T,POE_MAOP_T\n" : "\n";
    for (const SegmentTally::Row& r : rows) {
        out += r.kind + "," + csvField(r.from) + "," + csvField(r.to) + "," + csvField(r.weld) + "," +
               std::to_string(r.anomalies);
        // Relies on the order set in probabilitiesOf: the two values without a horizon come first.
        for (std::size_t i = 0; i < (atHorizon ? kLimits : 2); ++i) out += "," + probabilityText(r.cumulative[i]);
        out += "\n";
    }
    return out;
}

}  // namespace pipeval::batch
