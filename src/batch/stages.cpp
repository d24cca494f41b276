#include "batch/stages.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>

#if !defined(PIPEVAL_BATCH_SERIAL)
#include <tbb/global_control.h>
#include <tbb/info.h>
#include <tbb/parallel_pipeline.h>
#endif

#include "batch/csv/dialect.h"
#include "batch/csv_reader.h"
#include "engine/arithmetic_setup.h"

namespace pipeval::batch {

namespace {

// Read at a time, and so about the bytes of a piece: a couple of hundred
// records while the records are kept (the first piece, and for a sink that
// keeps them), more for a sink that formats runs, where a piece holds little
// more than its output. A pipeline has two pieces a thread in flight, each
// keeping the room its text, records and output took: there their size
// bounds what a run holds, and they are a quarter of those of a run on one
// thread, which has one piece at a time.
constexpr std::size_t kPieceBytes = 8 * 1024;
constexpr std::size_t kRunPieceBytes = 64 * 1024;
constexpr std::size_t kPipelinedRunPieceBytes = 16 * 1024;
// Records assessed, then formatted, at a time for a sink that formats runs.
constexpr std::size_t kRunRecords = 64;

ProgressObserver progressObserver = nullptr;

}  // namespace

void setUpWorkerArithmetic() { setUpArithmetic(); }

void setProgressObserver(ProgressObserver observer) { progressObserver = observer; }

// ---- The byte source ---------------------------------------------------------

ByteSource::ByteSource(std::FILE* in, const StopRequest& stop) : in_(in), fd_(fileno(in)), stop_(stop) {}

long ByteSource::read(char* buffer, std::size_t size) {
    auto fail = [&] {
        error_ = std::string("cannot read: ") + std::strerror(errno);
        return -1L;
    };
    for (;;) {
        if (stopped()) return 0;
        if (fd_ < 0) {
            const std::size_t n = std::fread(buffer, 1, size, in_);
            return n == 0 && std::ferror(in_) ? fail() : static_cast<long>(n);
        }
        pollfd waits[2] = {{fd_, POLLIN, 0}, {stop_.wakeFd, POLLIN, 0}};
        if (poll(waits, stop_.wakeFd >= 0 ? 2 : 1, -1) < 0 && errno != EINTR) return fail();
        if (stopped()) return 0;
        const ssize_t n = ::read(fd_, buffer, size);
        if (n >= 0) return n;
        if (errno != EINTR && errno != EAGAIN) return fail();
    }
}

// ---- The CSV feed ------------------------------------------------------------

void Piece::clear() {
    bytes.clear();
    firstLine = 1;
    inputs.clear();
    carried.clear();
    records.clear();
    notes.clear();
    reasons.clear();
    block.clear();
    error.clear();
    warnings.clear();
}

CsvFeed::CsvFeed(std::FILE* in, char delimiter, const StopRequest& stop)
    : source_(in, stop), delimiter_(delimiter), splitter_(delimiter), pieceBytes_(kPieceBytes) {}

bool CsvFeed::readHeader(std::vector<std::string>& header) {
    while (first_.inputs.empty() && first_.error.empty() && nextBytes(first_.bytes, first_.firstLine)) parse(first_);
    if (!first_.error.empty()) fault_ = first_.error;
    if (!fault_.empty()) return false;
    if (first_.inputs.empty()) {
        interrupted_ = source_.stopped();
        return false;
    }
    header_ = first_.inputs.front().fields;
    header = std::move(first_.inputs.front().fields);
    first_.inputs.erase(first_.inputs.begin());
    noteRecordLikeLines(first_);
    firstTaken_ = false;
    return true;
}

bool CsvFeed::next(Piece& piece) {
    if (!firstTaken_) {
        firstTaken_ = true;
        piece = std::move(first_);
        return true;
    }
    if (nextBytes(piece.bytes, piece.firstLine)) return true;
    interrupted_ = source_.stopped();
    return false;
}

void CsvFeed::parse(Piece& piece) const {
    if (piece.bytes.empty()) return;
    // The splitter has dropped the input's byte-order mark already.
    CsvReader reader(delimiter_, [&](InputRecord&& r) { piece.inputs.push_back(std::move(r)); }, piece.firstLine,
                     false);
    if (!reader.feed(piece.bytes) || !reader.finish()) piece.error = reader.error();
    piece.bytes.clear();
    if (!header_.empty()) noteRecordLikeLines(piece);
}

// A quote closed only further down swallows the records between: the quoted
// fields whose lines look like records are warned of.
void CsvFeed::noteRecordLikeLines(Piece& piece) const {
    for (const InputRecord& r : piece.inputs)
        for (std::string& warning : csv::recordLikeLines(r.fields, r.line, header_, delimiter_))
            piece.warnings.emplace_back(r.line, std::move(warning));
}

// The next piece of whole records and the line it starts on; false at the
// end of the input, on a stop, or on a fault.
bool CsvFeed::nextBytes(std::string& bytes, std::size_t& firstLine) {
    while (!ended_) {
        if (source_.stopped()) return false;
        splitter_.take(bytes, firstLine);
        if (!bytes.empty()) return true;
        if (splitter_.overlong()) {
            fault_ = splitter_.overlongError();
            return false;
        }
        if (!readBlock()) return false;
    }
    splitter_.takeRest(bytes, firstLine);
    return !bytes.empty();
}

bool CsvFeed::readBlock() {
    buffer_.resize(pieceBytes_);
    const long n = source_.read(buffer_.data(), buffer_.size());
    if (source_.stopped()) return false;
    if (n < 0) {
        fault_ = source_.error();
        return false;
    }
    if (n == 0) ended_ = true;
    else splitter_.add(std::string_view(buffer_.data(), static_cast<std::size_t>(n)));
    return true;
}

// ---- The stages --------------------------------------------------------------

RecordStep assessStep(const ColumnMap& map, const BatchOptions& options) {
    return [&](InputRecord&& input, std::optional<double> carried) {
        return assessRecord(std::move(input), map, options, carried);
    };
}

void WallCarry::carry(Piece& piece) {
    piece.carried.reserve(piece.inputs.size());
    for (const InputRecord& r : piece.inputs) {
        piece.carried.push_back(wall_);
        wall_ = carriedWallAfter(r, map_, options_, wall_);
    }
}

void assessPiece(Piece& piece, const RecordStep& step, const RecordSink& sink) {
    const std::size_t n = piece.inputs.size();
    piece.block.clear();
    if (!sink.formatsRuns()) {
        piece.records.reserve(n);
        for (std::size_t i = 0; i < n; ++i) piece.records.push_back(step(std::move(piece.inputs[i]), piece.carried[i]));
        sink.prepareAll(piece.records, piece.block);
        piece.inputs.clear();
        return;
    }
    // A run's records stay in the cache while they are formatted, and are
    // freed on the thread that made them.
    thread_local std::vector<AssessedRecord> run;
    piece.notes.reserve(n);
    for (std::size_t first = 0; first < n; first += kRunRecords) {
        const std::size_t end = std::min(n, first + kRunRecords);
        run.clear();
        for (std::size_t i = first; i < end; ++i) run.push_back(step(std::move(piece.inputs[i]), piece.carried[i]));
        sink.prepareAll(run, piece.block);
        for (AssessedRecord& r : run) {
            piece.notes.push_back({r.input.line, r.status});
            if (r.status == RecordStatus::invalid) piece.reasons.push_back(std::move(r.reason));
        }
    }
    run.clear();
    piece.inputs.clear();
}

class PieceWriter::Progress {
public:
    Progress(Diagnostics* d, ProgressObserver observer)
        : d_(d != nullptr && d->progress ? d : nullptr), observer_(observer), start_(Clock::now()), last_(start_) {}
    void tick(std::size_t records) {
        if (observer_ != nullptr && records % 512 == 0) observer_(records);
        if (d_ == nullptr || records % 1024 != 0) return;
        const auto now = Clock::now();
        if (now - last_ < std::chrono::milliseconds(500)) return;
        last_ = now;
        show(records, now);
        shown_ = true;
    }
    void finish(std::size_t records) {
        if (observer_ != nullptr) observer_(records);
        if (d_ != nullptr && shown_) {
            show(records, Clock::now());
            std::fputc('\n', d_->stream);
        }
    }

private:
    using Clock = std::chrono::steady_clock;
    void show(std::size_t records, Clock::time_point now) {
        const double seconds = std::chrono::duration<double>(now - start_).count();
        std::fprintf(d_->stream, "\r%zu records, %.0f records/s", records, seconds > 0 ? records / seconds : 0.0);
        std::fflush(d_->stream);
    }
    Diagnostics* d_;
    ProgressObserver observer_;
    Clock::time_point start_, last_;
    bool shown_ = false;
};

namespace {

void warn(Diagnostics& d, const std::pair<std::size_t, std::string>& warning) {
    std::fprintf(d.stream, "%s:%zu: %s\n", d.inputName.c_str(), warning.first, warning.second.c_str());
}

void report(Diagnostics& d, RecordStatus status, std::size_t line, const std::string& reason) {
    if (status != RecordStatus::invalid) return;
    if (d.invalidSeen++ >= d.limit) return;
    std::fprintf(d.stream, "%s:%zu: %s\n", d.inputName.c_str(), line, reason.c_str());
}

}  // namespace

PieceWriter::PieceWriter(RecordSink& sink, Totals& totals, Diagnostics* diagnostics, const std::string& inputName)
    : sink_(sink), totals_(totals), diagnostics_(diagnostics), inputName_(inputName),
      progress_(std::make_unique<Progress>(diagnostics, diagnostics != nullptr ? progressObserver : nullptr)) {}

PieceWriter::~PieceWriter() = default;

// One record counted, and what standard error is to be told of it.
void PieceWriter::tell(RecordStatus status, std::size_t line, const std::string& reason, const Piece& piece,
                       std::size_t& warned) {
    totals_.count(status);
    if (diagnostics_ != nullptr) {
        for (; warned < piece.warnings.size() && piece.warnings[warned].first <= line; ++warned)
            warn(*diagnostics_, piece.warnings[warned]);
        report(*diagnostics_, status, line, reason);
    }
    progress_->tick(totals_.records);
}

void PieceWriter::write(Piece& piece) {
    if (!fault_.empty()) return;
    std::size_t warned = 0;  // a record's warnings come before what is wrong with it
    for (const AssessedRecord& r : piece.records) tell(r.status, r.input.line, r.reason, piece, warned);
    std::size_t invalid = 0;
    static const std::string none;
    for (const RecordNote& n : piece.notes)
        tell(n.status, n.line, n.status == RecordStatus::invalid ? piece.reasons[invalid++] : none, piece, warned);
    if (diagnostics_ != nullptr)
        for (; warned < piece.warnings.size(); ++warned) warn(*diagnostics_, piece.warnings[warned]);
    sink_.writeAll(piece.records, piece.block);
    if (!piece.error.empty()) fault_ = inputName_ + ": " + piece.error + "\n";
}

void PieceWriter::finish() {
    progress_->finish(totals_.records);
    if (diagnostics_ == nullptr || diagnostics_->invalidSeen <= diagnostics_->limit) return;
    std::fprintf(diagnostics_->stream, "%s: %zu invalid records in all (the first %zu shown)\n",
                 diagnostics_->inputName.c_str(), diagnostics_->invalidSeen, diagnostics_->limit);
}

// ---- The wiring --------------------------------------------------------------

namespace {

// The stages of one pass, as both wirings call them.
struct Stages {
    explicit Stages(const Pass& pass, RunResult& result)
        : pass(pass), carry(pass.map, pass.options, pass.startWall),
          writer(pass.sink, result.totals, pass.reportRecords ? &pass.diagnostics : nullptr,
                 pass.diagnostics.inputName) {}
    bool read(Piece& piece) { return pass.feed.next(piece); }
    void parse(Piece& piece) const { pass.feed.parse(piece); }
    void assess(Piece& piece) const { assessPiece(piece, pass.step, pass.sink); }
    // Where no wall carries, a piece is parsed where it is assessed, with
    // nothing carried: its records then live on one thread, for as long as
    // they are assessed, and the pipeline has two stages fewer.
    void parseAndAssess(Piece& piece) const {
        parse(piece);
        piece.carried.assign(piece.inputs.size(), std::nullopt);
        assess(piece);
    }
    const Pass& pass;
    WallCarry carry;
    PieceWriter writer;
};

// One piece after another on this thread: for one job, and where there are
// no threads (the browser build).
void runSerially(Stages& stages) {
    setUpWorkerArithmetic();
    for (Piece piece; stages.read(piece); piece.clear()) {
        stages.parse(piece);
        stages.carry.carry(piece);
        stages.assess(piece);
        stages.writer.write(piece);
    }
}

#if !defined(PIPEVAL_BATCH_SERIAL)
unsigned concurrencyOf(const BatchOptions& options) {
    return options.jobs > 0 ? options.jobs : static_cast<unsigned>(tbb::info::default_concurrency());
}

// A piece on its way through the pipeline. It passes from stage to stage
// through an atomic: the order the pipeline keeps is then also visible to
// ThreadSanitizer, which cannot see into the task scheduler.
struct Token {
    std::atomic<int> handoffs{0};
    void handOn() { handoffs.fetch_add(1, std::memory_order_release); }
    void takeOver() { (void)handoffs.load(std::memory_order_acquire); }
    Piece piece;
};

// The tokens of a pipeline, made as they are first needed and then used
// again: their pieces keep what they have allocated, so that a run does not
// allocate and free its large buffers piece after piece, on different threads.
class TokenPool {
public:
    TokenPool() = default;
    TokenPool(const TokenPool&) = delete;
    TokenPool& operator=(const TokenPool&) = delete;
    // The lock taken once more: the last tokens given back are seen, also by
    // ThreadSanitizer, before they are freed.
    ~TokenPool() { std::lock_guard<std::mutex> lock(lock_); }
    Token* take() {
        std::lock_guard<std::mutex> lock(lock_);
        if (free_.empty()) return made_.emplace_back(std::make_unique<Token>()).get();
        Token* token = free_.back();
        free_.pop_back();
        return token;
    }
    void give(Token* token) {
        token->piece.clear();
        std::lock_guard<std::mutex> lock(lock_);
        free_.push_back(token);
    }

private:
    std::mutex lock_;
    std::vector<std::unique_ptr<Token>> made_;
    std::vector<Token*> free_;
};

// Released once a pipeline's stages are made, acquired by each stage before
// it reads what it captured: ThreadSanitizer then sees the stages made
// before they run (the task scheduler hands them over inside the library,
// which it cannot see). A global, so that no capture is read first.
std::atomic<unsigned> pipelinesMade{0};

void stageStarts() { (void)pipelinesMade.load(std::memory_order_acquire); }

// The working-format arithmetic, set up once in each thread that assesses.
void arithmeticReady() {
    thread_local bool ready = false;
    if (!ready) {
        setUpWorkerArithmetic();
        ready = true;
    }
}

// The pieces in order through a pipeline of `threads`: reading, carrying
// and writing are serial and in order, parsing and assessing parallel (one
// stage where no wall carries).
void runPipelined(Stages& stages, unsigned threads) {
    tbb::global_control limit(tbb::global_control::max_allowed_parallelism, threads);
    // Each serial stage owns its state and takes its own lock.
    std::mutex readLock, carryLock, writeLock;
    TokenPool tokens;

    auto read = [&](tbb::flow_control& fc) -> Token* {
        stageStarts();
        std::lock_guard<std::mutex> lock(readLock);
        Token* token = tokens.take();
        token->takeOver();
        if (!stages.read(token->piece)) {
            tokens.give(token);
            fc.stop();
            return nullptr;
        }
        token->handOn();
        return token;
    };
    auto parse = [&](Token* token) -> Token* {
        stageStarts();
        token->takeOver();
        stages.parse(token->piece);
        token->handOn();
        return token;
    };
    auto carry = [&](Token* token) -> Token* {
        stageStarts();
        token->takeOver();
        std::lock_guard<std::mutex> lock(carryLock);
        stages.carry.carry(token->piece);
        token->handOn();
        return token;
    };
    auto assess = [&](Token* token) -> Token* {
        stageStarts();
        token->takeOver();
        arithmeticReady();
        stages.assess(token->piece);
        token->handOn();
        return token;
    };
    auto write = [&](Token* token) -> Token* {
        stageStarts();
        token->takeOver();
        std::lock_guard<std::mutex> lock(writeLock);
        stages.writer.write(token->piece);
        token->handOn();
        return token;
    };
    // Emptied on a worker, not in the serial stage.
    auto dispose = [&](Token* token) {
        token->takeOver();
        tokens.give(token);
    };
    auto parseAndAssess = [&](Token* token) -> Token* {
        stageStarts();
        token->takeOver();
        arithmeticReady();
        stages.parseAndAssess(token->piece);
        token->handOn();
        return token;
    };
    const auto ahead = tbb::make_filter<void, Token*>(tbb::filter_mode::serial_in_order, read);
    const auto behind = tbb::make_filter<Token*, Token*>(tbb::filter_mode::serial_in_order, write) &
                        tbb::make_filter<Token*, void>(tbb::filter_mode::parallel, dispose);
    const tbb::filter<void, void> stagesInOrder =
        stages.carry.carries()
            ? ahead & tbb::make_filter<Token*, Token*>(tbb::filter_mode::parallel, parse) &
                  tbb::make_filter<Token*, Token*>(tbb::filter_mode::serial_in_order, carry) &
                  tbb::make_filter<Token*, Token*>(tbb::filter_mode::parallel, assess) & behind
            : ahead & tbb::make_filter<Token*, Token*>(tbb::filter_mode::parallel, parseAndAssess) & behind;
    pipelinesMade.fetch_add(1, std::memory_order_release);
    tbb::parallel_pipeline(threads * 2, stagesInOrder);
    std::scoped_lock all(readLock, writeLock);
}
#endif

}  // namespace

void runStages(const Pass& pass, RunResult& result) {
#if defined(PIPEVAL_BATCH_SERIAL)
    const unsigned threads = 1;
#else
    const unsigned threads = concurrencyOf(pass.options);
#endif
    const std::size_t runPieceBytes = threads == 1 ? kRunPieceBytes : kPipelinedRunPieceBytes;
    pass.feed.setPieceBytes(pass.sink.formatsRuns() ? runPieceBytes : kPieceBytes);
    Stages stages(pass, result);
#if defined(PIPEVAL_BATCH_SERIAL)
    runSerially(stages);
#else
    if (threads == 1) runSerially(stages);
    else runPipelined(stages, threads);
#endif
    // The faults: the feed's first (unless it was stopped), else the first piece's.
    result.totals.interrupted = pass.feed.interrupted();
    const std::string fault = result.totals.interrupted ? std::string() : pass.feed.fault();
    result.fatal = !fault.empty() ? pass.diagnostics.inputName + ": " + fault + "\n" : stages.writer.fault();
    stages.writer.finish();
}

Grouping planGroups(PieceFeed& feed, const ColumnMap& map, const PlaceColumns& columns, const BatchOptions& options,
                    Diagnostics& diagnostics, RunResult& result) {
    PlaceCollector collector(options, diagnostics.limit);
    const RecordStep place = [&](InputRecord&& input, std::optional<double> carried) {
        return placeRecord(std::move(input), map, columns, options, carried);
    };
    runStages({feed, map, options, place, collector, diagnostics, false}, result);
    return collector.plan();
}

void writeGrouped(PieceFeed& feed, const ColumnMap& map, const PlaceColumns& columns, const Grouping& grouping,
                  const BatchOptions& options, RecordSink& sink, Diagnostics& diagnostics, RunResult& result,
                  bool reportRecords) {
    GroupingSink grouped(sink, grouping, columns, options);
    grouped.begin(map);
    runStages({feed, map, options, assessStep(map, options), grouped, diagnostics, reportRecords}, result);
    grouped.end(result.totals);
    result.groups = grouped.groupsWritten();
    if (reportRecords && result.fatal.empty() && !result.totals.interrupted && diagnostics.stream != nullptr)
        std::fputs(unplacedReport(grouping, diagnostics.inputName).c_str(), diagnostics.stream);
}

}  // namespace pipeval::batch
