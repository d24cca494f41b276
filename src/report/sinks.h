#pragma once
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "batch/options.h"
#include "batch/schema.h"
#include "batch/sink.h"
#include "io/whole_file.h"
#include "report/collector.h"
#include "report/dig_list.h"
#include "report/dig_sheet.h"
#include "report/html_report.h"
#include "report/xlsx_writer.h"

namespace pipeval::report {

// Several sinks fed the same stream: the CSV/JSONL or xlsx output beside the
// report. Only the first may use AssessedRecord::prepared.
class FanOutSink : public batch::RecordSink {
public:
    void add(batch::RecordSink& sink) { sinks_.push_back(&sink); }
    void begin(const batch::ColumnMap& map) override;
    void prepare(batch::AssessedRecord& record) const override;
    void write(const batch::AssessedRecord& record) override;
    void prepareAll(std::vector<batch::AssessedRecord>& records, std::string& block) const override;
    void writeAll(const std::vector<batch::AssessedRecord>& records, const std::string& block) override;
    bool formatsRuns() const override { return sinks_.size() == 1 && sinks_.front()->formatsRuns(); }
    void end(const batch::Totals& totals) override;

private:
    std::vector<batch::RecordSink*> sinks_;
};

// The index of the ID column: the first header named "id", "feature id",
// "anomaly id", "feature no" or "feature number"; -1 when none.
int idColumnOf(const std::vector<std::string>& header);

// What goes to the crew besides the report: the dig sheets and the GeoJSON
// of the dig locations (empty paths: not written).
struct DigOutputs {
    std::string sheetsPath;
    std::string geojsonPath;
    LocationAccuracy accuracy;
    bool any() const { return !sheetsPath.empty() || !geojsonPath.empty(); }
};

// The HTML report and/or the SVG charts of a run, written at its end under
// temporary names and put in place by commit() once the run has succeeded
// (a run that fails or stops leaves no report).
class ReportSink : public batch::RecordSink {
public:
    ReportSink(const batch::BatchOptions& options, ReportSource source, std::string htmlPath, std::string svgPath,
               ReportLimits limits = {}, DigOutputs dig = {},
               const batch::ColumnGroups& groups = batch::columnGroups());
    void begin(const batch::ColumnMap& map) override;
    void write(const batch::AssessedRecord& record) override;
    void end(const batch::Totals& totals) override;
    bool commit();  // false with error() set when a file cannot be put in place
    const std::string& error() const { return error_; }
    // More of the page after the dig list, given before end().
    void addSection(std::string html) { source_.sections.push_back(std::move(html)); }

private:
    void writeFile(const std::string& path, const std::string& bytes);
    std::vector<std::unique_ptr<io::WholeFile>> files_;

    const batch::BatchOptions& options_;
    const batch::ColumnGroups& groups_;
    ReportSource source_;
    std::string htmlPath_, svgPath_;
    ReportCollector collector_;
    DigOutputs digOutputs_;
    DigCollector dig_;
    const batch::ColumnMap* map_ = nullptr;
    batch::OutputLayout layout_;
    int idColumn_ = -1;
    std::size_t lastLine_ = 0;
    std::string error_;
};

// Dig-sheet rows kept for the spreadsheet (and as many run-time-error rows).
constexpr std::size_t kSpreadsheetDigRows = 100000;

// The output as a spreadsheet (--format xlsx), in place of CSV or JSONL:
// closed at the end of the run under a temporary name, put in place by commit().
class XlsxSink : public batch::RecordSink {
public:
    XlsxSink(const batch::BatchOptions& options, std::string path, ReportLimits limits = {},
             const batch::ColumnGroups& groups = batch::columnGroups());
    void begin(const batch::ColumnMap& map) override;
    // The rows' cells made on the workers, as the sheet's XML.
    void prepare(batch::AssessedRecord& record) const override;
    void write(const batch::AssessedRecord& record) override;
    void prepareAll(std::vector<batch::AssessedRecord>& records, std::string& block) const override;
    void writeAll(const std::vector<batch::AssessedRecord>& records, const std::string& block) override;
    void end(const batch::Totals& totals) override;
    bool commit();
    const std::string& error() const { return error_; }

private:
    void prepareRows(std::span<const batch::AssessedRecord> records, std::string& bytes) const;
    void writeRows(std::string_view bytes);
    const batch::BatchOptions& options_;
    const batch::ColumnGroups& groups_;
    io::WholeFile file_;
    bool closed_ = false;
    DigCollector dig_;  // the dig sheet's rows
    std::unique_ptr<XlsxWriter> writer_;
    const batch::ColumnMap* map_ = nullptr;
    batch::OutputLayout layout_;
    std::string error_;
};

// What the summary says of where each value came from, and of the options.
std::vector<std::pair<std::string, std::string>> columnSources(const batch::ColumnMap& map,
                                                               const batch::BatchOptions& options);

}  // namespace pipeval::report
