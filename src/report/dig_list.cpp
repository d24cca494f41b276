/*
 * Turns a stream of assessed records into a dig list: records to act on ranked worst first, then
 * run-time errors before a verdict, then records not assessed. DigCollector needs begin first,
 * then add for the records in input order, a group's record after its members, and finish before
 * its results are read. add puts a record into at most one of the three lists and also keeps
 * landmarks, boxes, group summaries and member coordinates. locate and sketchOf then look up an
 * entry's surroundings, and digLineOf turns an entry into cells that line up with digListHeader
 * and digListNumbers.
 */
#include "report/dig_list.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "batch/interaction.h"
#include "batch/output.h"
#include "report/traceability.h"

namespace pipeval::report {

using batch::Action;
using batch::AssessedRecord;
using batch::Quantity;
using batch::RecordStatus;

namespace {

double erfOf(const AssessedRecord& r) { return repairFactor(r.outcome); }

// A record that failed at run time still has a verdict if it got as far as shownA first.
bool verdictKnown(const AssessedRecord& r) { return r.assessed() && r.outcome.reached(Stage::shownA); }

// Ranked: the records to act on, and every record that ended in a run-time
// error once its verdict was known.
bool isRanked(const AssessedRecord& r) {
    // This test must come first: actionOf below is told that the record was assessed, which
    // verdictKnown has just established.
    if (!verdictKnown(r)) return false;
    const Action a = batch::actionOf(r.outcome, true);
    return a == Action::repair || a == Action::reduce || r.status == RecordStatus::runtimeError;
}

std::string columnUnit(const batch::ColumnMap& map, Quantity q) {
    const auto& c = map.column(q);
    if (!c || c->unit == batch::Unit::none) return "";
    return c->unit == batch::Unit::percent ? " % t" : std::string(" ") + batch::unitName(c->unit);
}

// The list's own text is kept instead of the parsed number, so 35 in a percent column reads "35 %
// t". An empty field stays empty rather than showing a lone unit.
std::string reportedField(const AssessedRecord& r, const batch::ColumnMap& map, Quantity q) {
    const auto& c = map.column(q);
    if (!c) return "";
    const std::string_view text = batch::fieldOf(r.input, c->index);
    return text.empty() ? "" : std::string(text) + columnUnit(map, q);
}

// The decimal difference of the two distances as the list writes them, or
// the difference of their values rounded for reading.
std::string distanceBetween(const std::string& later, double laterAt, const batch::Landmark& earlier, bool comma) {
    // Subtracting the written digits avoids binary rounding; the fallback, rounded to three
    // places, is for when decimalDifference gives nothing.
    if (auto exact = batch::decimalDifference(later, earlier.distance, comma)) return *exact;
    return readableNumber(laterAt - earlier.at, 3);
}

// "2:ML-1;3:ML-2" -> "ML-1, ML-2" (a member without an ID by its line).
std::string memberIds(const std::string& members) {
    std::string out;
    std::size_t i = 0;
    while (i < members.size()) {
        std::size_t end = members.find(';', i);
        if (end == std::string::npos) end = members.size();
        std::string m = members.substr(i, end - i);
        std::size_t colon = m.find(':');
        out += (out.empty() ? "" : ", ") + (colon == std::string::npos ? "line " + m : m.substr(colon + 1));
        i = end + 1;
    }
    return out;
}

}  // namespace

std::string idOf(const DigEntry& e) {
    if (e.kind == batch::RecordKind::group) return "group " + std::to_string(e.groupId);
    return e.id.empty() ? "line " + std::to_string(e.line) : e.id;
}

RankingKey erfRanking() {
    // digListRule sets the rule text in the middle of a sentence, so it starts in lower case and
    // has no full stop.
    return {"ERF",
            "ranked by ERF = MAOP / P_safe (the engine's figures), highest first; equal ERF: input order",
            erfOf};
}

namespace {

// MAOP over the governing method's safe pressure; the classic ERF where no method governs.
double governingErfOf(const AssessedRecord& r) {
    if (!r.methods.governing) return erfOf(r);
    const double safe = r.methods.governingPsafe;
    // With MAOP 1000 and a safe pressure of 800 the key is 1.25. A safe pressure of zero or less
    // gives infinity, which puts the record ahead of every finite key.
    return safe > 0 ? r.inputs.MAOP / safe : INFINITY;
}

}  // namespace

RankingKey governingRanking() {
    return {"ERF_governing",
            "ranked by ERF_governing = MAOP / the safe pressure of the governing method (--governing; the classic "
            "ERF where no method governs), highest first; equal ERF: input order",
            governingErfOf};
}

RankingKey rankingOf(const batch::BatchOptions& options) {
    return options.methods.any() ? governingRanking() : erfRanking();
}

DigContext digContextOf(const batch::ColumnMap& map, const batch::BatchOptions& options) {
    DigContext c;
    c.columns = batch::findLocationColumns(map, options);
    c.units = listUnitsOf(map, options);
    c.inchesPerDistanceUnit = c.columns.place.inchesPerDistanceUnit;
    c.decimalComma = options.decimalComma;
    c.depthTolerance = options.depthTolerance;
    c.lengthTolerance = options.lengthTolerance;
    if (!options.exceedance) return c;
    // The count selects from the front of digListHeader's four names: 2 gives POE_80 and POE_MAOP,
    // 4 adds the two ending in _T.
    c.probabilities = options.exceedance->atHorizon() ? 4 : 2;
    std::vector<std::pair<std::string, std::string>> model = {
        {"tool tolerance", "--tool-tolerance"}, {"bias", "--tool-bias"}, {"length", "--length-tolerance-spec"},
        {"method", "--poe-method"}};
    if (options.exceedance->atHorizon())
        model.insert(model.end(), {{"growth", "--growth-rate"}, {"growth sigma", "--growth-sigma"}, {"horizon", "--horizon"}});
    for (const auto& [label, option] : model) c.probabilityModel.emplace_back(label, effectiveBatchOption(option, options));
    return c;
}

DigCollector::DigCollector(DigLimits limits, RankingKey ranking)
    : limits_(limits), ranking_(std::move(ranking)), ranked_(limits.ranked) {}

// The map is kept by pointer, not copied, so it must outlive the calls to add; add and entryOf
// depend on what is set here.
void DigCollector::begin(const batch::ColumnMap& map, const batch::BatchOptions& options) {
    map_ = &map;
    context_ = digContextOf(map, options);
}

DigEntry DigCollector::entryOf(const AssessedRecord& r) const {
    const batch::LocationColumns& c = context_.columns;
    const batch::InputRecord& in = r.input;
    DigEntry e;
    // A group's record follows its members, so it takes the line of the last anomaly added.
    e.line = r.group.kind == batch::RecordKind::group ? lastLine_ : in.line;
    e.status = r.status;
    e.kind = r.group.kind;
    e.groupId = r.group.groupId;
    e.members = r.group.members;
    e.action = batch::actionOf(r.outcome, r.assessed());
    e.poe = batch::probabilitiesOf(r.exceedance);
    e.id = batch::fieldOf(in, c.place.id);
    std::string type(batch::fieldOf(in, map_->featureType));
    std::string identification(batch::fieldOf(in, map_->identification));
    e.type = type.empty() ? identification : identification.empty() ? type : type + " / " + identification;
    e.distance = batch::fieldOf(in, c.place.distance);
    e.at = batch::numberOf(in, c.place.distance, context_.decimalComma);
    e.clock = batch::fieldOf(in, c.place.clock);
    if (c.place.clock) {
        // The comma is replaced in a copy for parseClock, while e.clock keeps the text as the list
        // writes it.
        std::string clock = e.clock;
        if (context_.decimalComma) std::replace(clock.begin(), clock.end(), ',', '.');
        e.clockHours = batch::parseClock(clock, c.place.clockUnit);
    }
    e.surface = batch::fieldOf(in, c.place.surface);
    e.width = batch::fieldOf(in, c.place.width);
    if (auto w = batch::numberOf(in, c.place.width, context_.decimalComma))
        e.widthInches = batch::toMethodUnit(*w, c.place.widthUnit);
    e.latitude = batch::fieldOf(in, c.latitude);
    e.longitude = batch::fieldOf(in, c.longitude);
    e.weldNumber = batch::fieldOf(in, c.weldNumber);
    e.weldDistance = batch::fieldOf(in, c.weldDistance);
    e.reportedDepth = reportedField(r, *map_, Quantity::d);
    e.reportedLength = reportedField(r, *map_, Quantity::L);
    e.known = r.known;
    e.inputs = r.inputs;
    e.verdict = verdictKnown(r);
    if (e.verdict) {
        e.safe = r.outcome.Psafe.text.str();
        e.erf = batch::erfText(r.outcome);
    }
    // The entry gets its own copy of the outcome when the limits ask for it; it is held by shared
    // pointer, so copying the entry later does not copy the outcome.
    if (r.assessed() && limits_.outcomes) e.outcome = std::make_shared<const Outcome>(r.outcome);
    e.key = r.assessed() && ranking_.of ? ranking_.of(r) : 0;
    if (r.status != RecordStatus::ok) e.reason = r.reason;
    if (r.status == RecordStatus::runtimeError) e.errorIn = calculationName(calculationOf(r.outcome.failedAt));
    // A group takes its coordinates from its first member, overriding what its own record held.
    // add must therefore build the entry before it erases that member's place.
    if (auto first = firstMembers_.find(e.groupId); e.kind == batch::RecordKind::group && first != firstMembers_.end()) {
        e.latitude = first->second.latitude;
        e.longitude = first->second.longitude;
    }
    return e;
}

void DigCollector::add(const AssessedRecord& r) {
    if (r.group.kind == batch::RecordKind::anomaly) landmarks_.add(r.input, *map_, context_.columns);
    // Group number 0 means that the anomaly belongs to no group.
    if (r.group.kind == batch::RecordKind::anomaly && r.group.groupId) keepMemberPlace(r);
    if (r.group.kind == batch::RecordKind::group) keepGroup(r);
    if (r.assessed() && r.group.kind == batch::RecordKind::anomaly) keepBox(r);
    if (isRanked(r)) {
        const double key = ranking_.of(r);
        // Equal keys in input order: a group's record after its last member.
        const bool group = r.group.kind == batch::RecordKind::group;
        const std::uint64_t order = 2 * std::uint64_t(group ? lastLine_ : r.input.line) + (group ? 1 : 0);
        // Building an entry copies many fields, so it is done only for a record the ranking would
        // keep; otherwise add is called with an empty entry.
        if (ranked_.wouldKeep(key, order)) ranked_.add(key, order, entryOf(r));
        else ranked_.add(key, order, {});
    } else if (r.status == RecordStatus::runtimeError) {
        // The counter rises for each such record while the entries stop at the limit, so the total
        // stays known.
        if (unrankedCount_++ < limits_.unranked) unranked_.push_back(entryOf(r));
    } else if (r.status == RecordStatus::invalid) {
        if (invalidCount_++ < limits_.invalid) invalid_.push_back(entryOf(r));
    }
    // A group's record has to see the line of its last member, so group records leave this
    // unchanged.
    if (r.group.kind == batch::RecordKind::anomaly) lastLine_ = r.input.line;
    // The member's place was needed until the group's entry was built; erasing it here keeps the
    // map to groups whose own record has yet to come.
    if (r.group.kind == batch::RecordKind::group) firstMembers_.erase(r.group.groupId);
}

void DigCollector::keepBox(const AssessedRecord& r) {
    // A limit of 0 turns the boxes off, and then none counts as dropped.
    if (limits_.boxes == 0) return;
    const batch::LocationColumns& c = context_.columns;
    const auto at = batch::numberOf(r.input, c.place.distance, context_.decimalComma);
    if (!at) return;
    if (boxes_.size() >= limits_.boxes) {
        ++boxesDropped_;
        return;
    }
    // NaN marks an unknown clock, which sketchOf tests for, and 0 an unknown width. The length is
    // divided to match the unit of the start.
    Box b{*at, float(r.inputs.L / context_.inchesPerDistanceUnit), NAN, 0, std::uint32_t(r.input.line)};
    std::string clock(batch::fieldOf(r.input, c.place.clock));
    if (context_.decimalComma) std::replace(clock.begin(), clock.end(), ',', '.');
    if (auto h = c.place.clock ? batch::parseClock(clock, c.place.clockUnit) : std::nullopt) b.clock = float(*h);
    // The width becomes clock hours: the converted width over the arc of one hour. The diameter
    // must be above 0 because the arc depends on it.
    if (auto w = batch::numberOf(r.input, c.place.width, context_.decimalComma); w && r.inputs.D > 0)
        b.width = float(batch::toMethodUnit(*w, c.place.widthUnit) / batch::arcPerHour(r.inputs.D));
    boxes_.push_back(b);
}

// A group's record has the place of the member that starts first, but not
// its coordinates: those come from the members, which come before it.
void DigCollector::keepMemberPlace(const AssessedRecord& r) {
    const batch::LocationColumns& c = context_.columns;
    const auto at = batch::numberOf(r.input, c.place.distance, context_.decimalComma);
    if (!at || !c.latitude || !c.longitude) return;
    auto [it, added] = firstMembers_.try_emplace(r.group.groupId);
    // The member with the smallest distance wins, and on a tie the earlier one stays: of 120.5,
    // 118.2 and another 118.2, the second is kept.
    if (!added && it->second.at <= *at) return;
    it->second = {*at, std::string(batch::fieldOf(r.input, c.latitude)), std::string(batch::fieldOf(r.input, c.longitude))};
}

void DigCollector::keepGroup(const AssessedRecord& r) {
    // Bounds the memory; for a group that comes after this many, group() returns a null pointer.
    if (groups_.size() >= 100000) return;
    GroupSummary g;
    const batch::LocationColumns& c = context_.columns;
    g.distance = batch::fieldOf(r.input, c.place.distance);
    g.clock = batch::fieldOf(r.input, c.place.clock);
    g.width = batch::fieldOf(r.input, c.place.width);
    g.members = r.group.members;
    g.d = r.inputs.d;
    g.L = r.inputs.L;
    if (r.assessed() && r.outcome.reached(Stage::shownA)) {
        g.safe = r.outcome.Psafe.text.str();
        g.erf = batch::erfText(r.outcome);
    }
    g.action = batch::actionOf(r.outcome, r.assessed());
    groups_[r.group.groupId] = std::move(g);
}

void DigCollector::finish() {
    landmarks_.finish();
    rankedSorted_ = ranked_.takeWorstFirst();
    // sketchOf finds its first box by binary search and stops at the first one beyond the joint,
    // and both need this order.
    std::sort(boxes_.begin(), boxes_.end(), [](const Box& a, const Box& b) { return a.start < b.start; });
}

const GroupSummary* DigCollector::group(std::uint32_t id) const {
    auto it = groups_.find(id);
    return it == groups_.end() ? nullptr : &it->second;
}

Location DigCollector::locate(const DigEntry& e) const {
    Location where;
    const bool comma = context_.decimalComma;
    // Without a position there is nothing to search from, and the neighbours stay unset.
    if (e.at) {
        const auto welds = landmarks_.welds(*e.at);
        const auto fittings = landmarks_.fittings(*e.at);
        where.weldUp = welds.upstream;
        where.weldDown = welds.downstream;
        where.fittingUp = fittings.upstream;
        where.fittingDown = fittings.downstream;
        if (where.weldUp) where.fromWeldUp = distanceBetween(e.distance, *e.at, *where.weldUp, comma);
        if (where.fittingUp) where.fromFittingUp = distanceBetween(e.distance, *e.at, *where.fittingUp, comma);
        // The operands swap for landmarks ahead, so the distance stays positive: a weld at 1210
        // and an anomaly at 1204.35 give 5.65.
        auto ahead = [&](const batch::Landmark& l) {
            if (auto exact = batch::decimalDifference(l.distance, e.distance, comma)) return *exact;
            return readableNumber(l.at - *e.at, 3);
        };
        if (where.weldDown) where.toWeldDown = ahead(*where.weldDown);
        if (where.fittingDown) where.toFittingDown = ahead(*where.fittingDown);
    }
    if (where.weldUp) {
        where.weldLabel = where.weldUp->label;
        where.fromWeld = where.fromWeldUp;
    } else if (!e.weldNumber.empty() || !e.weldDistance.empty()) {
        // No weld rows before it: the tally's own weld number and distance.
        where.weldLabel = e.weldNumber;
        where.fromWeld = e.weldDistance;
    }
    return where;
}

JointSketch DigCollector::sketchOf(const DigEntry& e, const Location& where) const {
    JointSketch j;
    j.distanceUnit = context_.units.distance;
    const double start = e.at.value_or(0);
    const double length = e.inputs.L / context_.inchesPerDistanceUnit;
    // Without a weld on one side the sketch reaches as far from the anomaly
    // as the weld on the other side is, or 5 times its length (at least one unit).
    const double reach = std::max({5 * length, 1.0,
                                   where.weldUp ? start - where.weldUp->at : 0.0,
                                   where.weldDown ? where.weldDown->at - start - length : 0.0});
    j.upstreamWeld = where.weldUp != nullptr;
    j.downstreamWeld = where.weldDown != nullptr;
    // With a length of 2, a weld 30 upstream and none downstream, reach is max(10, 1, 30) = 30,
    // and the sketch ends 30 past the anomaly's end.
    j.from = where.weldUp ? where.weldUp->at : start - reach;
    j.to = where.weldDown ? where.weldDown->at : start + length + reach;
    if (where.weldUp) j.upstreamLabel = where.weldUp->label;
    if (where.weldDown) j.downstreamLabel = where.weldDown->label;
    if (where.weldUp && !where.weldUp->seam.empty()) {
        std::string seam = where.weldUp->seam;
        if (context_.decimalComma) std::replace(seam.begin(), seam.end(), ',', '.');
        j.seamClock = batch::parseClock(seam, batch::ClockUnit::hours);
    }
    // The search goes by the start alone, so a box that begins before the sketch but extends into
    // it is not drawn.
    auto first = std::lower_bound(boxes_.begin(), boxes_.end(), j.from, [](const Box& b, double x) { return b.start < x; });
    constexpr std::size_t kNeighbours = 400;  // drawn at most per sketch
    std::size_t drawn = 0;
    for (auto it = first; it != boxes_.end() && it->start < j.to && drawn < kNeighbours; ++it) {
        // The anomaly itself is added below as the selected box. A group skips nothing here, as
        // its line is that of its last member, which has a box of its own.
        if (it->line == e.line && e.kind == batch::RecordKind::anomaly) continue;
        SketchBox b;
        b.start = it->start;
        b.length = it->length;
        if (!std::isnan(it->clock)) b.clock = it->clock;
        b.widthHours = it->width;
        b.label = "line " + std::to_string(it->line);
        j.boxes.push_back(std::move(b));
        ++drawn;
    }
    SketchBox self;
    self.start = start;
    self.length = length;
    self.clock = e.clockHours;
    if (e.widthInches && e.inputs.D > 0) self.widthHours = *e.widthInches / batch::arcPerHour(e.inputs.D);
    self.label = idOf(e);
    self.selected = true;
    j.boxes.push_back(std::move(self));
    return j;
}

// The order of these columns is repeated in digListNumbers and in the cells of digLineOf; a column
// added to one must be added to all three at the same place, and one put before the probabilities
// moves kDigProbabilityColumn.
std::vector<std::string> digListHeader(const DigContext& c) {
    const ListUnits& u = c.units;
    auto unit = [](batch::Unit x) { return std::string(" [") + batch::unitName(x) + "]"; };
    std::vector<std::string> header = {"rank",
            "ID",
            "log distance [" + u.distance + "]",
            "upstream weld",
            "from weld [" + u.distance + "]",
            "clock",
            "surface",
            "wall" + unit(u[Quantity::t]),
            "depth" + unit(u[Quantity::d]),
            "depth [%t]",
            "length" + unit(u[Quantity::L]),
            "width" + unit(u.width),
            "P_safe [psi]",
            "ERF",
            "action",
            "group",
            "note"};
    static const char* const kProbabilities[] = {"POE_80", "POE_MAOP", "POE_80_T", "POE_MAOP_T"};
    header.insert(header.begin() + kDigProbabilityColumn, kProbabilities, kProbabilities + c.probabilities);
    return header;
}

std::vector<bool> digListNumbers(const DigContext& c) {
    std::vector<bool> numbers = {true, false, true,  false, true, false, false, true, true,
                                 true, true,  true,  true,  true, false, false, false};
    numbers.insert(numbers.begin() + kDigProbabilityColumn, c.probabilities, true);
    return numbers;
}

// The action column follows the probabilities directly, so it shifts by their number: by 2 without
// a horizon and by 4 with one.
std::size_t digActionColumn(const DigContext& c) { return kDigProbabilityColumn + c.probabilities; }

DigLine digLineOf(const DigCollector& dig, const DigEntry& e, std::size_t rank, DigLine::Section section) {
    const DigContext& c = dig.context();
    const Location where = dig.locate(e);
    const Inputs& in = e.inputs;
    const bool assessed = e.status == RecordStatus::ok || e.status == RecordStatus::runtimeError;
    const bool verdict = e.verdict;
    // For a record that was not assessed, the flags tell value by value what can be shown; the
    // wall can thus appear where depth and length stay blank.
    auto known = [&](Quantity q) { return assessed || e.known[static_cast<std::size_t>(q)]; };
    auto length = [&](Quantity q, double v) { return known(q) ? readableNumber(fromMethodUnit(v, c.units[q]), 3) : ""; };
    DigLine line;
    line.section = section;
    line.action = e.action;
    line.runTimeError = e.status == RecordStatus::runtimeError;
    std::string width = e.width;
    if (auto w = e.widthInches) width = readableNumber(fromMethodUnit(*w, c.units.width), 3);
    std::string percent = assessed && in.t > 0 ? readableNumber(in.d / in.t * 100, 1, true) : "";
    std::string group;
    // A group lists its members, a member shows its group's number, and number 0 leaves the cell
    // empty.
    if (e.kind == batch::RecordKind::group) group = memberIds(e.members);
    else if (e.groupId) group = std::to_string(e.groupId);
    std::string note;
    if (section == DigLine::Section::notAssessed) note = "not assessed: " + e.reason;
    else if (e.status == RecordStatus::runtimeError)
        note = std::string(verdict ? "run-time error after the verdict, in " : "ended before a verdict: run-time error in ") +
               e.errorIn + ": " + e.reason;
    line.cells = {section == DigLine::Section::ranked ? std::to_string(rank) : "",
                  idOf(e),
                  e.distance,
                  where.weldLabel,
                  where.fromWeld,
                  e.clock,
                  e.surface,
                  length(Quantity::t, in.t),
                  assessed ? length(Quantity::d, in.d) : "",
                  percent,
                  assessed ? length(Quantity::L, in.L) : "",
                  width,
                  e.safe,
                  e.erf,
                  batch::actionName(e.action),
                  group,
                  note};
    // Each insertion goes one place further, so the values keep the header's order and push the
    // action, group and note to the right.
    for (std::size_t k = 0; k < c.probabilities; ++k)
        line.cells.insert(line.cells.begin() + static_cast<std::ptrdiff_t>(kDigProbabilityColumn + k),
                          assessed ? batch::probabilityText(e.poe[k]) : "");
    return line;
}

std::vector<DigLine> digLines(const DigCollector& dig) {
    std::vector<DigLine> lines;
    forEachDigLine(dig, [&](DigLine&& line) { lines.push_back(std::move(line)); });
    return lines;
}

std::string digListRule(const DigCollector& dig) {
    return "Every anomaly whose action is repair (depth above 80 % of the wall) or reduce, and every record that "
           "ended in a run-time error once its verdict was known, " + dig.ranking().rule +
           "; then the records that ended in a run-time error before a verdict, and the anomalies not assessed, "
           "each in input order.";
}

}  // namespace pipeval::report
