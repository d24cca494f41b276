#pragma once
#include <cstdio>
#include <string>
#include <vector>

#include "batch/columns.h"
#include "batch/options.h"
#include "batch/record.h"
#include "batch/sink.h"

namespace pipeval::batch {

// The values that may not come straight from a column, and so get a column
// of their own: converted, percent, pipe-wide, carried, with a tolerance added.
std::vector<Quantity> derivedQuantities(const ColumnMap& map, const BatchOptions& options);

// The columns the output adds after the input's: with --interaction the
// record's kind, group, members and note; the letters of the values that may
// not come straight from a column (derivedQuantities), then the results.
std::vector<std::string> addedColumnNames(const ColumnMap& map, const BatchOptions& options);
// The input's header, then the added columns.
std::vector<std::string> outputColumnNames(const ColumnMap& map, const BatchOptions& options);

// The values of the added columns for one record, in the order of
// addedColumnNames: the assessed values as shortestText, the screen's texts,
// "true"/"false", and "" where a value is unset.
std::vector<std::string> addedFields(const AssessedRecord& record, const ColumnMap& map,
                                     const BatchOptions& options);
// The input's fields (as many as the header has), then addedFields.
std::vector<std::string> outputFields(const AssessedRecord& record, const ColumnMap& map,
                                      const BatchOptions& options);

// MAOP / Psafe with three decimals; "" when Psafe is 0 or was not reached.
std::string erfText(const Outcome& outcome);

// One CSV field, quoted as appendCsvLine quotes it.
void appendCsvField(std::string& out, std::string_view field, char delimiter);
// One CSV line, with "\n": a field is quoted when it holds the delimiter, a
// quote, CR or LF, starts or ends with a space, or starts with a byte-order mark.
void appendCsvLine(std::string& out, const std::vector<std::string>& fields, char delimiter);
// One JSON object with the output column names, then "\n".
void appendJsonLine(std::string& out, const std::vector<std::string>& names,
                    const std::vector<std::string>& fields);

// Writes CSV or JSONL to a stdio stream; formatting happens in prepare.
class TextSink : public RecordSink {
public:
    TextSink(std::FILE* out, const BatchOptions& options) : out_(out), options_(options) {}
    void begin(const ColumnMap& map) override;
    void prepare(AssessedRecord& record) const override;
    void write(const AssessedRecord& record) override;
    // The lines of the whole run in `block`, written with one call.
    void prepareAll(std::vector<AssessedRecord>& records, std::string& block) const override;
    void writeAll(const std::vector<AssessedRecord>& records, const std::string& block) override;
    void end(const Totals& totals) override;
    bool failed() const { return failed_; }  // a write to the stream failed

private:
    void appendLine(const AssessedRecord& record, std::string& out) const;
    void writeBytes(const std::string& bytes);
    std::FILE* out_;
    const BatchOptions& options_;
    const ColumnMap* map_ = nullptr;
    std::vector<std::string> names_;
    std::vector<Quantity> derived_;  // the values with a column of their own
    bool failed_ = false;
};

}  // namespace pipeval::batch
