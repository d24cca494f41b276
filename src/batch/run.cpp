#include "batch/run.h"

#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#if !defined(PIPEVAL_BATCH_SERIAL)
#include <tbb/global_control.h>
#include <tbb/info.h>
#include <tbb/parallel_pipeline.h>
#endif

#include "batch/csv_reader.h"
#include "batch/grouping.h"
#include "batch/record_splitter.h"
#include "engine/arithmetic_setup.h"

namespace pipeval::batch {

namespace {

constexpr std::size_t kBlockBytes = 8 * 1024;  // read at a time: a couple of hundred records

// The input read in blocks and cut into pieces of whole records.
class PieceSource {
public:
    PieceSource(std::FILE* in, char delimiter, const StopRequest& stop)
        : in_(in), fd_(fileno(in)), stop_(stop), splitter_(delimiter) {}

    // The next piece of whole records and the line it starts on; false at the
    // end of the input, on a stop, or on a fault (error() says which).
    bool next(std::string& piece, std::size_t& firstLine) {
        while (!ended_) {
            if (stopped()) return false;
            piece = splitter_.take(firstLine);
            if (!piece.empty()) return true;
            if (splitter_.overlong()) {
                error_ = "line " + std::to_string(splitter_.line()) + ": a record longer than " +
                         std::to_string(RecordSplitter::kMaxRecordBytes) + " bytes (a quote not closed?)";
                return false;
            }
            if (!readBlock()) return false;
        }
        piece = splitter_.takeRest(firstLine);
        return !piece.empty();
    }
    bool stopped() const { return stop_.requested(); }
    const std::string& error() const { return error_; }

private:
    // A file descriptor is read directly, waiting for input or a stop
    // together; a stream without one (a memory stream) through stdio.
    long readSome() {
        if (fd_ < 0) {
            const std::size_t n = std::fread(buffer_.data(), 1, buffer_.size(), in_);
            return n == 0 && std::ferror(in_) ? -1 : static_cast<long>(n);
        }
        for (;;) {
            if (stopped()) return 0;
            pollfd waits[2] = {{fd_, POLLIN, 0}, {stop_.wakeFd, POLLIN, 0}};
            if (poll(waits, stop_.wakeFd >= 0 ? 2 : 1, -1) < 0 && errno != EINTR) return -1;
            if (stopped()) return 0;
            const ssize_t n = ::read(fd_, buffer_.data(), buffer_.size());
            if (n >= 0) return n;
            if (errno != EINTR && errno != EAGAIN) return -1;
        }
    }

    bool readBlock() {
        buffer_.resize(kBlockBytes);
        const long n = readSome();
        if (stopped()) return false;
        if (n < 0) {
            error_ = std::string("cannot read: ") + std::strerror(errno);
            return false;
        }
        if (n == 0) ended_ = true;
        else splitter_.add(std::string_view(buffer_.data(), static_cast<std::size_t>(n)));
        return true;
    }

    std::FILE* in_;
    int fd_;
    StopRequest stop_;
    RecordSplitter splitter_;
    std::string buffer_;
    bool ended_ = false;
    std::string error_;
};

// The records of one piece of input, on their way through the stages.
struct Token {
    std::atomic<int> handoffs{0};
    void handOn() { handoffs.fetch_add(1, std::memory_order_release); }
    void takeOver() { (void)handoffs.load(std::memory_order_acquire); }

    Token() = default;
    Token& operator=(Token&& other) noexcept {
        bytes = std::move(other.bytes);
        firstLine = other.firstLine;
        inputs = std::move(other.inputs);
        carried = std::move(other.carried);
        records = std::move(other.records);
        block = std::move(other.block);
        error = std::move(other.error);
        return *this;
    }

    std::string bytes;
    std::size_t firstLine = 1;
    std::vector<InputRecord> inputs;
    std::vector<std::optional<double>> carried;
    std::vector<AssessedRecord> records;
    std::string block;  // the records' output, when the sink formats them as one
    std::string error;
};

void parsePiece(Token& token, char delimiter) {
    // The splitter has dropped the input's byte-order mark already.
    CsvReader reader(delimiter, [&](InputRecord&& r) { token.inputs.push_back(std::move(r)); }, token.firstLine,
                     false);
    if (!reader.feed(token.bytes) || !reader.finish()) token.error = reader.error();
    token.bytes.clear();
    token.bytes.shrink_to_fit();
}

class Progress {
public:
    Progress(Diagnostics& d, ProgressObserver observer) : d_(d), observer_(observer), start_(Clock::now()), last_(start_) {}
    void tick(std::size_t records) {
        if (observer_ != nullptr && records % 512 == 0) observer_(records);
        if (!d_.progress || records % 1024 != 0) return;
        const auto now = Clock::now();
        if (now - last_ < std::chrono::milliseconds(500)) return;
        last_ = now;
        show(records, now);
        shown_ = true;
    }
    void finish(std::size_t records) {
        if (observer_ != nullptr) observer_(records);
        if (d_.progress && shown_) {
            show(records, Clock::now());
            std::fputc('\n', d_.stream);
        }
    }

private:
    using Clock = std::chrono::steady_clock;
    void show(std::size_t records, Clock::time_point now) {
        const double seconds = std::chrono::duration<double>(now - start_).count();
        std::fprintf(d_.stream, "\r%zu records, %.0f records/s", records, seconds > 0 ? records / seconds : 0.0);
        std::fflush(d_.stream);
    }
    Diagnostics& d_;
    ProgressObserver observer_;
    Clock::time_point start_, last_;
    bool shown_ = false;
};

void report(Diagnostics& d, const AssessedRecord& r) {
    if (r.status != RecordStatus::invalid) return;
    if (d.invalidSeen++ >= d.limit) return;
    std::fprintf(d.stream, "%s:%zu: %s\n", d.inputName.c_str(), r.input.line, r.reason.c_str());
}

std::string headerFault(const std::string& name, const HeaderErrors& errors) {
    std::string text;
    for (const auto& m : errors.messages) text += name + ": " + m + "\n";
    for (const auto& n : errors.notes) text += name + ": " + n + "\n";
    return text;
}

#if !defined(PIPEVAL_BATCH_SERIAL)
unsigned concurrencyOf(const BatchOptions& options) {
    return options.jobs > 0 ? options.jobs : static_cast<unsigned>(tbb::info::default_concurrency());
}
#endif

ProgressObserver progressObserver = nullptr;

}  // namespace

void setUpWorkerArithmetic() { setUpArithmetic(); }

void setProgressObserver(ProgressObserver observer) { progressObserver = observer; }

namespace {

using RecordStep = std::function<AssessedRecord(InputRecord&&, std::optional<double>)>;

// The header: the first record, read before anything runs in parallel, and
// matched; the records after it stay in `first`. nullopt with the fault in
// result.fatal (or an interruption).
std::optional<ColumnMap> readHeader(PieceSource& source, const BatchOptions& options, const std::string& name,
                                    Token& first, RunResult& result) {
    while (first.inputs.empty() && first.error.empty() && source.next(first.bytes, first.firstLine))
        parsePiece(first, options.delimiter);
    if (!first.error.empty() || !source.error().empty()) {
        result.fatal = name + ": " + (first.error.empty() ? source.error() : first.error) + "\n";
        return std::nullopt;
    }
    if (first.inputs.empty()) {
        if (source.stopped()) result.totals.interrupted = true;
        else result.fatal = name + ": no header row: the input is empty\n";
        return std::nullopt;
    }
    HeaderMatch match = matchHeader(first.inputs.front().fields, options);
    first.inputs.erase(first.inputs.begin());
    if (!match.errors.empty()) {
        result.fatal = headerFault(name, match.errors);
        return std::nullopt;
    }
    return std::move(match.map);
}

void reportInvalidCount(const Diagnostics& diagnostics) {
    if (diagnostics.invalidSeen > diagnostics.limit)
        std::fprintf(diagnostics.stream, "%s: %zu invalid records in all (the first %zu shown)\n",
                     diagnostics.inputName.c_str(), diagnostics.invalidSeen, diagnostics.limit);
}

// The same stages as the pipeline below, one piece after another on this
// thread: for one job, and where there are no threads (the browser build).
void runRecordsSerially(PieceSource& source, Token& first, const ColumnMap& map, const BatchOptions& options,
                        const RecordStep& step, RecordSink& sink, Diagnostics& diagnostics, bool reportRecords,
                        RunResult& result) {
    const std::string& name = diagnostics.inputName;
    Totals& totals = result.totals;
    Diagnostics silent{nullptr, diagnostics.inputName, 0, 0, false};
    Progress progress(reportRecords ? diagnostics : silent, reportRecords ? progressObserver : nullptr);
    setUpWorkerArithmetic();
    std::optional<double> carried;
    std::string writeFault;
    Token token;
    token = std::move(first);
    for (bool more = true; more;) {
        if (!token.bytes.empty()) parsePiece(token, options.delimiter);
        for (InputRecord& input : token.inputs) {
            if (!writeFault.empty()) break;  // after a piece that could not be parsed nothing more is written
            const std::optional<double> carriedHere = carried;
            carried = carriedWallAfter(input, map, options, carried);
            AssessedRecord record = step(std::move(input), carriedHere);
            sink.prepare(record);
            totals.count(record.status);
            if (reportRecords) report(diagnostics, record);
            sink.write(record);
            progress.tick(totals.records);
        }
        if (!token.error.empty() && writeFault.empty()) writeFault = name + ": " + token.error + "\n";
        token = Token();
        more = source.next(token.bytes, token.firstLine);
    }
    totals.interrupted = source.stopped();
    const std::string readFault =
        !totals.interrupted && !source.error().empty() ? name + ": " + source.error() + "\n" : std::string();
    result.fatal = !readFault.empty() ? readFault : writeFault;
    progress.finish(totals.records);
    if (reportRecords) reportInvalidCount(diagnostics);
}

// Every record after the header through `step` on the workers, then to the
// sink in input order; `reportRecords`: bad records and progress on standard error.
void runRecords(PieceSource& source, Token& first, const ColumnMap& map, const BatchOptions& options,
                const RecordStep& step, RecordSink& sink, Diagnostics& diagnostics, bool reportRecords,
                RunResult& result) {
#if defined(PIPEVAL_BATCH_SERIAL)
    runRecordsSerially(source, first, map, options, step, sink, diagnostics, reportRecords, result);
#else
    const unsigned threads = concurrencyOf(options);
    if (threads == 1) {
        runRecordsSerially(source, first, map, options, step, sink, diagnostics, reportRecords, result);
        return;
    }
    const std::string& name = diagnostics.inputName;
    tbb::global_control limit(tbb::global_control::max_allowed_parallelism, threads);
    Totals& totals = result.totals;
    Diagnostics silent{nullptr, diagnostics.inputName, 0, 0, false};
    Progress progress(reportRecords ? diagnostics : silent, reportRecords ? progressObserver : nullptr);

    // Each serial stage owns its state and takes its own lock, and each token
    // passes from stage to stage through an atomic: the order the pipeline
    // keeps is then also visible to ThreadSanitizer, which cannot see into
    // the task scheduler.
    std::atomic<bool> started{false};
    std::mutex readLock, carryLock, writeLock;
    bool firstTaken = false;                 // read stage
    bool interrupted = false;                // read stage
    std::string readFault;                   // read stage
    std::optional<double> carried;           // carry stage
    std::string writeFault;                  // write stage
    started.store(true, std::memory_order_release);

    auto read = [&](tbb::flow_control& fc) -> Token* {
        (void)started.load(std::memory_order_acquire);
        std::lock_guard<std::mutex> lock(readLock);
        auto token = std::make_unique<Token>();
        if (!firstTaken) {
            firstTaken = true;
            *token = std::move(first);
        } else if (!source.next(token->bytes, token->firstLine)) {
            interrupted = source.stopped();
            if (!interrupted && !source.error().empty()) readFault = name + ": " + source.error() + "\n";
            fc.stop();
            return nullptr;
        }
        token->handOn();
        return token.release();
    };
    auto parse = [&](Token* token) -> Token* {
        token->takeOver();
        if (!token->bytes.empty()) parsePiece(*token, options.delimiter);
        token->handOn();
        return token;
    };
    auto carry = [&](Token* token) -> Token* {
        token->takeOver();
        std::lock_guard<std::mutex> lock(carryLock);
        token->carried.reserve(token->inputs.size());
        for (const InputRecord& r : token->inputs) {
            token->carried.push_back(carried);
            carried = carriedWallAfter(r, map, options, carried);
        }
        token->handOn();
        return token;
    };
    auto assessAll = [&](Token* token) -> Token* {
        token->takeOver();
        (void)started.load(std::memory_order_acquire);
        thread_local bool arithmeticReady = false;
        if (!arithmeticReady) {
            setUpWorkerArithmetic();
            arithmeticReady = true;
        }
        token->records.reserve(token->inputs.size());
        for (std::size_t i = 0; i < token->inputs.size(); ++i)
            token->records.push_back(step(std::move(token->inputs[i]), token->carried[i]));
        sink.prepareAll(token->records, token->block);
        token->inputs.clear();
        token->handOn();
        return token;
    };
    // After a piece that could not be parsed nothing more is written.
    auto write = [&](Token* token) -> Token* {
        token->takeOver();
        std::lock_guard<std::mutex> lock(writeLock);
        if (writeFault.empty()) {
            for (const AssessedRecord& r : token->records) {
                totals.count(r.status);
                if (reportRecords) report(diagnostics, r);
                progress.tick(totals.records);
            }
            sink.writeAll(token->records, token->block);
            if (!token->error.empty()) writeFault = name + ": " + token->error + "\n";
        }
        token->handOn();
        return token;
    };
    // Freed on a worker, not in the serial stage.
    auto dispose = [](Token* token) {
        token->takeOver();
        delete token;
    };
    tbb::parallel_pipeline(threads * 2,
                           tbb::make_filter<void, Token*>(tbb::filter_mode::serial_in_order, read) &
                               tbb::make_filter<Token*, Token*>(tbb::filter_mode::parallel, parse) &
                               tbb::make_filter<Token*, Token*>(tbb::filter_mode::serial_in_order, carry) &
                               tbb::make_filter<Token*, Token*>(tbb::filter_mode::parallel, assessAll) &
                               tbb::make_filter<Token*, Token*>(tbb::filter_mode::serial_in_order, write) &
                               tbb::make_filter<Token*, void>(tbb::filter_mode::parallel, dispose));
    std::scoped_lock all(readLock, writeLock);
    totals.interrupted = interrupted;
    result.fatal = !readFault.empty() ? readFault : writeFault;
    progress.finish(totals.records);
    if (reportRecords) reportInvalidCount(diagnostics);
#endif
}

RecordStep assessStep(const ColumnMap& map, const BatchOptions& options) {
    return [&](InputRecord&& input, std::optional<double> carried) {
        return assessRecord(std::move(input), map, options, carried);
    };
}

// A copy of a pipe or terminal in a temporary file, so that it can be read twice.
std::FILE* spooled(std::FILE* input, const StopRequest& stop, std::string& error) {
    std::FILE* spool = std::tmpfile();
    if (spool == nullptr) {
        error = std::string("cannot make a temporary file to read the input twice: ") + std::strerror(errno);
        return nullptr;
    }
    // Read as the records are read: waiting for input or a stop together.
    std::vector<char> buffer(64 * 1024);
    const int fd = fileno(input);
    for (;;) {
        if (stop.requested()) break;
        pollfd waits[2] = {{fd, POLLIN, 0}, {stop.wakeFd, POLLIN, 0}};
        if (fd >= 0 && poll(waits, stop.wakeFd >= 0 ? 2 : 1, -1) < 0 && errno != EINTR) {
            error = std::string("cannot read: ") + std::strerror(errno);
            break;
        }
        if (stop.requested()) break;
        // A stream without a descriptor (a memory stream) is read through stdio.
        const ssize_t n = fd >= 0 ? ::read(fd, buffer.data(), buffer.size())
                                  : static_cast<ssize_t>(std::fread(buffer.data(), 1, buffer.size(), input));
        if (fd < 0 && n == 0 && std::ferror(input)) {
            error = "cannot read the input";
            break;
        }
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n < 0) error = std::string("cannot read: ") + std::strerror(errno);
        if (n <= 0) break;
        if (std::fwrite(buffer.data(), 1, static_cast<std::size_t>(n), spool) != static_cast<std::size_t>(n)) {
            error = std::string("cannot write the temporary copy of the input: ") + std::strerror(errno);
            break;
        }
    }
    if (error.empty() && std::fflush(spool) != 0)
        error = std::string("cannot write the temporary copy of the input: ") + std::strerror(errno);
    if (!error.empty()) {
        std::fclose(spool);
        return nullptr;
    }
    std::rewind(spool);
    return spool;
}

bool isRegularFile(std::FILE* f) {
    struct stat st {};
    return ::fstat(fileno(f), &st) == 0 && S_ISREG(st.st_mode);
}

// --interaction: a first pass keeps where each anomaly lies and groups them;
// the second assesses every record and writes each group after its last member.
RunResult runGrouped(std::FILE* input, RecordSink& sink, const BatchOptions& options, Diagnostics& diagnostics,
                     const StopRequest& stop) {
    RunResult result;
    std::FILE* spool = nullptr;
    off_t origin = 0;
    if (isRegularFile(input) && (origin = ::ftello(input)) >= 0) {
        spool = input;
    } else {
        std::string error;
        spool = spooled(input, stop, error);
        if (spool == nullptr) {
            result.fatal = diagnostics.inputName + ": " + error + "\n";
            return result;
        }
        if (stop.requested()) result.totals.interrupted = true;
    }
    auto close = [&] {
        if (spool != input) std::fclose(spool);
    };
    if (result.totals.interrupted) {
        close();
        return result;
    }

    PieceSource firstSource(spool, options.delimiter, stop);
    Token firstPiece;
    const std::optional<ColumnMap> map = readHeader(firstSource, options, diagnostics.inputName, firstPiece, result);
    std::vector<std::string> errors;
    const std::optional<PlaceColumns> columns = map ? matchPlaceColumns(*map, options, errors) : std::nullopt;
    for (const std::string& e : errors) result.fatal += diagnostics.inputName + ": " + e + "\n";
    if (!map || !columns) {
        close();
        return result;
    }
    PlaceCollector collector(options, diagnostics.limit);
    const RecordStep place = [&](InputRecord&& in, std::optional<double> carried) {
        return placeRecord(std::move(in), *map, *columns, options, carried);
    };
    RunResult firstPass;
    runRecords(firstSource, firstPiece, *map, options, place, collector, diagnostics, false, firstPass);
    if (!firstPass.fatal.empty() || firstPass.totals.interrupted) {
        close();
        return firstPass;
    }
    const Grouping grouping = collector.plan();

    if (::fseeko(spool, spool == input ? origin : 0, SEEK_SET) != 0) {
        result.fatal = diagnostics.inputName + ": cannot read the input again: " + std::strerror(errno) + "\n";
        close();
        return result;
    }
    PieceSource secondSource(spool, options.delimiter, stop);
    Token secondPiece;
    RunResult again;
    if (!readHeader(secondSource, options, diagnostics.inputName, secondPiece, again)) {
        result.fatal = diagnostics.inputName + ": cannot read the input again\n";
        close();
        return result;
    }
    GroupingSink grouped(sink, grouping, *columns, options);
    grouped.begin(*map);
    runRecords(secondSource, secondPiece, *map, options, assessStep(*map, options), grouped, diagnostics, true,
               result);
    grouped.end(result.totals);
    result.groups = grouped.groupsWritten();
    if (result.fatal.empty() && !result.totals.interrupted && diagnostics.stream != nullptr)
        std::fputs(unplacedReport(grouping, diagnostics.inputName).c_str(), diagnostics.stream);
    close();
    return result;
}

}  // namespace

RunResult runBatch(std::FILE* input, RecordSink& sink, const BatchOptions& options, Diagnostics& diagnostics,
                   const StopRequest& stop) {
    if (options.interaction) return runGrouped(input, sink, options, diagnostics, stop);
    RunResult result;
    PieceSource source(input, options.delimiter, stop);
    Token first;
    const std::optional<ColumnMap> map = readHeader(source, options, diagnostics.inputName, first, result);
    if (!map) return result;
    sink.begin(*map);
    runRecords(source, first, *map, options, assessStep(*map, options), sink, diagnostics, true, result);
    sink.end(result.totals);
    return result;
}

}  // namespace pipeval::batch
