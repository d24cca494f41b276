// The batch run without threads, for the browser (no thread pool there): the
// same record step, carried wall, sinks and messages as the threaded run in
// batch/run.cpp, one record after another, with the progress handed to the page.
#include <emscripten.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "batch/csv_reader.h"
#include "batch/record_splitter.h"
#include "batch/run.h"
#include "engine/arithmetic_setup.h"

EM_JS(void, pageProgress, (double records, double bytesRead), {
    if (Module.pipevalProgress) Module.pipevalProgress(records, bytesRead);
});

namespace pipeval::batch {

namespace {

constexpr std::size_t kBlockBytes = 8 * 1024;  // read at a time, as the threaded run reads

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

// The input cut into pieces of whole records and each piece parsed, as the
// threaded run does, so that the records, their lines and the faults are the
// same; then each piece's records carried, assessed and written in turn.
class SerialRun {
public:
    SerialRun(std::FILE* in, RecordSink& sink, const BatchOptions& options, Diagnostics& diagnostics,
              RunResult& result)
        : in_(in), sink_(sink), options_(options), diagnostics_(diagnostics), result_(result),
          splitter_(options.delimiter) {}

    void run() {
        const std::string& name = diagnostics_.inputName;
        Piece first;
        while (first.inputs.empty() && first.error.empty() && next(first)) parse(first, true);
        if (!first.error.empty() || !readError_.empty()) {
            result_.fatal = name + ": " + (first.error.empty() ? readError_ : first.error) + "\n";
            return;
        }
        if (first.inputs.empty()) {
            result_.fatal = name + ": no header row: the input is empty\n";
            return;
        }
        match_ = matchHeader(first.inputs.front().fields, options_);
        first.inputs.erase(first.inputs.begin());
        if (!match_.errors.empty()) {
            result_.fatal = headerFault(name, match_.errors);
            return;
        }
        sink_.begin(match_.map);
        write(first);
        for (Piece piece; next(piece); piece = Piece{}) {
            parse(piece, false);
            write(piece);
        }
        result_.fatal = !readError_.empty() ? name + ": " + readError_ + "\n" : writeFault_;
        pageProgress(static_cast<double>(result_.totals.records), static_cast<double>(std::ftell(in_)));
        if (diagnostics_.shown > diagnostics_.limit)
            std::fprintf(diagnostics_.stream, "%s: %zu invalid records in all (the first %zu shown)\n",
                         name.c_str(), diagnostics_.shown, diagnostics_.limit);
        sink_.end(result_.totals);
    }

private:
    struct Piece {
        std::string bytes;
        std::size_t firstLine = 1;
        std::vector<InputRecord> inputs;
        std::string error;
    };

    // The next piece of whole records; false at the end of the input or on a fault.
    bool next(Piece& piece) {
        while (!ended_) {
            piece.bytes = splitter_.take(piece.firstLine);
            if (!piece.bytes.empty()) return true;
            if (splitter_.overlong()) {
                readError_ = "line " + std::to_string(splitter_.line()) + ": a record longer than " +
                             std::to_string(RecordSplitter::kMaxRecordBytes) + " bytes (a quote not closed?)";
                return false;
            }
            if (!readBlock()) return false;
        }
        piece.bytes = splitter_.takeRest(piece.firstLine);
        return !piece.bytes.empty();
    }

    bool readBlock() {
        buffer_.resize(kBlockBytes);
        const std::size_t n = std::fread(buffer_.data(), 1, buffer_.size(), in_);
        if (n == 0 && std::ferror(in_)) {
            readError_ = std::string("cannot read: ") + std::strerror(errno);
            return false;
        }
        if (n == 0) ended_ = true;
        else splitter_.add(std::string_view(buffer_.data(), n));
        return true;
    }

    void parse(Piece& piece, bool atStart) {
        CsvReader reader(options_.delimiter, [&](InputRecord&& r) { piece.inputs.push_back(std::move(r)); },
                         piece.firstLine, atStart);
        if (!reader.feed(piece.bytes) || !reader.finish()) piece.error = reader.error();
        piece.bytes.clear();
    }

    // After a piece that could not be parsed nothing more is written.
    void write(Piece& piece) {
        if (!writeFault_.empty()) return;
        Totals& totals = result_.totals;
        for (InputRecord& input : piece.inputs) {
            const std::optional<double> carriedHere = carried_;
            carried_ = carriedWallAfter(input, match_.map, options_, carried_);
            AssessedRecord record = assessRecord(std::move(input), match_.map, options_, carriedHere);
            sink_.prepare(record);
            totals.count(record.status);
            report(diagnostics_, record);
            sink_.write(record);
            if (totals.records % 512 == 0)
                pageProgress(static_cast<double>(totals.records), static_cast<double>(std::ftell(in_)));
        }
        if (!piece.error.empty()) writeFault_ = diagnostics_.inputName + ": " + piece.error + "\n";
    }

    std::FILE* in_;
    RecordSink& sink_;
    const BatchOptions& options_;
    Diagnostics& diagnostics_;
    RunResult& result_;
    RecordSplitter splitter_;
    std::string buffer_;
    bool ended_ = false;
    std::string readError_;
    std::string writeFault_;
    HeaderMatch match_;
    std::optional<double> carried_;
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
