// The batch run without threads, for the browser (no thread pool there): the
// same record step, carried wall, sinks and messages as the threaded run in
// batch/run.cpp, one record after another, with the progress handed to the page.
#include <emscripten.h>

#include <cstdio>
#include <cstring>
#include <deque>
#include <optional>
#include <string>

#include "batch/csv_reader.h"
#include "batch/run.h"
#include "engine/arithmetic_setup.h"

EM_JS(void, pageProgress, (double records, double bytesRead), {
    if (Module.pipevalProgress) Module.pipevalProgress(records, bytesRead);
});

namespace pipeval::batch {

namespace {

constexpr std::size_t kChunkBytes = 64 * 1024;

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

// The input in chunks, each chunk's records assessed before the next is read,
// as the threaded run does, so a fault part way keeps the records before it.
class SerialRun {
public:
    SerialRun(std::FILE* in, RecordSink& sink, const BatchOptions& options, Diagnostics& diagnostics,
              RunResult& result)
        : in_(in), sink_(sink), options_(options), diagnostics_(diagnostics), result_(result),
          reader_(options.delimiter, [this](InputRecord&& r) { pending_.push_back(std::move(r)); }) {}

    void run() {
        std::string buffer(kChunkBytes, '\0');
        bool more = true;
        while (more && result_.fatal.empty()) {
            const std::size_t n = std::fread(buffer.data(), 1, buffer.size(), in_);
            more = n > 0;
            bool ok = more ? reader_.feed(std::string_view(buffer.data(), n)) : !std::ferror(in_) && reader_.finish();
            if (!more && std::ferror(in_)) {
                fail(std::string("cannot read: ") + std::strerror(errno));
            } else if (!ok) {
                fail(reader_.error());
            }
            assessPending();
        }
        if (!started_ && result_.fatal.empty()) result_.fatal = diagnostics_.inputName + ": no header row: the input is empty\n";
        if (!started_) return;
        pageProgress(static_cast<double>(result_.totals.records), static_cast<double>(bytesRead()));
        if (diagnostics_.shown > diagnostics_.limit)
            std::fprintf(diagnostics_.stream, "%s: %zu invalid records in all (the first %zu shown)\n",
                         diagnostics_.inputName.c_str(), diagnostics_.shown, diagnostics_.limit);
        sink_.end(result_.totals);
    }

private:
    void fail(const std::string& message) {
        if (result_.fatal.empty()) result_.fatal = diagnostics_.inputName + ": " + message + "\n";
    }
    long bytesRead() const { return std::ftell(in_); }

    // The header first (once), then every record read so far, in order.
    void assessPending() {
        if (!started_) {
            if (pending_.empty()) return;
            if (!result_.fatal.empty()) return;  // a fault before the header was complete
            match_ = matchHeader(pending_.front().fields, options_);
            pending_.pop_front();
            if (!match_.errors.empty()) {
                result_.fatal = headerFault(diagnostics_.inputName, match_.errors);
                return;
            }
            started_ = true;
            sink_.begin(match_.map);
        }
        Totals& totals = result_.totals;
        while (!pending_.empty()) {
            InputRecord input = std::move(pending_.front());
            pending_.pop_front();
            const std::optional<double> carriedHere = carried_;
            carried_ = carriedWallAfter(input, match_.map, options_, carried_);
            AssessedRecord record = assessRecord(std::move(input), match_.map, options_, carriedHere);
            sink_.prepare(record);
            totals.count(record.status);
            report(diagnostics_, record);
            sink_.write(record);
            if (totals.records % 512 == 0)
                pageProgress(static_cast<double>(totals.records), static_cast<double>(bytesRead()));
        }
    }

    std::FILE* in_;
    RecordSink& sink_;
    const BatchOptions& options_;
    Diagnostics& diagnostics_;
    RunResult& result_;
    CsvReader reader_;
    std::deque<InputRecord> pending_;
    HeaderMatch match_;
    std::optional<double> carried_;
    bool started_ = false;
};

}  // namespace

void setUpWorkerArithmetic() { setUpArithmetic(); }

// A page stops a run by ending its worker: no stop request reaches a run here.
RunResult runBatch(std::FILE* input, RecordSink& sink, const BatchOptions& options, Diagnostics& diagnostics,
                   const StopRequest&) {
    RunResult result;
    setUpWorkerArithmetic();
    SerialRun(input, sink, options, diagnostics, result).run();
    return result;
}

}  // namespace pipeval::batch
