#pragma once
// The record step of the batch as stages, each written once: a feed gives
// pieces of records in input order (read, then parsed), the wall carries
// down the list, each record is assessed and prepared for the sink, and
// the pieces are counted and written in input order. runStages wires them
// as a pipeline on many threads or one piece after another on this thread;
// `pipeval assess`, the Python module and any other command over a list
// use the same calls.
#include <csignal>
#include <cstddef>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "batch/columns.h"
#include "batch/grouping.h"
#include "batch/place_columns.h"
#include "batch/record.h"
#include "batch/record_splitter.h"
#include "batch/sink.h"

namespace pipeval::batch {

// What a run says on standard error: the bad records (the first 20, then a count).
struct Diagnostics {
    std::FILE* stream = stderr;
    std::string inputName;    // "FILE" of "FILE:LINE: ..."
    std::size_t invalidSeen = 0;  // invalid records so far; the first `limit` are shown
    std::size_t limit = 20;
    bool progress = false;    // a progress line (records, records/s)
};

// The outcome of a run. `fatal` holds the message of a fault that stops the
// run (unreadable input, a header that cannot be used): exit status 2.
struct RunResult {
    Totals totals;
    std::string fatal;
    std::size_t groups = 0;  // group records written (--interaction)
};

// A request to stop, set from a signal handler: the flag, and the read end
// of a pipe the handler writes a byte to, so that a read waiting for input wakes.
struct StopRequest {
    const volatile std::sig_atomic_t* flag = nullptr;
    int wakeFd = -1;
    bool requested() const { return flag != nullptr && *flag != 0; }
};

// Told how many records have been written, every 512 records and at the end
// of a run, for a front end that shows the progress its own way (the page's
// progress bar); none by default.
using ProgressObserver = void (*)(std::size_t records);
void setProgressObserver(ProgressObserver observer);

// The arithmetic every thread that assesses needs; the stages set it up in
// the threads they run on.
void setUpWorkerArithmetic();

// ---- The byte source ---------------------------------------------------------

// The bytes of an input as they come. A file descriptor is read directly,
// waiting for input or a stop together; a stream without one (a memory
// stream) through stdio.
class ByteSource {
public:
    ByteSource(std::FILE* in, const StopRequest& stop);
    // Up to `size` bytes into `buffer`: how many; 0 at the end of the input
    // or once a stop is requested; -1 on a fault, with error() saying which.
    long read(char* buffer, std::size_t size);
    bool stopped() const { return stop_.requested(); }
    const std::string& error() const { return error_; }

private:
    std::FILE* in_;
    int fd_;
    StopRequest stop_;
    std::string error_;
};

// ---- The pieces --------------------------------------------------------------

// What the writer tells of a record whose output is in its piece's block
// already (a sink that formats runs of records: RecordSink::formatsRuns).
struct RecordNote {
    std::size_t line = 0;
    RecordStatus status = RecordStatus::invalid;
};

// The records of one piece of the input, on their way through the stages.
struct Piece {
    std::string bytes;           // its text, when it comes as text
    std::size_t firstLine = 1;   // the line (or row) its first record starts on
    std::vector<InputRecord> inputs;
    std::vector<std::optional<double>> carried;  // the wall each record starts with
    std::vector<AssessedRecord> records;  // for a sink that writes records
    std::vector<RecordNote> notes;        // in their place, for a sink that formats runs
    std::vector<std::string> reasons;     // what is wrong with each invalid record of the notes
    std::string block;  // the records' output, when the sink formats them as one
    std::string error;  // why its text could not be parsed
    // What standard error is to be told of its records, by line (a quoted
    // field that holds what look like records).
    std::vector<std::pair<std::size_t, std::string>> warnings;

    // Empty again, keeping what its vectors and strings have allocated.
    void clear();
};

// Where the pieces come from: next() in input order, one call at a time;
// parse() on any thread, for any piece.
class PieceFeed {
public:
    virtual ~PieceFeed() = default;
    // The next piece; false at the end, on a stop or on a fault.
    virtual bool next(Piece& piece) = 0;
    // The piece's records (piece.inputs), or piece.error.
    virtual void parse(Piece& piece) const = 0;
    // The bytes a piece should hold from now on, about: pieces of a sink
    // that keeps its records are smaller than those of one that formats runs.
    virtual void setPieceBytes(std::size_t bytes) { (void)bytes; }
    // Why the feed ended early: a stop, or a fault reading the input.
    virtual bool interrupted() const { return false; }
    virtual std::string fault() const { return {}; }
};

// The pieces of a CSV list: its bytes read in blocks and cut into pieces of
// whole records, each parsed on its own.
class CsvFeed final : public PieceFeed {
public:
    CsvFeed(std::FILE* in, char delimiter, const StopRequest& stop);
    // Reads up to the header row (its records after it come first from
    // next()). False when there is none: a fault (fault() says which), a
    // stop, or an empty input (neither).
    bool readHeader(std::vector<std::string>& header);
    bool next(Piece& piece) override;
    void parse(Piece& piece) const override;
    void setPieceBytes(std::size_t bytes) override { pieceBytes_ = bytes; }
    bool interrupted() const override { return interrupted_; }
    std::string fault() const override { return fault_; }

private:
    bool nextBytes(std::string& bytes, std::size_t& firstLine);
    void noteRecordLikeLines(Piece& piece) const;
    bool readBlock();
    bool end(bool stopped);

    ByteSource source_;
    char delimiter_;
    RecordSplitter splitter_;
    std::string buffer_;
    std::size_t pieceBytes_;  // read at a time
    bool ended_ = false;  // the input's end was read
    bool interrupted_ = false;
    std::string fault_;
    std::vector<std::string> header_;  // once read
    Piece first_;  // the records after the header in its piece
    bool firstTaken_ = true;
};

// ---- The stages --------------------------------------------------------------

// A record and the wall carried to it, made into an assessed record (or
// read only, as the first pass of the grouping reads it). Safe on many
// threads at once.
using RecordStep = std::function<AssessedRecord(InputRecord&& input, std::optional<double> carriedWall)>;
RecordStep assessStep(const ColumnMap& map, const BatchOptions& options);

// The wall each record of a piece starts with, carried from the girth
// welds above it: the pieces in input order.
class WallCarry {
public:
    // `wall`: carried into the first record (from rows before it), when walls carry at all.
    WallCarry(const ColumnMap& map, const BatchOptions& options, std::optional<double> wall = std::nullopt)
        : map_(map), options_(options), carries_(options.carryWall && map.hasTypeColumn()),
          wall_(carries_ ? wall : std::nullopt) {}
    void carry(Piece& piece);
    // False when no wall carries at all (--no-carry, or no type column):
    // every record starts without one.
    bool carries() const { return carries_; }

private:
    const ColumnMap& map_;
    const BatchOptions& options_;
    bool carries_;
    std::optional<double> wall_;
};

// Each record of a piece through the step, then the sink's preparation:
// on any thread, for any piece. For a sink that formats runs the records are
// assessed and formatted a short run at a time, and the piece keeps their
// output and notes in place of the records.
void assessPiece(Piece& piece, const RecordStep& step, const RecordSink& sink);

// The pieces counted, the bad records reported and the records handed to
// the sink, in input order. After a piece whose text could not be parsed
// nothing more is written.
class PieceWriter {
public:
    // Silent (no bad records or progress shown) when `diagnostics` is null;
    // `inputName` names the input in a fault.
    PieceWriter(RecordSink& sink, Totals& totals, Diagnostics* diagnostics, const std::string& inputName);
    ~PieceWriter();
    PieceWriter(const PieceWriter&) = delete;
    PieceWriter& operator=(const PieceWriter&) = delete;
    void write(Piece& piece);
    // The progress's last word and the count of the bad records.
    void finish();
    const std::string& fault() const { return fault_; }

private:
    class Progress;
    void tell(RecordStatus status, std::size_t line, const std::string& reason, const Piece& piece,
              std::size_t& warned);
    RecordSink& sink_;
    Totals& totals_;
    Diagnostics* diagnostics_;
    std::string inputName_;
    std::unique_ptr<Progress> progress_;
    std::string fault_;
};

// ---- The wiring --------------------------------------------------------------

// One pass over a list: every piece of `feed` through the stages, to `sink`.
struct Pass {
    PieceFeed& feed;
    const ColumnMap& map;
    const BatchOptions& options;
    RecordStep step;
    RecordSink& sink;
    Diagnostics& diagnostics;  // its inputName names the input in the faults
    bool reportRecords = true;  // bad records and progress on diagnostics
    std::optional<double> startWall{};  // the wall carried into the first record
};

// Runs the pass on options.jobs threads (every core when 0) as a pipeline
// that keeps the input order, or, for one job and where there are no
// threads (PIPEVAL_BATCH_SERIAL), one piece after another on this thread.
// The sink's begin and end are the caller's. Sets result.totals and, for a
// fault of the feed or a piece, result.fatal.
void runStages(const Pass& pass, RunResult& result);

// --interaction, over a list read twice. The first pass: where each
// anomaly lies (placeRecord), then the groups.
Grouping planGroups(PieceFeed& feed, const ColumnMap& map, const PlaceColumns& columns, const BatchOptions& options,
                    Diagnostics& diagnostics, RunResult& result);
// The second: every record assessed and written, each group's record right
// after its last member; begins and ends the sink.
void writeGrouped(PieceFeed& feed, const ColumnMap& map, const PlaceColumns& columns, const Grouping& grouping,
                  const BatchOptions& options, RecordSink& sink, Diagnostics& diagnostics, RunResult& result,
                  bool reportRecords = true);

}  // namespace pipeval::batch
