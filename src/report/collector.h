#pragma once
#include <algorithm>
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "batch/method_options.h"
#include "batch/methods_step.h"
#include "engine/outcome.h"
#include "report/chart.h"
#include "report/readable.h"

namespace pipeval::report {

// What the report takes of one record of the batch.
struct RecordView {
    enum class Status { assessed, runTimeError, invalid, skipped };
    std::uint64_t row = 0;   // the record's line in the input
    std::string_view id;     // its ID column, when the input has one
    Status status = Status::invalid;
    const Outcome* outcome = nullptr;  // assessed and runTimeError records
    bool group = false;  // the record of a group of interacting anomalies (--interaction)
    const batch::MethodFields* methods = nullptr;  // with --methods, assessed and runTimeError records
};

// The estimated repair factor MAOP / P_safe of an assessed record, from the
// engine's own figures (infinite for a safe pressure of 0 or less).
double repairFactor(const Outcome& o);

// A bounded list of the worst records by repair factor (ties: the earlier row).
template <class Item>
class WorstList {
public:
    explicit WorstList(std::size_t capacity) : capacity_(capacity) {}
    // Whether an item of this factor and row would be kept (so its payload is worth building).
    bool wouldKeep(double erf, std::uint64_t row) const;
    void add(double erf, std::uint64_t row, Item item);
    std::uint64_t seen() const { return seen_; }
    // The kept items, worst first.
    std::vector<Item> worstFirst() const;
    // The same, moved out: the list is left empty.
    std::vector<Item> takeWorstFirst();
    struct Entry {
        double erf;
        std::uint64_t row;
        Item item;
    };

private:
    std::size_t capacity_;
    std::uint64_t seen_ = 0;
    std::vector<Entry> heap_;  // the mildest kept item on top
};

namespace detail {
// Whether a is worse than b: a higher factor, or the same factor on an
// earlier row. Worse sorts first, and the heap keeps the mildest on top.
template <class Entry>
bool worse(const Entry& a, const Entry& b) {
    if (a.erf != b.erf) return a.erf > b.erf;
    return a.row < b.row;
}
}  // namespace detail

template <class Item>
bool WorstList<Item>::wouldKeep(double erf, std::uint64_t row) const {
    if (capacity_ == 0) return false;
    if (heap_.size() < capacity_) return true;
    Entry probe{erf, row, {}};
    return detail::worse(probe, heap_.front());
}

template <class Item>
void WorstList<Item>::add(double erf, std::uint64_t row, Item item) {
    ++seen_;
    if (!wouldKeep(erf, row)) return;
    auto cmp = [](const Entry& a, const Entry& b) { return detail::worse(a, b); };
    if (heap_.size() == capacity_) {
        std::pop_heap(heap_.begin(), heap_.end(), cmp);
        heap_.pop_back();
    }
    heap_.push_back({erf, row, std::move(item)});
    std::push_heap(heap_.begin(), heap_.end(), cmp);
}

template <class Item>
std::vector<Item> WorstList<Item>::takeWorstFirst() {
    std::sort(heap_.begin(), heap_.end(), [](const Entry& a, const Entry& b) { return detail::worse(a, b); });
    std::vector<Item> items;
    items.reserve(heap_.size());
    for (auto& e : heap_) items.push_back(std::move(e.item));
    heap_.clear();
    heap_.shrink_to_fit();
    return items;
}

template <class Item>
std::vector<Item> WorstList<Item>::worstFirst() const {
    std::vector<Entry> sorted = heap_;
    std::sort(sorted.begin(), sorted.end(), [](const Entry& a, const Entry& b) { return detail::worse(a, b); });
    std::vector<Item> items;
    items.reserve(sorted.size());
    for (auto& e : sorted) items.push_back(std::move(e.item));
    return items;
}

// The marks of one pipe: assessed anomalies quantised to 1/2000 decade of
// length and 1/4000 of the wall (well under a pixel of any chart), each cell
// with how many anomalies fall in it. Memory grows with the drawn cells, not
// with the records.
struct PipeGroup {
    std::uint64_t firstRow = 0;
    std::uint64_t anomalies = 0;  // drawn: records with a verdict, anomalies and group boxes
    std::uint64_t groups = 0;     // of them group boxes
    std::uint64_t undrawn = 0;  // anomalies not kept once the cell budget was spent
    std::unordered_map<std::uint64_t, std::uint32_t> cells;
};

struct PipeHash {
    std::size_t operator()(const Pipe& p) const;
};

struct ReportLimits {
    std::size_t chartedPipes = 20;     // charts drawn, the largest groups first
    std::size_t trackedPipes = 1000;   // pipes whose marks are kept, in order of first appearance
    std::size_t cellBudget = 2000000;  // mark cells kept over all pipes
    std::size_t distinctPipes = 100000;  // distinct pipes counted exactly
    std::size_t tooltips = 5000;       // the worst records drawn with a tooltip
    std::size_t digRows = 5000;        // dig-list rows kept, worst first
    std::size_t errorRows = 1000;      // rows kept that ended before a verdict, and invalid ones, in input order
};

// Gathers what a report needs from a stream of records, in bounded memory.
class ReportCollector {
public:
    // `methods`: those beside the classic one whose results the report
    // counts and whose curves the charts draw.
    explicit ReportCollector(ReportLimits limits = {}, const batch::MethodOptions& methods = {});
    void add(const RecordView& record);

    // Input records (read = assessed + invalid + skipped) and, apart, the
    // records of groups of interacting anomalies.
    struct Counts {
        std::uint64_t read = 0, assessed = 0, invalid = 0, skipped = 0;
        std::array<std::uint64_t, 3> errorsBy{};  // of the assessed, those that ended in a run-time error, by Calculation
        std::array<std::uint64_t, 4> byAction{};  // of the assessed, by batch::Action: none, safe, reduce, repair
        std::array<std::uint64_t, kVerdicts> verdicts{};  // with a verdict: safe, reduce, over 80 %, at most 10 %
        std::uint64_t groups = 0;
        std::array<std::uint64_t, 4> groupsByAction{};
        // Of the assessed, by each method beside the classic one (its place in methods::kMethods).
        struct OfMethod {
            std::uint64_t safe = 0, reduce = 0, outsideLimits = 0, notApplicable = 0, invalid = 0;
        };
        std::array<OfMethod, methods::kMethodCount> byMethod{};
    };

    const Counts& counts() const { return counts_; }
    // The charts of the largest pipes, with the tooltips of the worst records.
    std::vector<ChartData> charts() const;
    std::uint64_t pipesSeen() const { return distinct_.size(); }
    bool pipesCountExact() const { return !distinctOverflow_; }
    // Records with a verdict of the pipes not charted.
    std::uint64_t recordsOfUnchartedPipes(const std::vector<ChartData>& charts) const;
    const ReportLimits& limits() const { return limits_; }
    void setUnits(ListUnits units) { units_ = std::move(units); }  // of the chart titles
    const std::vector<methods::Method>& methods() const { return methods_; }

private:
    struct Labelled {
        Pipe pipe;
        LabelledMark mark;
        std::uint64_t cell;
    };
    void addMark(const RecordView& r);
    void addTooltip(const RecordView& r, double erf);
    void countMethods(const RecordView& r);
    Pipe pipeOfRecord(const RecordView& r) const;

    ReportLimits limits_;
    std::vector<methods::Method> methods_;
    double dnvModelFactor_ = methods::kDnvModelFactor;
    bool chartsSmts_ = false;  // dnv or pcorrc among them: a pipe's charts by its SMTS too
    ListUnits units_ = methodUnits();
    Counts counts_;
    std::unordered_map<Pipe, PipeGroup, PipeHash> groups_;
    std::unordered_set<std::size_t> distinct_;
    bool distinctOverflow_ = false;
    std::size_t cellsKept_ = 0;
    WorstList<Labelled> tooltips_;
    std::uint64_t marked_ = 0;  // records with a verdict
};

std::uint64_t markCell(const Outcome& o);
PlainMark markOfCell(std::uint64_t cell, double t);

}  // namespace pipeval::report
