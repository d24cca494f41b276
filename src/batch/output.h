#pragma once
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "batch/columns.h"
#include "batch/options.h"
#include "batch/record.h"
#include "batch/schema.h"
#include "batch/sink.h"

namespace pipeval::batch {

// The values that may not come straight from a column, and so get a column
// of their own (mayBeDerived).
std::vector<Quantity> derivedQuantities(const ColumnMap& map, const BatchOptions& options);

// The columns the output adds after the input's (columnGroups): with
// --interaction the record's kind, group, members and note; the letters of
// the values that may not come straight from a column, then the results.
std::vector<std::string> addedColumnNames(const ColumnMap& map, const BatchOptions& options);
// The input's header, then the added columns.
std::vector<std::string> outputColumnNames(const ColumnMap& map, const BatchOptions& options);
std::vector<std::string> outputColumnNames(const ColumnMap& map, const OutputLayout& layout);

// The values of the added columns for one record, in the order of
// addedColumnNames: the assessed values as shortestText, the screen's texts,
// "true"/"false", and "" where a value is unset.
std::vector<std::string> addedFields(const AssessedRecord& record, const ColumnMap& map,
                                     const BatchOptions& options);
// The input's fields (as many as the header has), then the added fields.
std::vector<std::string> outputFields(const AssessedRecord& record, const ColumnMap& map,
                                      const BatchOptions& options);
std::vector<std::string> outputFields(const AssessedRecord& record, const ColumnMap& map,
                                      const OutputLayout& layout);

// One CSV field, quoted as appendCsvLine quotes it.
void appendCsvField(std::string& out, std::string_view field, char delimiter);
// One CSV line, with "\n": a field is quoted when it holds the delimiter, a
// quote, CR or LF, starts or ends with a space, or starts with a byte-order mark.
void appendCsvLine(std::string& out, const std::vector<std::string>& fields, char delimiter);
// How a JSON line holds a field: a string, or for a flag a boolean; an empty
// field of a column whose group says so is null.
struct JsonForm {
    bool flag = false;
    bool emptyIsNull = false;
};
// The forms of the output columns: the input's as strings, then the added ones.
std::vector<JsonForm> jsonForms(const ColumnMap& map, const OutputLayout& layout);
// One JSON object with the output column names, then "\n".
void appendJsonLine(std::string& out, const std::vector<std::string>& names, const std::vector<std::string>& fields,
                    const std::vector<JsonForm>& forms);

// Where a TextSink's bytes go in place of a stdio stream (a whole file's
// writer): each call false when the bytes could not be written.
struct ByteOutput {
    std::function<bool(std::string_view bytes)> write;
    std::function<bool()> flush;  // at the end: everything written out
};

// Writes CSV or JSONL to a stdio stream, or to a ByteOutput;
// formatting happens in prepare. The added columns are those of `groups`
// (by default those of `pipeval assess`).
class TextSink : public RecordSink {
public:
    TextSink(std::FILE* out, const BatchOptions& options, const ColumnGroups& groups = columnGroups())
        : out_(out), options_(options), groups_(groups) {}
    TextSink(ByteOutput output, const BatchOptions& options, const ColumnGroups& groups = columnGroups())
        : output_(std::move(output)), options_(options), groups_(groups) {}
    void begin(const ColumnMap& map) override;
    void prepare(AssessedRecord& record) const override;
    void write(const AssessedRecord& record) override;
    // The lines of the run appended to `block`, each piece's written with one call.
    void prepareAll(std::vector<AssessedRecord>& records, std::string& block) const override;
    void writeAll(const std::vector<AssessedRecord>& records, const std::string& block) override;
    bool formatsRuns() const override { return true; }
    void end(const Totals& totals) override;
    bool failed() const { return failed_; }  // a write to the stream failed

private:
    void appendLine(const AssessedRecord& record, std::string& out) const;
    void writeBytes(std::string_view bytes);
    std::FILE* out_ = nullptr;
    ByteOutput output_;
    const BatchOptions& options_;
    const ColumnGroups& groups_;
    const ColumnMap* map_ = nullptr;
    std::vector<std::string> names_;
    OutputLayout layout_;
    std::vector<JsonForm> forms_;
    bool failed_ = false;
};

}  // namespace pipeval::batch
