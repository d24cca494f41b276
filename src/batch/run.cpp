#include "batch/run.h"

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <deque>
#include <optional>

#include <tbb/global_control.h>
#include <tbb/info.h>
#include <tbb/parallel_pipeline.h>

#include "batch/csv_reader.h"
#include "engine/arithmetic_setup.h"

namespace pipeval::batch {

namespace {

constexpr std::size_t kChunkBytes = 64 * 1024;
constexpr std::size_t kRecordsPerToken = 512;

// The input read in chunks and parsed into records, with the carried wall of each.
class RecordSource {
public:
    RecordSource(std::FILE* in, char delimiter, const volatile int* stop)
        : fd_(fileno(in)), stop_(stop), reader_(delimiter, [this](InputRecord&& r) { pending_.push_back(std::move(r)); }) {}

    // Reads until `count` records are pending or the input ends; false on a fault.
    bool fill(std::size_t count) {
        while (pending_.size() < count && !ended_) {
            if (stopped()) return true;
            if (!readChunk()) return false;
        }
        return true;
    }
    bool stopped() const { return stop_ != nullptr && *stop_ != 0; }
    bool exhausted() const { return ended_ && pending_.empty(); }
    std::deque<InputRecord>& pending() { return pending_; }
    const std::string& error() const { return error_; }

private:
    bool readChunk() {
        buffer_.resize(kChunkBytes);
        ssize_t n;
        do {
            n = ::read(fd_, buffer_.data(), buffer_.size());
        } while (n < 0 && errno == EINTR && !stopped());
        if (n < 0) {
            if (stopped()) return true;
            error_ = std::string("cannot read: ") + std::strerror(errno);
            return false;
        }
        const bool ok = n == 0 ? reader_.finish() : reader_.feed(std::string_view(buffer_.data(), static_cast<std::size_t>(n)));
        if (n == 0) ended_ = true;
        if (!ok) error_ = reader_.error();
        return ok;
    }

    int fd_;
    const volatile int* stop_;
    CsvReader reader_;
    std::deque<InputRecord> pending_;
    std::string buffer_;
    bool ended_ = false;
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

RunResult runBatch(std::FILE* input, RecordSink& sink, const BatchOptions& options, Diagnostics& diagnostics,
                   const volatile int* stopRequested) {
    RunResult result;
    RecordSource source(input, options.delimiter, stopRequested);
    if (!source.fill(1)) {
        result.fatal = diagnostics.inputName + ": " + source.error() + "\n";
        return result;
    }
    if (source.pending().empty()) {
        if (source.stopped()) result.totals.interrupted = true;
        else result.fatal = diagnostics.inputName + ": no header row: the input is empty\n";
        return result;
    }
    HeaderMatch match = matchHeader(source.pending().front().fields, options);
    source.pending().pop_front();
    if (!match.errors.empty()) {
        result.fatal = headerFault(diagnostics.inputName, match.errors);
        return result;
    }
    const ColumnMap& map = match.map;
    sink.begin(map);

    const unsigned threads = concurrencyOf(options);
    tbb::global_control limit(tbb::global_control::max_allowed_parallelism, threads);
    std::optional<double> carried;
    Totals& totals = result.totals;
    Progress progress(diagnostics);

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
            token->records.push_back(assessRecord(std::move(token->inputs[i]), map, options, token->carried[i]));
            sink.prepare(token->records.back());
        }
        return token;
    };
    auto write = [&](Token* token) {
        for (const AssessedRecord& r : token->records) {
            totals.count(r.status);
            report(diagnostics, r);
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
    if (diagnostics.shown > diagnostics.limit)
        std::fprintf(diagnostics.stream, "%s: %zu invalid records in all (the first %zu shown)\n",
                     diagnostics.inputName.c_str(), diagnostics.shown, diagnostics.limit);
    sink.end(totals);
    return result;
}

}  // namespace pipeval::batch
