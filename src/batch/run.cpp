#include "batch/run.h"

#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <deque>
#include <functional>
#include <optional>

#include <tbb/global_control.h>
#include <tbb/info.h>
#include <tbb/parallel_pipeline.h>

#include "batch/csv_reader.h"
#include "batch/grouping.h"
#include "engine/arithmetic_setup.h"

namespace pipeval::batch {

namespace {

constexpr std::size_t kChunkBytes = 64 * 1024;
constexpr std::size_t kRecordsPerToken = 512;

// The input read in chunks and parsed into records, with the carried wall of each.
class RecordSource {
public:
    RecordSource(std::FILE* in, char delimiter, const StopRequest& stop)
        : in_(in), fd_(fileno(in)), stop_(stop),
          reader_(delimiter, [this](InputRecord&& r) { pending_.push_back(std::move(r)); }) {}

    // Reads until `count` records are pending or the input ends; false on a fault.
    bool fill(std::size_t count) {
        while (pending_.size() < count && !ended_) {
            if (stopped()) return true;
            if (!readChunk()) return false;
            if (!pending_.empty() && waited_) break;  // a slow input: pass on what has come
        }
        return true;
    }
    bool stopped() const { return stop_.requested(); }
    bool exhausted() const { return ended_ && pending_.empty(); }
    std::deque<InputRecord>& pending() { return pending_; }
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
            waited_ = n >= 0 && static_cast<std::size_t>(n) < buffer_.size();
            if (n >= 0) return n;
            if (errno != EINTR && errno != EAGAIN) return -1;
        }
    }

    bool readChunk() {
        buffer_.resize(kChunkBytes);
        const long n = readSome();
        if (stopped()) return true;
        if (n < 0) {
            error_ = std::string("cannot read: ") + std::strerror(errno);
            return false;
        }
        const bool ok = n == 0 ? reader_.finish()
                               : reader_.feed(std::string_view(buffer_.data(), static_cast<std::size_t>(n)));
        if (n == 0) ended_ = true;
        if (!ok) error_ = reader_.error();
        return ok;
    }

    std::FILE* in_;
    int fd_;
    StopRequest stop_;
    CsvReader reader_;
    std::deque<InputRecord> pending_;
    std::string buffer_;
    bool ended_ = false;
    bool waited_ = false;  // the last read gave less than it asked for
    std::string error_;
};

struct Token {
    std::vector<InputRecord> inputs;
    std::vector<std::optional<double>> carried;
    std::vector<AssessedRecord> records;
};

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

void Totals::count(RecordStatus s) {
    ++records;
    switch (s) {
        case RecordStatus::ok: ++ok; break;
        case RecordStatus::runtimeError: ++runtimeErrors; break;
        case RecordStatus::invalid: ++invalid; break;
        case RecordStatus::skipped: ++skipped; break;
    }
}

namespace {

using RecordStep = std::function<AssessedRecord(InputRecord&&, std::optional<double>)>;

// The header row: matched, or the fault in result.fatal (or an interruption).
std::optional<ColumnMap> readHeader(RecordSource& source, const BatchOptions& options, const Diagnostics& diagnostics,
                                    RunResult& result) {
    if (!source.fill(1)) {
        result.fatal = diagnostics.inputName + ": " + source.error() + "\n";
        return std::nullopt;
    }
    if (source.pending().empty()) {
        if (source.stopped()) result.totals.interrupted = true;
        else result.fatal = diagnostics.inputName + ": no header row: the input is empty\n";
        return std::nullopt;
    }
    HeaderMatch match = matchHeader(source.pending().front().fields, options);
    source.pending().pop_front();
    if (!match.errors.empty()) {
        result.fatal = headerFault(diagnostics.inputName, match.errors);
        return std::nullopt;
    }
    return std::move(match.map);
}

// Every record after the header through `step` on the workers, then to the
// sink in input order. `diagnostics` reports bad records and progress.
void runRecords(RecordSource& source, const ColumnMap& map, const BatchOptions& options, const RecordStep& step,
                RecordSink& sink, Diagnostics& diagnostics, bool reportRecords, RunResult& result) {
    const unsigned threads = concurrencyOf(options);
    tbb::global_control limit(tbb::global_control::max_allowed_parallelism, threads);
    std::optional<double> carried;
    Totals& totals = result.totals;
    Diagnostics silent{nullptr, diagnostics.inputName, 0, 0, false};
    Diagnostics& shown = reportRecords ? diagnostics : silent;
    Progress progress(shown);

    auto read = [&](tbb::flow_control& fc) -> Token* {
        if (!source.fill(kRecordsPerToken) && result.fatal.empty())
            result.fatal = diagnostics.inputName + ": " + source.error() + "\n";
        if (source.stopped()) totals.interrupted = true;
        if (!result.fatal.empty() || totals.interrupted || source.exhausted()) {
            fc.stop();
            return nullptr;
        }
        auto* token = new Token;
        auto& pending = source.pending();
        while (!pending.empty() && token->inputs.size() < kRecordsPerToken) {
            token->carried.push_back(carried);
            carried = carriedWallAfter(pending.front(), map, options, carried);
            token->inputs.push_back(std::move(pending.front()));
            pending.pop_front();
        }
        return token;
    };
    auto assessAll = [&](Token* token) -> Token* {
        thread_local bool arithmeticReady = false;
        if (!arithmeticReady) {
            setUpWorkerArithmetic();
            arithmeticReady = true;
        }
        token->records.reserve(token->inputs.size());
        for (std::size_t i = 0; i < token->inputs.size(); ++i) {
            token->records.push_back(step(std::move(token->inputs[i]), token->carried[i]));
            sink.prepare(token->records.back());
        }
        return token;
    };
    auto write = [&](Token* token) {
        for (const AssessedRecord& r : token->records) {
            totals.count(r.status);
            if (reportRecords) report(shown, r);
            sink.write(r);
            progress.tick(totals.records);
        }
        delete token;
    };
    tbb::parallel_pipeline(threads * 4,
                           tbb::make_filter<void, Token*>(tbb::filter_mode::serial_in_order, read) &
                               tbb::make_filter<Token*, Token*>(tbb::filter_mode::parallel, assessAll) &
                               tbb::make_filter<Token*, void>(tbb::filter_mode::serial_in_order, write));
    progress.finish(totals.records);
    if (reportRecords && diagnostics.shown > diagnostics.limit)
        std::fprintf(diagnostics.stream, "%s: %zu invalid records in all (the first %zu shown)\n",
                     diagnostics.inputName.c_str(), diagnostics.shown, diagnostics.limit);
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
    std::vector<char> buffer(kChunkBytes);
    for (;;) {
        if (stop.requested()) break;
        const std::size_t n = std::fread(buffer.data(), 1, buffer.size(), input);
        if (n == 0 && std::ferror(input)) {
            if (errno == EINTR) {
                std::clearerr(input);
                continue;
            }
            error = std::string("cannot read: ") + std::strerror(errno);
        }
        if (n == 0) break;
        if (std::fwrite(buffer.data(), 1, n, spool) != n) {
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

    RecordSource first(spool, options.delimiter, stop);
    const std::optional<ColumnMap> map = readHeader(first, options, diagnostics, result);
    std::vector<std::string> errors;
    const std::optional<PlaceColumns> columns = map ? matchPlaceColumns(*map, options, errors) : std::nullopt;
    for (const std::string& e : errors) result.fatal += diagnostics.inputName + ": " + e + "\n";
    if (!map || !columns) {
        close();
        return result;
    }
    PlaceCollector collector(options);
    const RecordStep place = [&](InputRecord&& in, std::optional<double> carried) {
        return placeRecord(std::move(in), *map, *columns, options, carried);
    };
    RunResult firstPass;
    runRecords(first, *map, options, place, collector, diagnostics, false, firstPass);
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
    RecordSource second(spool, options.delimiter, stop);
    if (!second.fill(1) || second.pending().empty()) {
        result.fatal = diagnostics.inputName + ": cannot read the input again\n";
        close();
        return result;
    }
    second.pending().pop_front();  // the header, matched in the first pass
    GroupingSink grouped(sink, grouping, *columns, options);
    grouped.begin(*map);
    runRecords(second, *map, options, assessStep(*map, options), grouped, diagnostics, true, result);
    grouped.end(result.totals);
    result.groups = grouped.groupsWritten();
    close();
    return result;
}

}  // namespace

RunResult runBatch(std::FILE* input, RecordSink& sink, const BatchOptions& options, Diagnostics& diagnostics,
                   const StopRequest& stop) {
    if (options.interaction) return runGrouped(input, sink, options, diagnostics, stop);
    RunResult result;
    RecordSource source(input, options.delimiter, stop);
    const std::optional<ColumnMap> map = readHeader(source, options, diagnostics, result);
    if (!map) return result;
    sink.begin(*map);
    runRecords(source, *map, options, assessStep(*map, options), sink, diagnostics, true, result);
    sink.end(result.totals);
    return result;
}

}  // namespace pipeval::batch
