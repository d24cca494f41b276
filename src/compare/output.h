#pragma once
// Two lists compared and their output: one record per record of either run
// (a matched pair in one), the welds, and the summary.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "batch/schema.h"
#include "compare/comparison.h"
#include "compare/run_reader.h"

namespace pipeval::compare {

// When the runs were made: the dates (days since 1970-01-01) when given,
// and the years between them.
struct RunDates {
    std::optional<int> oldDate, newDate;
    double years = 0;
};

// How the next inspection is set: a fraction of the least remaining life,
// capped by the longest interval allowed.
struct Schedule {
    double safetyFactor = 0.5;
    std::optional<double> maxInterval;  // years
};

enum class RowStatus : std::uint8_t { matched, added, missing, merged, skipped, invalid };
const char* rowStatusName(RowStatus s);  // "matched", "new", "missing", "merged", "skipped", "invalid"

struct OutputRow {
    RowStatus status = RowStatus::invalid;
    std::uint32_t oldRecord = kNoIndex;  // indices into each list's records
    std::uint32_t newRecord = kNoIndex;
};

struct ListComparison {
    RunList oldList, newList;
    CompareOptions options;
    RunDates dates;
    Schedule schedule;
    Comparison comparison;
    std::vector<Placement> oldRecordPlaces;  // per old record
    std::vector<OutputRow> rows;             // in output order
    std::vector<double> inspectWithin;       // per new anomaly: safety factor x remaining life; kNone: none
    double nextInspection = kNone;           // years after the new run; kNone: none within the horizon
    std::uint32_t governing = kNoIndex;      // the new anomaly that sets it (kNoIndex: the interval does)
    std::size_t noLife = 0;                  // new anomalies whose remaining life the engine could not give
    bool interaction = false;                // the lists were grouped (--interaction)
    std::vector<std::string> surfaceNames;   // by surface number
    // With --poe: per new anomaly, and the years of growth they are taken over.
    std::vector<batch::Exceedance> exceedance;
    double poeYears = kNone;
};

// Compares the lists; the lists move into the result.
ListComparison compareLists(RunList oldList, RunList newList, const CompareOptions& options, const RunDates& dates,
                            const Schedule& schedule, const Surfaces& surfaces, bool interaction);

// ---- The output columns ------------------------------------------------------

using CompareField = std::string_view (*)(const ListComparison& c, const OutputRow& row, std::string& scratch);
struct CompareColumn {
    const char* name;
    batch::ColumnKind kind;
    CompareField field;
    bool coloured = false;     // a verdict: coloured in the spreadsheet
    bool interaction = false;  // shown only with --interaction
    bool (*shown)(const ListComparison& c) = nullptr;  // null: always (with --interaction, above)
};
// The columns of the comparison's output, in order; those of one run.
const std::vector<CompareColumn>& compareColumns();
std::vector<const CompareColumn*> compareLayout(const ListComparison& c);

// The fields of a row, in the layout's order.
std::vector<std::string> rowFields(const ListComparison& c, const std::vector<const CompareColumn*>& layout,
                                   const OutputRow& row);
// The same into `fields`, whose strings keep their room from row to row.
void fillRowFields(const ListComparison& c, const std::vector<const CompareColumn*>& layout, const OutputRow& row,
                   std::vector<std::string>& fields);

// ---- The welds ---------------------------------------------------------------

std::vector<std::string> weldColumnNames();
std::vector<batch::ColumnKind> weldColumnKinds();
std::vector<std::string> weldFields(const ListComparison& c, const WeldEntry& weld);

// ---- The summary -------------------------------------------------------------

// What standard error says at the end: welds matched, joints changed,
// anomalies matched, new, missing and merged, the rates per surface, the
// line's next inspection. `oldName` and `newName` name the inputs.
std::string summaryText(const ListComparison& c, const std::string& oldName, const std::string& newName);

// A number as the output writes it: the shortest decimal that reads back to
// the double (correctly rounded, as std::to_chars gives it), in the form the
// batch writes values (".0025", "1.5E-20"); "" for NaN.
std::string numberText(double v);
// The same in a buffer of its own, for a caller that copies it at once.
class NumberText {
public:
    explicit NumberText(double v);
    std::string_view view() const { return {text_.data(), size_}; }

private:
    std::array<char, 48> text_{};
    std::size_t size_ = 0;
};
// Years: "none", the figure, or the engine's failure ("Division by zero in pressures").
std::string yearsText(const Years& y);

}  // namespace pipeval::compare
