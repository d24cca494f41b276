#pragma once
// One run read with the batch's importer (header matching, units, feature
// types, weld rows and wall carry, the place columns, --interaction) into
// what the comparison needs of it: its welds and anomalies as plain numbers,
// and of every record what its output record shows.
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "batch/columns.h"
#include "batch/place_columns.h"
#include "batch/record.h"
#include "batch/sink.h"
#include "batch/stages.h"
#include "compare/runs.h"

namespace pipeval::compare {

// The place columns a comparison needs: the distance; the clock, width,
// surface and id where the list has them.
inline constexpr batch::PlaceNeeds kComparePlaces{false, false, "compare", "not compared"};

// A stretch of a run's text store.
struct TextSpan {
    std::uint32_t offset = 0, size = 0;
};

struct RunRecord {
    std::size_t line = 0;  // 0: a group's record
    batch::RecordStatus status = batch::RecordStatus::invalid;
    AnomalyKind kind = AnomalyKind::anomaly;
    bool weld = false;
    std::uint32_t anomaly = kNoIndex;  // its index among the run's anomalies
    double distance = kNone;           // in; kNone: none that can be read
    TextSpan id, distanceText, reason, note, results, members;  // note: why it could not be placed
};

// The surfaces as small numbers, the same in both runs (read at the same
// time): 0 for none given.
class Surfaces {
public:
    std::uint16_t of(const std::string& surface);
    std::vector<std::string> names() const;  // by number: "" for 0

private:
    mutable std::mutex mutex_;
    std::map<std::string, std::uint16_t> ids_;
};

// One run as read: its welds and anomalies (`row` the index of their record).
struct RunList {
    Run run;
    std::vector<RunRecord> records;  // every record in input order, a group's after its last member
    batch::ColumnMap map;
    batch::PlaceColumns columns;
    std::vector<std::string> resultNames;  // the engine's columns kept in `results`
    std::string fatal;                     // why the run cannot be compared (a missing column, a list too large)

    std::string_view text(TextSpan s) const { return std::string_view(store).substr(s.offset, s.size); }
    // The record's i-th engine column, as assess writes it.
    std::string_view result(const RunRecord& r, std::size_t i) const;
    // Distances in inches as the run's distance column writes them.
    double inchesPerDistanceUnit() const { return columns.inchesPerDistanceUnit; }

    std::string store;
};

// The sink that reads a run into a RunList: the places and the engine's
// columns prepared on the workers, the records kept in order.
class RunCollector : public batch::RecordSink {
public:
    RunCollector(RunList& list, const batch::BatchOptions& options, Surfaces& surfaces,
                 std::vector<std::string> resultNames);
    void begin(const batch::ColumnMap& map) override;
    void prepare(batch::AssessedRecord& record) const override;
    void write(const batch::AssessedRecord& record) override;
    void end(const batch::Totals& totals) override;

private:
    TextSpan keep(std::string_view text);

    RunList& list_;
    const batch::BatchOptions& options_;
    Surfaces& surfaces_;
    std::vector<const batch::OutputColumn*> results_;
    std::map<std::uint32_t, std::uint16_t> groupSurfaces_;  // group id -> its members' surface
};

// Reads one list through the batch's record step into `sink` (the
// collector first, when it shares the stream): assessed by the engine when
// `assess` or with --interaction, else the values read only.
batch::RunResult readList(std::FILE* in, batch::RecordSink& sink, const batch::BatchOptions& options,
                          batch::Diagnostics& diagnostics, const batch::StopRequest& stop, bool assess);

// The same for a list whose header is matched already and whose records
// come from feeds (a DataFrame's rows): `feeds` makes a feed of them from
// the first, once, or twice with --interaction. Silent: the records say
// what is wrong with them.
using Feeds = std::function<std::unique_ptr<batch::PieceFeed>()>;
batch::RunResult readRecords(const Feeds& feeds, const batch::ColumnMap& map, batch::RecordSink& sink,
                             const batch::BatchOptions& options, bool assess);

// The engine's columns a comparison shows of the new run: P, P_safe,
// verdict and ERF as assess writes them.
std::vector<std::string> engineColumnNames();

}  // namespace pipeval::compare
