#include "batch/run.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>

#include <tbb/global_control.h>
#include <tbb/info.h>
#include <tbb/parallel_pipeline.h>

#include "batch/csv_reader.h"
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
        first = other.first;
        inputs = std::move(other.inputs);
        carried = std::move(other.carried);
        records = std::move(other.records);
        error = std::move(other.error);
        return *this;
    }

    std::string bytes;
    std::size_t firstLine = 1;
    bool first = false;  // the piece at the start of the input
    std::vector<InputRecord> inputs;
    std::vector<std::optional<double>> carried;
    std::vector<AssessedRecord> records;
    std::string error;
};

void parsePiece(Token& token, char delimiter) {
    CsvReader reader(delimiter, [&](InputRecord&& r) { token.inputs.push_back(std::move(r)); }, token.firstLine,
                     token.first);
    if (!reader.feed(token.bytes) || !reader.finish()) token.error = reader.error();
    token.bytes.clear();
    token.bytes.shrink_to_fit();
}

class Progress {
public:
    Progress(Diagnostics& d) : d_(d), start_(Clock::now()), last_(start_) {}
    void tick(std::size_t records) {
        if (!d_.progress || records % 1024 != 0) return;
        const auto now = Clock::now();
        if (now - last_ < std::chrono::milliseconds(500)) return;
        last_ = now;
        show(records, now);
        shown_ = true;
    }
    void finish(std::size_t records) {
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
    Clock::time_point start_, last_;
    bool shown_ = false;
};

void report(Diagnostics& d, const AssessedRecord& r) {
    if (r.status != RecordStatus::invalid) return;
    if (d.shown++ >= d.limit) return;
    std::fprintf(d.stream, "%s:%zu: %s\n", d.inputName.c_str(), r.input.line, r.reason.c_str());
}

std::string headerFault(const std::string& name, const HeaderErrors& errors) {
    std::string text;
    for (const auto& m : errors.messages) text += name + ": " + m + "\n";
    for (const auto& n : errors.notes) text += name + ": " + n + "\n";
    return text;
}

unsigned concurrencyOf(const BatchOptions& options) {
    return options.jobs > 0 ? options.jobs : static_cast<unsigned>(tbb::info::default_concurrency());
}

}  // namespace

void setUpWorkerArithmetic() { setUpArithmetic(); }

RunResult runBatch(std::FILE* input, RecordSink& sink, const BatchOptions& options, Diagnostics& diagnostics,
                   const StopRequest& stop) {
    RunResult result;
    const std::string& name = diagnostics.inputName;
    PieceSource source(input, options.delimiter, stop);

    // The header: the first record, read before anything runs in parallel.
    Token first;
    first.first = true;
    while (first.inputs.empty() && first.error.empty() && source.next(first.bytes, first.firstLine))
        parsePiece(first, options.delimiter);
    if (!first.error.empty() || !source.error().empty()) {
        result.fatal = name + ": " + (first.error.empty() ? source.error() : first.error) + "\n";
        return result;
    }
    if (first.inputs.empty()) {
        if (source.stopped()) result.totals.interrupted = true;
        else result.fatal = name + ": no header row: the input is empty\n";
        return result;
    }
    HeaderMatch match = matchHeader(first.inputs.front().fields, options);
    first.inputs.erase(first.inputs.begin());
    if (!match.errors.empty()) {
        result.fatal = headerFault(name, match.errors);
        return result;
    }
    const ColumnMap& map = match.map;
    sink.begin(map);

    const unsigned threads = concurrencyOf(options);
    tbb::global_control limit(tbb::global_control::max_allowed_parallelism, threads);
    Totals& totals = result.totals;
    Progress progress(diagnostics);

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
        for (std::size_t i = 0; i < token->inputs.size(); ++i) {
            token->records.push_back(assessRecord(std::move(token->inputs[i]), map, options, token->carried[i]));
            sink.prepare(token->records.back());
        }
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
                report(diagnostics, r);
                sink.write(r);
                progress.tick(totals.records);
            }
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
    if (diagnostics.shown > diagnostics.limit)
        std::fprintf(diagnostics.stream, "%s: %zu invalid records in all (the first %zu shown)\n", name.c_str(),
                     diagnostics.shown, diagnostics.limit);
    sink.end(totals);
    return result;
}

}  // namespace pipeval::batch
