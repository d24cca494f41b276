// The report's view of a record stream: counts, the marks of each pipe, the
// worst records for tooltips and the dig list, each in bounded memory.
#include "report/collector.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>

#include "batch/action.h"
#include "batch/output.h"

namespace pipeval::report {

namespace {

// With 16 bits for the length index, 65535 / 2000 gives about 32.7 decades above the lowest one,
// so a cell can hold any practical length.
constexpr double kLengthCellsPerDecade = 2000;
constexpr double kDepthCellsPerWall = 4000;
constexpr double kLowestDecade = -10;  // lengths from 1e-10 in up
constexpr std::uint64_t kCellMax = 0xFFFF;

}  // namespace

// A P_safe that is not a number fails the comparison too and gives infinity, which ranks such a
// record among the worst. MAOP 1000 with P_safe 800 gives 1.25.
double repairFactor(const Outcome& o) {
    double safe = o.Psafe.value;
    return safe > 0 ? o.inputs.MAOP / safe : INFINITY;
}


// distinct_ stores only this value and not the pipe, so a field that tells two pipes apart has to
// enter it, as it does operator==.
std::size_t PipeHash::operator()(const Pipe& p) const {
    std::size_t h = 0;
    for (double v : {p.MAOP, p.D, p.t, p.SMYS, p.F}) h = h * 1000003u ^ std::hash<double>{}(v);
    if (p.SMTS) h = h * 1000003u ^ std::hash<double>{}(*p.SMTS);
    return h;
}

// Packs verdict, length index and depth index into one key: the verdict from bit 32 up, the length
// in bits 16 to 31, the depth in bits 0 to 15. L 10 in gives (1 + 10) * 2000 = 22000; d 0.1 in of
// a 0.5 in wall gives 800. Since the verdict is part of the key, anomalies at one spot with
// different verdicts keep separate marks.
std::uint64_t markCell(const Outcome& o) {
    const Inputs& in = o.inputs;
    double lx = in.L > 0 ? (std::log10(in.L) - kLowestDecade) * kLengthCellsPerDecade : 0;
    double dy = in.t > 0 ? in.d / in.t * kDepthCellsPerWall : 0;
    auto clampCell = [](double v) {
        // Written as a negation so that NaN lands in cell 0 along with zero and negative values.
        if (!(v > 0)) return std::uint64_t{0};
        // The cap at 1e6 comes before lround, whose result is unspecified for a value too large
        // for a long; the second cap keeps the index within its 16 bits.
        return std::min<std::uint64_t>(kCellMax, static_cast<std::uint64_t>(std::lround(std::min(v, 1e6))));
    };
    return std::uint64_t(verdictOf(o)) << 32 | clampCell(lx) << 16 | clampCell(dy);
}

// Undoes markCell up to rounding: 22000 / 2000 - 10 = 1 gives 10 in, and 800 / 4000 of a 0.5 in
// wall gives 0.1 in. Depth is kept as a share of the wall, so t must be that of the pipe the cell
// belongs to.
PlainMark markOfCell(std::uint64_t cell, double t) {
    double qx = double(cell >> 16 & kCellMax), qy = double(cell & kCellMax);
    double L = qx == 0 ? 0 : std::pow(10.0, qx / kLengthCellsPerDecade + kLowestDecade);
    return {float(L), float(qy / kDepthCellsPerWall * t), Verdict(cell >> 32)};
}

ReportCollector::ReportCollector(ReportLimits limits, const batch::MethodOptions& methods)
    : limits_(limits), methods_(methods.methods), dnvModelFactor_(methods.dnvModelFactor), tooltips_(limits.tooltips) {
    for (methods::Method m : methods_) chartsSmts_ = chartsSmts_ || m == methods::Method::dnv || m == methods::Method::pcorrc;
}

// addMark and addTooltip both take their pipe from here, which lets charts() match a tooltip to
// its group by equality.
Pipe ReportCollector::pipeOfRecord(const RecordView& r) const {
    Pipe pipe = pipeOf(r.outcome->inputs);
    if (chartsSmts_ && r.methods) pipe.SMTS = r.methods->SMTS;
    return pipe;
}

void ReportCollector::countMethods(const RecordView& r) {
    if (!r.methods) return;
    for (methods::Method m : methods_) {
        const methods::MethodResult& result = r.methods->of(m);
        auto& n = counts_.byMethod[static_cast<std::size_t>(m)];
        switch (result.state) {
            case methods::MethodState::computed:
                ++(result.reduce(r.outcome->inputs.MAOP) ? n.reduce : n.safe);
                // Counted on top of safe or reduce, not instead of them.
                if (!result.withinLimits) ++n.outsideLimits;
                break;
            case methods::MethodState::notApplicable: ++n.notApplicable; break;
            case methods::MethodState::invalid: ++n.invalid; break;
        }
    }
}

void ReportCollector::add(const RecordView& r) {
    // A record whose status says assessed but which brings no outcome is treated as not assessed,
    // and counted as invalid below unless it is a group box.
    const bool assessed = r.outcome && (r.status == RecordView::Status::assessed || r.status == RecordView::Status::runTimeError);
    if (r.group) {
        ++counts_.groups;
        if (assessed) ++counts_.groupsByAction[static_cast<int>(batch::actionOf(*r.outcome, true))];
    } else {
        ++counts_.read;
        if (r.status == RecordView::Status::skipped) ++counts_.skipped;
        if (!assessed && r.status != RecordView::Status::skipped) ++counts_.invalid;
        if (!assessed) return;
        ++counts_.assessed;
        ++counts_.byAction[static_cast<int>(batch::actionOf(*r.outcome, true))];
        if (!r.outcome->ok()) ++counts_.errorsBy[static_cast<int>(calculationOf(r.outcome->failedAt))];
        countMethods(r);
    }
    if (!assessed) return;
    // Every record with a verdict is drawn, whatever happened after it.
    const Outcome& o = *r.outcome;
    if (!o.reached(Stage::shownA)) return;
    if (!r.group) {
        // Independent tests: one record can raise several of these counts, so their sum may exceed
        // the number of records.
        if (o.safeAtMAOP) ++counts_.verdicts[0];
        if (o.reduce) ++counts_.verdicts[1];
        if (o.depthOver80) ++counts_.verdicts[2];
        if (o.depthUnder10) ++counts_.verdicts[3];
    }
    // Raised before addMark can drop the record, because recordsOfUnchartedPipes starts from this
    // total.
    ++marked_;
    addMark(r);
    addTooltip(r, repairFactor(o));
}

void ReportCollector::addMark(const RecordView& r) {
    if (limits_.trackedPipes == 0) return;  // no charts: the spreadsheet's dig list
    const Outcome& o = *r.outcome;
    const std::uint64_t row = r.row;
    const bool group = r.group;
    Pipe pipe = pipeOfRecord(r);
    // The set stops growing one entry past the limit; from then on pipesSeen() is a lower bound
    // and pipesCountExact() is false.
    if (!distinctOverflow_) {
        distinct_.insert(PipeHash{}(pipe));
        if (distinct_.size() > limits_.distinctPipes) distinctOverflow_ = true;
    }
    auto it = groups_.find(pipe);
    if (it == groups_.end()) {
        // A pipe first met after the table is full gets no group, yet it still counts in distinct_
        // and marked_.
        if (groups_.size() >= limits_.trackedPipes) return;
        it = groups_.emplace(pipe, PipeGroup{row, 0, 0, 0, {}}).first;
    }
    PipeGroup& g = it->second;
    ++g.anomalies;
    if (group) ++g.groups;
    std::uint64_t cell = markCell(o);
    auto c = g.cells.find(cell);
    // A cell already present costs no budget, so its count keeps rising after the budget is spent;
    // only anomalies that need a new cell go undrawn.
    if (c != g.cells.end()) {
        ++c->second;
    } else if (cellsKept_ < limits_.cellBudget) {
        g.cells.emplace(cell, 1);
        ++cellsKept_;
    } else {
        ++g.undrawn;
    }
}

void ReportCollector::addTooltip(const RecordView& r, double erf) {
    // Skips building the text for a record that would not be kept. The call to add with an empty
    // item still counts the record as seen, and drops the item.
    if (!tooltips_.wouldKeep(erf, r.row)) return tooltips_.add(erf, r.row, {});
    const Outcome& o = *r.outcome;
    std::string text = "row " + std::to_string(r.row);
    if (!r.id.empty()) text += ", ID " + std::string(r.id);
    if (r.group) text += " (the box of a group of interacting anomalies)";
    text += ": d " + shownNumber(o.inputs.d) + " in, L " + shownNumber(o.inputs.L) + " in, P_safe " +
            std::string(o.Psafe.text.view()) + " psi, ERF " + batch::erfText(o);
    LabelledMark mark{o.inputs.L, o.inputs.d, verdictOf(o), std::move(text)};
    tooltips_.add(erf, r.row, {pipeOfRecord(r), std::move(mark), markCell(o)});
}

std::vector<ChartData> ReportCollector::charts() const {
    std::vector<std::pair<const Pipe*, const PipeGroup*>> order;
    for (const auto& [pipe, g] : groups_) order.emplace_back(&pipe, &g);
    // The map's iteration order is unspecified; breaking ties by first row makes the order of the
    // charts repeatable.
    std::sort(order.begin(), order.end(), [](const auto& a, const auto& b) {
        if (a.second->anomalies != b.second->anomalies) return a.second->anomalies > b.second->anomalies;
        return a.second->firstRow < b.second->firstRow;
    });
    if (order.size() > limits_.chartedPipes) order.resize(limits_.chartedPipes);

    std::vector<ChartData> charts;
    std::unordered_map<Pipe, std::size_t, PipeHash> index;
    for (const auto& [pipe, g] : order) {
        // The index of a chart is also its place in order and in labelledIn, so these three must
        // stay parallel.
        index.emplace(*pipe, charts.size());
        // Positional initialisation: the values follow the field order of ChartData.
        charts.push_back({*pipe, g->anomalies, {}, {}, {}, pipeTitle(*pipe, units_), g->groups, methods_, dnvModelFactor_});
        if (g->undrawn)
            charts.back().note = std::to_string(g->undrawn) + " anomalies not drawn (mark budget spent)";
    }
    // The worst records are drawn with their tooltip; a cell whose every
    // anomaly has one gets no plain mark.
    std::vector<std::unordered_map<std::uint64_t, std::uint32_t>> labelledIn(charts.size());
    for (const Labelled& l : tooltips_.worstFirst()) {
        auto it = index.find(l.pipe);
        if (it == index.end()) continue;
        const auto& cells = order[it->second].second->cells;
        auto c = cells.find(l.cell);
        if (c == cells.end()) continue;  // its group ran out of mark budget
        // Counts how many anomalies of this cell already have a tooltip, for comparison with the
        // cell's total when the plain marks are chosen.
        std::uint32_t& drawn = labelledIn[it->second][l.cell];
        if (drawn == c->second) continue;
        ++drawn;
        charts[it->second].labelled.push_back(l.mark);
    }
    for (std::size_t i = 0; i < charts.size(); ++i) {
        std::vector<std::uint64_t> keys;
        for (const auto& [cell, n] : order[i].second->cells) {
            auto labelled = labelledIn[i].find(cell);
            // With 3 anomalies in a cell and 2 labelled, the plain mark stays for the third; with
            // all 3 labelled it is left out.
            if (labelled == labelledIn[i].end() || labelled->second < n) keys.push_back(cell);
        }
        // The verdict sits in the high bits, so the marks come out grouped by verdict, then by
        // length and depth.
        std::sort(keys.begin(), keys.end());  // the same file for the same data
        charts[i].plain.reserve(keys.size());
        for (std::uint64_t cell : keys) charts[i].plain.push_back(markOfCell(cell, charts[i].pipe.t));
    }
    return charts;
}

// Covers both pipes tracked but not charted and pipes never tracked. Pass the result of charts()
// from this same collector: with 1000 marked and charts of 600 and 250 the answer is 150. Undrawn
// anomalies of a charted pipe are within its count, so they are not reported here.
std::uint64_t ReportCollector::recordsOfUnchartedPipes(const std::vector<ChartData>& charts) const {
    std::uint64_t charted = 0;
    for (const auto& c : charts) charted += c.anomalies;
    return marked_ - charted;
}

}  // namespace pipeval::report
