#pragma once
// The probabilities of exceedance of a whole list: --segments (the
// cumulative probability of each joint and each stretch of the line, as
// CSV) and the report's part (the probabilities along the line on a log axis,
// and the anomalies above --poe-threshold, ranked).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "batch/landmarks.h"
#include "batch/segments.h"
#include "batch/sink.h"
#include "io/whole_file.h"
#include "report/collector.h"
#include "report/sinks.h"

namespace pipeval::report {

struct ExceedanceOutputs {
    std::string segmentsPath;            // "": no --segments file
    std::optional<double> segmentLength; // --segment, in inches
    double threshold = 1e-3;             // --poe-threshold
    bool atHorizon = false;              // POE_80_T and POE_MAOP_T too
    // The probabilities come after the stream (compare's, from the whole
    // comparison), one per assessed record in stream order: supply().
    bool supplied = false;
};

// Rows of the ranked list in the report.
constexpr std::size_t kExceedanceListRows = 500;

// One anomaly of the ranked list.
struct ExceedanceEntry {
    std::size_t line = 0;
    std::string id, distance;
    double d = 0, L = 0, t = 0;
    batch::Probabilities p{};
};

class ExceedanceSink : public batch::RecordSink {
public:
    // `pages`: the report that gains the part (null: none).
    ExceedanceSink(const batch::BatchOptions& options, ExceedanceOutputs outputs, ReportSink* pages);
    void begin(const batch::ColumnMap& map) override;
    void write(const batch::AssessedRecord& record) override;
    void end(const batch::Totals& totals) override;
    // With `supplied`: the probabilities of the stream's assessed records,
    // in its order, before end().
    void supply(const std::vector<batch::Exceedance>& byAssessedRecord);
    bool commit();  // the segments file in place; false with error() set
    const std::string& error() const { return error_; }

    // The part of the report, as HTML (once the run has ended).
    std::string section() const;

private:
    const batch::BatchOptions& options_;
    ExceedanceOutputs outputs_;
    ReportSink* pages_;
    const batch::ColumnMap* map_ = nullptr;
    batch::LocationColumns columns_;
    std::optional<batch::SegmentTally> tally_;
    struct Point {
        double at;
        batch::Probabilities p;
    };
    std::vector<Point> points_;  // the anomalies with a distance
    WorstList<ExceedanceEntry> ranked_{kExceedanceListRows};
    std::uint64_t aboveThreshold_ = 0;
    // With `supplied`: the anomalies kept until their probabilities come.
    struct Pending {
        std::size_t assessed;  // the record's place among the assessed ones
        std::optional<double> at;
        ExceedanceEntry entry;
    };
    std::vector<Pending> pending_;
    std::size_t assessedSoFar_ = 0;
    void addAnomaly(std::optional<double> at, const batch::Exceedance& e, ExceedanceEntry entry);
    std::unique_ptr<io::WholeFile> file_;
    std::string error_;
};

// The chart of one limit's probabilities along the line (log axis): the
// worst of each of 400 stretches of the plot, POE_MAOP as circles, POE_80
// as triangles, the threshold dashed. `horizon`: the figures at the horizon.
std::string exceedanceChart(const std::vector<std::pair<double, batch::Probabilities>>& points, bool horizon,
                            double threshold, const std::string& distanceUnit);

}  // namespace pipeval::report
