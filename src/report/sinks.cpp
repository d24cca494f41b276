// The report and the spreadsheet as sinks of the batch's record stream.
#include "report/sinks.h"

#include "batch/columns.h"
#include "batch/output.h"
#include "batch/units.h"
#include "engine/arithmetic_setup.h"

namespace pipeval::report {

using batch::AssessedRecord;
using batch::RecordStatus;

void FanOutSink::begin(const batch::ColumnMap& map) {
    for (auto* s : sinks_) s->begin(map);
}
// A record has one place for prepared bytes, and the first sink fills it. A sink that reads those
// bytes in write(), as XlsxSink does, therefore has to be the first in the list.
void FanOutSink::prepare(AssessedRecord& record) const {
    if (!sinks_.empty()) sinks_.front()->prepare(record);
}
void FanOutSink::write(const AssessedRecord& record) {
    for (auto* s : sinks_) s->write(record);
}
void FanOutSink::prepareAll(std::vector<AssessedRecord>& records, std::string& block) const {
    if (!sinks_.empty()) sinks_.front()->prepareAll(records, block);
}
// The block was made by the first sink's prepareAll, so it goes to that sink alone; the others
// take the same records one at a time, in order.
void FanOutSink::writeAll(const std::vector<AssessedRecord>& records, const std::string& block) {
    for (std::size_t i = 0; i < sinks_.size(); ++i) {
        if (i == 0) sinks_[i]->writeAll(records, block);
        else for (const AssessedRecord& r : records) sinks_[i]->write(r);
    }
}
void FanOutSink::end(const batch::Totals& totals) {
    for (auto* s : sinks_) s->end(totals);
}

// Returns the zero-based index of the first header whose normalized name matches, or -1 when none
// does.
int idColumnOf(const std::vector<std::string>& header) {
    for (std::size_t i = 0; i < header.size(); ++i) {
        std::string n = batch::normalizedName(header[i]);
        if (n == "id" || n == "featureid" || n == "anomalyid" || n == "featureno" || n == "featurenumber")
            return int(i);
    }
    return -1;
}

namespace {

RecordView::Status viewStatus(RecordStatus s) {
    switch (s) {
        case RecordStatus::ok: return RecordView::Status::assessed;
        case RecordStatus::runtimeError: return RecordView::Status::runTimeError;
        case RecordStatus::skipped: return RecordView::Status::skipped;
        case RecordStatus::invalid: break;
    }
    return RecordView::Status::invalid;
}

// A group's record has no line of its own: it goes by its last member's,
// which the record before it is.
RecordView viewOf(const AssessedRecord& r, int idColumn, std::size_t lastLine) {
    // The view points into the record for its outcome and methods, so it must not be used after
    // the record is gone. Both are set for assessed records alone.
    RecordView v;
    v.group = r.group.kind == batch::RecordKind::group;
    v.row = v.group ? lastLine : r.input.line;
    // A row can have fewer fields than the header, so the index is checked against the row itself.
    if (!v.group && idColumn >= 0 && std::size_t(idColumn) < r.input.fields.size())
        v.id = r.input.fields[std::size_t(idColumn)];
    v.status = viewStatus(r.status);
    if (r.assessed()) {
        v.outcome = &r.outcome;
        v.methods = &r.methods;
    }
    return v;
}

// A factor has no unit and gives an empty text; a column without a unit of its own is described
// with the option's unit.
std::string unitText(batch::Unit unit, batch::Quantity q, const batch::BatchOptions& o) {
    if (batch::quantityInfo(q).dimension == batch::Dimension::factor) return "";
    if (unit == batch::Unit::none) unit = batch::optionUnit(q, o);
    return std::string(" [") + batch::unitName(unit) + "]";
}

}  // namespace

namespace {

// Where dnv and pcorrc take SMTS from, in the order they look.
std::string smtsSource(const batch::ColumnMap& map, const batch::BatchOptions& options) {
    const batch::MethodColumns& c = map.methodColumns;
    // Collected in order of precedence. A column "SMTS" in psi together with --grade X52 reads:
    // column "SMTS" [psi]; where empty, the API 5L PSL1 grade --grade X52. When --smts is given,
    // --grade is not mentioned.
    std::vector<std::string> sources;
    if (c.smts) sources.push_back("column \"" + map.header[*c.smts] + "\"" + unitText(c.smtsUnit, batch::Quantity::SMYS, options));
    if (c.grade) sources.push_back("the API 5L PSL1 grade of column \"" + map.header[*c.grade] + "\"");
    if (options.methods.smts)
        sources.push_back("--smts " + *options.methods.smts + unitText(batch::Unit::none, batch::Quantity::SMYS, options));
    else if (options.methods.grade)
        sources.push_back("the API 5L PSL1 grade --grade " + *options.methods.grade);
    std::string where;
    for (const std::string& s : sources) where += (where.empty() ? "" : "; where empty, ") + s;
    return where.empty() ? "not given" : where;
}

}  // namespace

// Describes for the report where each quantity's value came from. A column comes first and the
// pipe-wide option is named as its fallback; with the option alone, just its name, value and unit
// appear.
std::vector<std::pair<std::string, std::string>> columnSources(const batch::ColumnMap& map,
                                                               const batch::BatchOptions& options) {
    std::vector<std::pair<std::string, std::string>> sources;
    for (batch::Quantity q : batch::kQuantities) {
        std::size_t i = static_cast<std::size_t>(q);
        std::string where;
        if (const auto& column = map.column(q)) {
            where = "column \"" + map.header[column->index] + "\"" + unitText(column->unit, q, options);
            if (options.pipeWide[i]) where += "; where empty, ";
        }
        if (options.pipeWide[i])
            where += std::string(batch::quantityInfo(q).option) + " " + *options.pipeWide[i] +
                     unitText(batch::Unit::none, q, options);
        if (q == batch::Quantity::t && options.carryWall && map.hasTypeColumn())
            where += "; a girth weld's wall carries to the rows after it";
        if (where.empty()) where = "not given";
        sources.emplace_back(batch::letterOf(q), where);
    }
    // SMTS is listed when a chosen method uses it.
    if (options.methods.chosen(methods::Method::dnv) || options.methods.chosen(methods::Method::pcorrc))
        sources.emplace_back("SMTS", smtsSource(map, options));
    return sources;
}

// The argument dig has been moved into digOutputs_ by the time dig_ is set up, so dig_ reads the
// member, which must be declared before dig_. Without a path for the dig sheets, no sketch boxes
// are asked for.
ReportSink::ReportSink(const batch::BatchOptions& options, ReportSource source, std::string htmlPath,
                       std::string svgPath, ReportLimits limits, DigOutputs dig, const batch::ColumnGroups& groups)
    : options_(options), groups_(groups), source_(std::move(source)), htmlPath_(std::move(htmlPath)),
      svgPath_(std::move(svgPath)), collector_(limits, options.methods), digOutputs_(std::move(dig)),
      dig_(DigLimits{limits.digRows, limits.errorRows, limits.errorRows, digOutputs_.sheetsPath.empty() ? 0 : kSketchBoxes,
                     !digOutputs_.sheetsPath.empty()},
           rankingOf(options)) {}

// Keeps the map's address, not a copy: the map must stay alive as long as records are written. The
// layout is built before the column names that need it, and dig_.begin() runs before its context
// and ranking are read for the report's source notes.
void ReportSink::begin(const batch::ColumnMap& map) {
    map_ = &map;
    layout_ = batch::OutputLayout(map, options_, groups_);
    idColumn_ = idColumnOf(map.header);
    dig_.begin(map, options_);
    collector_.setUnits(listUnitsOf(map, options_));
    source_.fieldNames = batch::outputColumnNames(map, layout_);
    source_.columns = columnSources(map, options_);
    source_.places = placeSources(dig_.context(), map);
    source_.rules = appliedRules(options_, dig_.ranking());
}

void ReportSink::write(const AssessedRecord& record) {
    collector_.add(viewOf(record, idColumn_, lastLine_));
    dig_.add(record);
    if (record.group.kind == batch::RecordKind::anomaly) lastLine_ = record.input.line;
}

// Writes the bytes but does not put the file in place; it waits in files_ until commit(), so that
// the outputs of a run are put in place together at the end.
void ReportSink::writeFile(const std::string& path, const std::string& bytes) {
    auto file = std::make_unique<io::WholeFile>(path);
    if (!file->write(bytes)) error_ = file->error();
    files_.push_back(std::move(file));
}

// An error left by end() stops the loop before its first commit, and a failing commit stops it
// before the next file.
bool ReportSink::commit() {
    for (auto& file : files_) {
        if (!error_.empty()) break;
        if (!file->commit()) error_ = file->error();
    }
    files_.clear();  // the ones not put in place are removed
    return error_.empty();
}

void ReportSink::end(const batch::Totals& totals) {
    if (totals.interrupted || !map_) return;  // nothing written for a run that did not finish
    setUpArithmetic();  // the curves are assessed in this thread
    // The dig list must be finished before the report, the sheets and the GeoJSON below are made
    // from it.
    dig_.finish();
    // Tested before anything is written, so a list without coordinates yields no output at all
    // when GeoJSON was asked for.
    if (!digOutputs_.geojsonPath.empty() && !(dig_.context().columns.latitude && dig_.context().columns.longitude)) {
        error_ = digOutputs_.geojsonPath + ": the list has no latitude and longitude columns to place the digs";
        return;
    }
    if (!htmlPath_.empty()) writeFile(htmlPath_, htmlReport(source_, collector_, dig_));
    // From here on each output is skipped once an earlier one has failed, which keeps the first
    // error's message.
    if (!svgPath_.empty() && error_.empty()) writeFile(svgPath_, chartsSvg(collector_));
    if (!digOutputs_.sheetsPath.empty() && error_.empty())
        writeFile(digOutputs_.sheetsPath, digSheetsHtml(source_, dig_, digOutputs_.accuracy));
    if (!digOutputs_.geojsonPath.empty() && error_.empty()) writeFile(digOutputs_.geojsonPath, digGeoJson(dig_));
}

XlsxSink::XlsxSink(const batch::BatchOptions& options, std::string path, ReportLimits limits,
                   const batch::ColumnGroups& groups)
    : options_(options), groups_(groups), file_(std::move(path)),
      dig_(DigLimits{limits.digRows, limits.errorRows, limits.errorRows, 0, false}, rankingOf(options)) {}

void XlsxSink::begin(const batch::ColumnMap& map) {
    map_ = &map;
    layout_ = batch::OutputLayout(map, options_, groups_);
    dig_.begin(map, options_);
    std::vector<std::string> names = batch::outputColumnNames(map, layout_);
    // One flag per output column: the list's own columns first, then the layout's. With 10 header
    // columns, layout column 2 has its flag at index 12.
    std::vector<bool> numeric(names.size()), coloured(names.size());
    for (const auto& column : map.values)
        if (column && column->index < numeric.size()) numeric[column->index] = true;
    for (std::size_t i = 0; i < layout_.size(); ++i) {
        const batch::OutputColumn& c = layout_.column(i);
        numeric[map.header.size() + i] = c.kind == batch::ColumnKind::value || c.kind == batch::ColumnKind::figure;
        coloured[map.header.size() + i] = c.coloured;
    }
    // On failure writer_ stays null, and the later steps test it before they write, so the error
    // waits for commit() to report it.
    if (!file_.create()) {
        error_ = file_.error();
        return;
    }
    // Sized here, because names is moved into the writer below.
    std::vector<bool> probability(names.size());
    for (std::size_t i = 0; i < layout_.size(); ++i)
        probability[map.header.size() + i] = isProbabilityColumn(layout_.column(i).name);
    writer_ = std::make_unique<XlsxWriter>(file_.name(), std::move(names), std::move(numeric), std::move(coloured),
                                           options_.jobs);
    writer_->setProbabilityColumns(std::move(probability));
}

void XlsxSink::prepareRows(std::span<const AssessedRecord> records, std::string& bytes) const {
    if (!writer_) return;
    // Each thread has its own row buffer, so rows can be prepared in several threads without
    // sharing it. It outlives the call, hence the clear() before use.
    thread_local SheetRows rows;
    rows.clear();
    for (const AssessedRecord& r : records) writer_->appendRow(rows, batch::outputFields(r, *map_, layout_));
    rows.encode(bytes);
}

void XlsxSink::writeRows(std::string_view bytes) {
    if (!writer_) return;
    thread_local SheetRows rows;
    if (rows.decode(bytes)) writer_->addRows(rows);
}

void XlsxSink::prepare(AssessedRecord& record) const {
    // Cleared first, so that no bytes from an earlier use remain when there is no writer.
    record.prepared.clear();
    prepareRows(std::span<const AssessedRecord>(&record, 1), record.prepared);
}

// Adds the row from the bytes made by prepare(), which must have run on this record before. The
// dig list takes the record itself, here and not in prepare(), which is const.
void XlsxSink::write(const AssessedRecord& record) {
    if (!writer_) return;
    writeRows(record.prepared);
    dig_.add(record);
}

void XlsxSink::prepareAll(std::vector<AssessedRecord>& records, std::string& block) const {
    prepareRows(records, block);
}

// The block already holds the rows of all the records, so the records are passed on just to the
// dig list.
void XlsxSink::writeAll(const std::vector<AssessedRecord>& records, const std::string& block) {
    if (!writer_) return;
    writeRows(block);
    for (const AssessedRecord& r : records) dig_.add(r);
}

void XlsxSink::end(const batch::Totals& totals) {
    if (!writer_) return;
    if (totals.interrupted) {
        // The writer works on the file by its name, so it is released before the file is
        // discarded.
        writer_.reset();
        file_.discard();
        return;
    }
    std::string error;
    // Must precede close(), which is given the dig list.
    dig_.finish();
    closed_ = writer_->close(dig_, error);
    writer_.reset();
    if (!closed_) {
        error_ = file_.path() + ": " + error;
        file_.discard();
    }
}

bool XlsxSink::commit() {
    // An error from begin() or end() is kept as it is, so the message names the first cause.
    if (!error_.empty()) return false;
    if (!closed_) {
        error_ = file_.path() + ": not written";
        return false;
    }
    if (!file_.commit()) error_ = file_.error();
    return error_.empty();
}

}  // namespace pipeval::report
