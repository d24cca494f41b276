#pragma once
#include <cstddef>
#include <string>
#include <vector>

#include "batch/columns.h"
#include "batch/record.h"

namespace pipeval::batch {

// What a whole run gives: the records of each status.
struct Totals {
    std::size_t records = 0;
    std::size_t ok = 0;
    std::size_t runtimeErrors = 0;
    std::size_t invalid = 0;
    std::size_t skipped = 0;
    bool interrupted = false;  // stopped by a signal before the end of the input

    void count(RecordStatus s);
};

// The receiver of the ordered stream of assessed records: the CSV and JSONL
// writers, and any report built from a whole list.
class RecordSink {
public:
    virtual ~RecordSink() = default;
    // Once, before any record: the header row and what it was matched to.
    virtual void begin(const ColumnMap& map) = 0;
    // On a worker thread, for records in any order and at the same time as
    // other calls to prepare: work that needs no order (formatting into
    // record.prepared). Must not touch the sink's state.
    virtual void prepare(AssessedRecord& record) const { (void)record; }
    // One call per record, in input order.
    virtual void write(const AssessedRecord& record) = 0;
    // The same for a run of consecutive records: prepareAll on a worker, with
    // `block` the run's own scratch (a writer may format the whole run into
    // it), then writeAll in input order. By default, record by record.
    virtual void prepareAll(std::vector<AssessedRecord>& records, std::string& block) const {
        (void)block;
        for (AssessedRecord& r : records) prepare(r);
    }
    virtual void writeAll(const std::vector<AssessedRecord>& records, const std::string& block) {
        (void)block;
        for (const AssessedRecord& r : records) write(r);
    }
    // True when prepareAll appends the output of its records to `block`,
    // for runs of any length, and writeAll reads nothing but the block: the
    // stages may then hand prepareAll a piece's records a few at a time,
    // and writeAll none.
    virtual bool formatsRuns() const { return false; }
    // Once, after the last record (also after an interruption).
    virtual void end(const Totals& totals) = 0;
};

}  // namespace pipeval::batch
