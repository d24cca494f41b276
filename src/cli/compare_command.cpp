// `pipeval compare OLD NEW`: both lists read with the batch's importer,
// compared by the comparison library, written as `assess` writes a list.
#include "cli/compare_command.h"

#include <CLI/CLI.hpp>

#if !defined(PIPEVAL_BATCH_SERIAL)
#include <tbb/parallel_pipeline.h>
#include <tbb/task_arena.h>
#endif
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

#include "batch/output.h"
#include "cli/list_options.h"
#include "compare/option_text.h"
#include "compare/output.h"
#include "io/same_file.h"
#include "io/whole_file.h"
#include "report/compare_report.h"
#include "report/sinks.h"
#include "report/xlsx_writer.h"

namespace pipeval {

using namespace compare;

// Compares two inspection lists of one line and writes the joined rows, with optional weld, report
// and along-the-line files. The constructor binds the options to one Arguments object; after
// parsing, run() turns them into settings, opens the files, and reads both lists at once into one
// RunList each. The new list's records also stream into the report sinks, whose end is held back
// until compareLists has its result. Rows are then formatted in parallel blocks and written in
// order. Output files are committed after all the writing has succeeded, so an earlier failure or
// a stop returns before the first commit.
struct CompareCommand::Arguments {
    // Options shared with the list commands, filled by addListOptions and addAlongTheLineOptions.
    AssessArguments list;
    std::string oldInput, newInput;
    std::string oldColumns, newColumns;
    std::string welds;
    // Values as the parser left them. settingsOf interprets them in run(), so a value that the
    // parser lets through can still end there as an OptionError.
    SettingsText settings;
};

namespace {

// CLI11 keeps references to the fields bound here and fills them while parsing, so `a` must stay
// at the same address until then. Column files are checked for existence during parsing; their
// contents are read later by runOptions.
void addCompareOptions(CLI::App& c, CompareCommand::Arguments& a) {
    c.add_option("OLD", a.oldInput, "The earlier inspection's list (CSV); - for standard input")->required();
    c.add_option("NEW", a.newInput, "The later inspection's list (CSV); - for standard input")->required();
    addListOptions(c, a.list);
    c.add_option("--old-columns", a.oldColumns, "A file of NAME=HEADER lines for the old list only")
        ->check(CLI::ExistingFile);
    c.add_option("--new-columns", a.newColumns, "A file of NAME=HEADER lines for the new list only")
        ->check(CLI::ExistingFile);
    c.add_option("--old-date", a.settings.oldDate, "Date of the old inspection, YYYY-MM-DD");
    c.add_option("--new-date", a.settings.newDate, "Date of the new inspection, YYYY-MM-DD");
    c.add_option("--years", a.settings.years, "Years between the inspections, in place of the dates");
    c.add_option("--welds", a.welds, "Also write every girth weld of either run, aligned, to FILE");
    c.add_option("--joint-tolerance", a.settings.jointTolerance,
                 "Joints match when their lengths agree within this % of the longer (default 5%; at least 0.1 m)");
    c.add_option("--match-distance", a.settings.matchDistance,
                 "Largest axial offset of a pair after stretching, with its unit (default 0.3m)");
    c.add_option("--match-clock", a.settings.matchClock, "Largest clock offset of a pair, h:mm (default 1:00)");
    c.add_flag("--ignore-clock", a.settings.ignoreClock, "Pairs are matched on the distance alone");
    c.add_flag("--any-surface", a.settings.anySurface, "Internal and external anomalies may pair");
    c.add_option("--growth-floor", a.settings.growthFloor, "Least depth rate used, e.g. 0.1mm/y (the default), 0.004in/y");
    c.add_option("--growth-rate", a.settings.growthRate, "One depth rate for every anomaly, e.g. 0.3mm/y");
    c.add_option("--growth", a.settings.growth,
                 "measured (default), or percentile:P: the P-th percentile of the pairs' rates on each surface");
    c.add_option("--length-growth", a.settings.lengthGrowth, "none (default) or measured")
        ->check(CLI::IsMember({"none", "measured"}));
    c.add_option("--detection-threshold", a.settings.detectionThreshold,
                 "Depth a new anomaly had at the old run, % of the wall (default 10%)");
    c.add_option("--install-date", a.settings.installDate,
                 "Date of installation, YYYY-MM-DD: a new anomaly's half-life rate when it is larger");
    c.add_option("--tool-tolerance", a.settings.toolTolerance, "Sizing tolerance of the tools, e.g. 10%@80%");
    c.add_option("--old-tool-tolerance", a.settings.oldToolTolerance, "The old tool's, when it differs");
    c.add_option("--rate-confidence", a.settings.rateConfidence, "Confidence of a rate's upper bound (default 80%)");
    c.add_flag("--conservative", a.settings.conservative, "The upper bound is the rate used");
    c.add_option("--horizon", a.settings.horizon, "Years looked ahead (default 100)");
    c.add_option("--safety-factor", a.settings.safetyFactor, "Next inspection within this x the remaining life (default 0.5)");
    c.add_option("--max-interval", a.settings.maxInterval, "Longest interval to the next inspection, years");
    c.add_flag("--poe", a.settings.poe,
               "With --tool-tolerance: the probabilities of exceedance of every new anomaly, now and at the next "
               "inspection (POE_80, POE_MAOP, POE_80_T, POE_MAOP_T)");
    c.add_option("--poe-horizon", a.settings.poeHorizon,
                 "Years of growth for POE_80_T and POE_MAOP_T (default: to the line's next inspection)");
    // The option name passed here is the one run() gives to exceedanceOutputsOf, so the two must
    // change together.
    addAlongTheLineOptions(c, a.list, "--poe");
}

// A run's options: the shared ones and its own columns file.
batch::BatchOptions runOptions(const batch::BatchOptions& shared, const std::string& columnsFile, const char* option) {
    // Works on a copy, so that one list's columns file cannot affect the other list. Without a
    // file the shared options come back unchanged. Otherwise takePlaceColumnOverrides sees the
    // text first, filling placeColumns, and what it returns goes on to readColumnOverrides.
    batch::BatchOptions o = shared;
    if (columnsFile.empty()) return o;
    std::string error;
    const std::string values = batch::takePlaceColumnOverrides(fileText(columnsFile, option), o.placeColumns);
    if (!batch::readColumnOverrides(values, columnsFile, o, error)) throw UsageError{error};
    return o;
}

// An input opened: standard input for "-".
struct Input {
    // The path as given on the command line; "-" stands for standard input and is shown as "stdin"
    // in messages.
    std::string path;
    std::FILE* file = nullptr;
    ~Input() {
        // Closes what run() opened on every way out of it, early returns included. Standard input
        // is left open because this struct did not open it. A copy would close the same file a
        // second time, so inputs are passed by pointer or reference.
        if (file != nullptr && file != stdin) std::fclose(file);
    }
    std::string name() const { return path == "-" ? "stdin" : path; }
};

// Passes a stream on to the report, all but its end: the report is written
// once the comparison can add to it.
class UntilTheEnd : public batch::RecordSink {
public:
    // The inner sink is held by reference and must outlive this one; run() declares it first for
    // that reason.
    explicit UntilTheEnd(batch::RecordSink& inner) : inner_(inner) {}
    void begin(const batch::ColumnMap& map) override { inner_.begin(map); }
    void write(const batch::AssessedRecord& record) override { inner_.write(record); }
    // Keeps the totals in place of forwarding them. run() later hands them to the inner sink's own
    // end(), once the comparison's results have been added.
    void end(const batch::Totals& totals) override { totals_ = totals; }
    const batch::Totals& totals() const { return totals_; }

private:
    batch::RecordSink& inner_;
    batch::Totals totals_;
};

#if !defined(PIPEVAL_BATCH_SERIAL)
// Released once a pipeline's stages are made, acquired when its first stage
// starts: ThreadSanitizer then sees the stages made before they run. A
// global, so that no capture is read first.
std::atomic<unsigned> gPipelinesMade{0};
#endif

// The output records, formatted on many threads in blocks, written in order.
template <typename Format, typename Write>
void writeRows(const ListComparison& c, unsigned jobs, Format format, Write write) {
    // Rows per block. With 5000 rows the blocks start at 0, 2048 and 4096, and the last holds 904
    // rows because the end is clamped to the row count. With no rows no block is made and `write`
    // is not called.
    constexpr std::size_t kBlock = 2048;
    const std::size_t rows = c.rows.size();
#if defined(PIPEVAL_BATCH_SERIAL)
    (void)jobs;
    for (std::size_t first = 0; first < rows; first += kBlock) {
        std::string block;
        for (std::size_t i = first; i < std::min(rows, first + kBlock); ++i) format(c.rows[i], block);
        write(block);
    }
#else
    // A block on its way: it passes from stage to stage through an atomic,
    // so that ThreadSanitizer sees the order the pipeline keeps (it cannot
    // see into the task scheduler).
    struct Block {
        std::atomic<int> handoffs{0};
        std::size_t first = 0;
        std::string text;
    };
    // First row of the next block. It steps by whole blocks and may pass the row count: for 5000
    // rows it ends at 6144, which the `next >= rows` test takes as the end.
    std::size_t next = 0;
    std::mutex cutLock, writeLock;  // each serial stage takes its own: it may run on any thread
    // Zero jobs lets TBB choose the number of threads; another value limits the arena to that
    // many. The pipeline runs inside arena.execute so that this limit applies to it.
    tbb::task_arena arena(jobs == 0 ? tbb::task_arena::automatic : static_cast<int>(jobs));
    arena.execute([&] {
        auto cut = [&](tbb::flow_control& fc) -> Block* {
            (void)gPipelinesMade.load(std::memory_order_acquire);
            const std::lock_guard<std::mutex> lock(cutLock);
            // A serial stage, so blocks are cut one at a time in row order. After fc.stop() the
            // returned null is not passed on, and the later stages need no null check.
            if (next >= rows) {
                fc.stop();
                return nullptr;
            }
            auto block = std::make_unique<Block>();
            block->first = next;
            next += kBlock;
            block->handoffs.fetch_add(1, std::memory_order_release);
            // Ownership travels through the pipeline as a raw pointer; the last stage takes it
            // back into a unique_ptr, which frees the block after its text is written.
            return block.release();
        };
        auto formatted = [&](Block* block) -> Block* {
            (void)block->handoffs.load(std::memory_order_acquire);
            // Runs for several blocks at once, so `format` must not change state shared between
            // threads. It appends to this block's own text and reads the comparison as const.
            for (std::size_t i = block->first; i < std::min(rows, block->first + kBlock); ++i) format(c.rows[i], block->text);
            block->handoffs.fetch_add(1, std::memory_order_release);
            return block;
        };
        auto written = [&](Block* block) {
            (void)block->handoffs.load(std::memory_order_acquire);
            const std::unique_ptr<Block> owned(block);
            const std::lock_guard<std::mutex> lock(writeLock);
            write(owned->text);
        };
        // The first and last stages are serial_in_order, which makes the written order the row
        // order even when a later block is formatted sooner.
        const auto stages = tbb::make_filter<void, Block*>(tbb::filter_mode::serial_in_order, cut) &
                            tbb::make_filter<Block*, Block*>(tbb::filter_mode::parallel, formatted) &
                            tbb::make_filter<Block*, void>(tbb::filter_mode::serial_in_order, written);
        gPipelinesMade.fetch_add(1, std::memory_order_release);
        // At most 64 blocks are in flight, so no more than 64 x 2048 = 131072 rows of text wait in
        // memory, however long the list is.
        tbb::parallel_pipeline(64, stages);
    });
    // Taking both locks orders this thread after the last cut and the last write in a way
    // ThreadSanitizer can see. The caller then reads what `write` changed, such as the `ok` of
    // writeText.
    const std::scoped_lock all(cutLock, writeLock);
#endif
}

// How a line of text is written. `names` and `forms` run parallel to a row's fields, one entry per
// column in the same order. The delimiter has no effect on JSON lines.
struct TextForm {
    bool jsonl = false;
    char delimiter = ',';
    std::vector<std::string> names;
    std::vector<batch::JsonForm> forms;
};

// `kinds` must be in the order of `names`, since the forms are built from it by position. Flag
// columns are marked as such in their JSON form.
TextForm textForm(bool jsonl, char delimiter, std::vector<std::string> names, const std::vector<batch::ColumnKind>& kinds) {
    TextForm f{jsonl, delimiter, std::move(names), {}};
    for (batch::ColumnKind k : kinds) f.forms.push_back({k == batch::ColumnKind::flag, true});
    return f;
}

// Appends to `out` without clearing it, which lets callers gather many lines in one string before
// writing.
void appendLine(const TextForm& f, const std::vector<std::string>& fields, std::string& out) {
    if (f.jsonl) batch::appendJsonLine(out, f.names, fields, f.forms);
    else batch::appendCsvLine(out, fields, f.delimiter);
}

// Empty for JSON lines, where the column names go into the lines themselves.
std::string headerLine(const TextForm& f) {
    std::string line;
    if (!f.jsonl) batch::appendCsvLine(line, f.names, f.delimiter);
    return line;
}

// Where text goes: standard output, or a file written on a thread of its
// own as it comes (io::WholeFile::write).
struct TextOutput {
    io::WholeFile* file = nullptr;  // nullptr: standard output
    // A short write to standard output counts as a failure. An empty text succeeds there, since
    // zero bytes asked for equal zero written, so the empty JSON header does no harm.
    bool write(std::string_view bytes) const {
        return file != nullptr ? file->write(bytes) : std::fwrite(bytes.data(), 1, bytes.size(), stdout) == bytes.size();
    }
    // Standard output is buffered, so a write can seem to succeed and its error appear only at the
    // flush.
    bool flush() const { return file != nullptr ? file->flush() : std::fflush(stdout) == 0; }
};

// Writes the comparison as CSV or JSON lines; false when a write fails.
bool writeText(const ListComparison& c, const TextForm& form, const std::vector<const CompareColumn*>& layout,
               unsigned jobs, const TextOutput& out) {
    bool ok = out.write(headerLine(form));
    // Each thread's fields keep their room from row to row.
    auto format = [&](const OutputRow& row, std::string& block) {
        thread_local std::vector<std::string> fields;
        fillRowFields(c, layout, row, fields);
        appendLine(form, fields, block);
    };
    // After the first failed write the remaining blocks are still formatted, but `ok`
    // short-circuits and they are dropped. A plain bool is enough because the writing stage runs
    // one block at a time.
    writeRows(c, jobs, format, [&](const std::string& block) { ok = ok && out.write(block); });
    return ok && out.flush();
}

// The rows of the anomalies with a remaining life, the shortest first (the
// spreadsheet's second sheet and the report's list).
std::vector<OutputRow> byRemainingLife(const ListComparison& c, std::size_t most) {
    // Pairs of remaining life and row index. Rows without a new record, records that are not
    // anomalies and lives that are not a number of years are left out.
    std::vector<std::pair<double, std::size_t>> lives;
    for (std::size_t i = 0; i < c.rows.size(); ++i) {
        const OutputRow& r = c.rows[i];
        if (r.newRecord == kNoIndex) continue;
        const std::uint32_t n = c.newList.records[r.newRecord].anomaly;
        if (n == kNoIndex || c.comparison.life[n].remaining.kind != Years::Kind::years) continue;
        lives.emplace_back(c.comparison.life[n].remaining.value, i);
    }
    const std::size_t kept = std::min(most, lives.size());
    // Sorts no further than the rows to be kept. Equal lives fall back on the row index: with
    // `most` 2 and the pairs (7.5, 0), (3, 4), (3, 2), rows 2 and 4 are returned, in that order.
    std::partial_sort(lives.begin(), lives.begin() + static_cast<std::ptrdiff_t>(kept), lives.end());
    std::vector<OutputRow> rows;
    for (std::size_t i = 0; i < kept; ++i) rows.push_back(c.rows[lives[i].second]);
    return rows;
}

std::vector<std::string> layoutNames(const std::vector<const CompareColumn*>& layout) {
    std::vector<std::string> names;
    for (const CompareColumn* c : layout) names.emplace_back(c->name);
    return names;
}

std::vector<batch::ColumnKind> layoutKinds(const std::vector<const CompareColumn*>& layout) {
    std::vector<batch::ColumnKind> kinds;
    for (const CompareColumn* c : layout) kinds.push_back(c->kind);
    return kinds;
}

constexpr std::size_t kSheetRows = 100000;  // of the sheet by remaining life

// Fills the temporary file that WholeFile creates and leaves the commit to run(). The writer opens
// the file by name, so it is created first to have one.
bool writeSpreadsheet(const ListComparison& c, const std::vector<const CompareColumn*>& layout,
                      const std::string& path, io::WholeFile& file, std::string& error) {
    if (!file.create()) {
        error = file.error();
        return false;
    }
    const std::string& temporary = file.name();
    // One entry per layout column, in the order of the names: the writer matches them to the
    // fields by position.
    std::vector<bool> numeric, coloured;
    for (const CompareColumn* column : layout) {
        numeric.push_back(column->kind == batch::ColumnKind::value || column->kind == batch::ColumnKind::figure);
        coloured.push_back(column->coloured);
    }
    report::XlsxWriter writer(temporary, layoutNames(layout), numeric, coloured);
    std::vector<bool> probability;
    for (const CompareColumn* column : layout) probability.push_back(report::isProbabilityColumn(column->name));
    writer.setProbabilityColumns(std::move(probability));
    for (const OutputRow& row : c.rows) writer.addRecord(rowFields(c, layout, row));
    std::vector<std::vector<std::string>> lives;
    for (const OutputRow& row : byRemainingLife(c, kSheetRows)) lives.push_back(rowFields(c, layout, row));
    if (!writer.close("by remaining life", lives, error)) {
        // The message names the path the user asked for, not the temporary file being written.
        error = path + ": " + error;
        return false;
    }
    return true;
}

bool writeWelds(const ListComparison& c, const TextForm& form, io::WholeFile& out) {
    // The whole weld table is built in memory and written in one call, unlike the rows, which go
    // out in blocks.
    std::string text = headerLine(form);
    for (const WeldEntry& w : c.comparison.alignment.welds) appendLine(form, weldFields(c, w), text);
    return out.write(text) && out.flush();
}

// The files the command reads and those it writes, by the options that name them.
std::vector<io::NamedFile> inputFiles(const CompareCommand::Arguments& a) {
    std::vector<io::NamedFile> files;
    // The first pair is spelled out because it fixes the element type of the braced list; the
    // others convert to it. An input of "-" is listed as the standard stream, with no path to
    // compare.
    for (const auto& [name, path] : {std::pair{"OLD", &a.oldInput}, {"NEW", &a.newInput}})
        files.push_back(*path == "-" ? io::NamedFile{"standard input", "", true} : io::NamedFile{name, *path});
    for (const auto& [name, path] : {std::pair{"--columns", &a.list.columnsFile}, {"--old-columns", &a.oldColumns},
                                     {"--new-columns", &a.newColumns}})
        if (!path->empty()) files.push_back({name, *path});
    return files;
}

std::vector<io::NamedFile> outputFiles(const CompareCommand::Arguments& a) {
    const std::string& o = a.list.output;
    // The main output is listed even when -o is absent, as standard output; the optional files are
    // added when their option was given.
    std::vector<io::NamedFile> files = {o.empty() || o == "-" ? io::NamedFile{"standard output", "", true}
                                                              : io::NamedFile{"-o", o}};
    for (const auto& [name, path] : {std::pair{"--welds", &a.welds}, {"--report", &a.list.reportFile},
                                     {"--svg", &a.list.svgFile}, {"--dig-sheets", &a.list.digSheetsFile},
                                     {"--geojson", &a.list.geojsonFile}, {"--segments", &a.list.segmentsFile}})
        if (!path->empty()) files.push_back({name, *path});
    return files;
}

// Reports a failure and gives the exit status, for use as `return failed(...)`. The message comes
// without the program's prefix or a line end, both of which are added here.
int failed(const std::string& message) {
    std::fprintf(stderr, "pipeval: %s\n", message.c_str());
    return kUsageError;
}

}  // namespace

// The arguments live on the heap because CLI11 holds references into them: their address must not
// change between this constructor and parsing.
CompareCommand::CompareCommand(CLI::App& app) : arguments_(std::make_unique<Arguments>()) {
    command_ = app.add_subcommand("compare", "Compare two inspections of one line: weld alignment, matched anomalies, "
                                             "growth, remaining life and the next inspection");
    addCompareOptions(*command_, *arguments_);
}

// Defined here, where Arguments is a complete type, as the unique_ptr needs in order to delete it.
CompareCommand::~CompareCommand() = default;

bool CompareCommand::parsed() const { return command_->parsed(); }

int CompareCommand::run() {
    Arguments& a = *arguments_;
    // The two lists are read at the same time, and two readers of one stream would each get part
    // of it.
    if (a.oldInput == "-" && a.newInput == "-") throw UsageError{"only one of OLD and NEW can be standard input (-)"};
    // Clashing files are refused before a file is opened or created, so an output cannot replace a
    // list still to be read.
    if (outputsRefused(inputFiles(a), outputFiles(a))) return kUsageError;
    const batch::BatchOptions shared = optionsOf(a.list);
    a.settings.jobs = a.list.jobs;
    Settings settings;
    try {
        settings = settingsOf(a.settings, shared.lengthUnit == batch::LengthUnit::mm, OptionNames::commandLine,
                              a.list.exceedance);
    } catch (const OptionError& e) {
        throw UsageError{e.message};
    }
    const CompareOptions& options = settings.options;
    const RunDates& dates = settings.dates;
    const Schedule& schedule = settings.schedule;
    const batch::BatchOptions oldOptions = runOptions(shared, a.oldColumns, "--old-columns");
    const batch::BatchOptions newOptions = runOptions(shared, a.newColumns, "--new-columns");
    const report::DigOutputs dig = digOutputsOf(a.list);
    report::ExceedanceOutputs along = exceedanceOutputsOf(a.list, options.exceedance, "--poe");
    along.atHorizon = options.exceedance.has_value();  // compare's always grow
    along.supplied = true;

    Input oldInput{a.oldInput}, newInput{a.newInput};
    for (Input* in : {&oldInput, &newInput}) {
        in->file = in->path == "-" ? stdin : std::fopen(in->path.c_str(), "rb");
        if (in->file == nullptr) return failed(in->path + ": cannot open: " + std::strerror(errno));
    }
    // Ctrl+C is taken before any temporary file exists, so that a stop leaves none.
    const batch::StopRequest stop = catchStopSignals();
    // A spreadsheet has its own WholeFile further down, so `toStdout` is also true for xlsx: it
    // then means that `out` is not used. With xlsx and -o a.xlsx, `out` stays unopened and the
    // spreadsheet file takes the name.
    const bool xlsx = a.list.format == "xlsx";
    const bool toStdout = xlsx || a.list.output.empty() || a.list.output == "-";
    io::WholeFile out(toStdout ? std::string() : a.list.output);
    if (!toStdout && !out.open()) return failed(out.error());
    io::WholeFile welds(a.welds);
    if (!a.welds.empty() && !welds.open()) return failed(welds.error());
    // Someone who gave - at a terminal would otherwise wait without a word.
    if ((a.oldInput == "-" || a.newInput == "-") && isatty(STDIN_FILENO))
        std::fputs("pipeval: reading the list from standard input (Ctrl+D ends it)\n", stderr);

    // One object given to both collectors and then to compareLists, so that the two runs' surfaces
    // are held in common.
    Surfaces surfaces;
    // Both lists are read at the same time; what each says of its bad
    // records is kept and shown after, the old list's first.
    struct Read {
        RunList list;
        batch::RunResult result;
        std::string messages;
    };
    auto read = [&](const Input& in, Read& out, const batch::BatchOptions& o, bool isNew, batch::RecordSink* alsoTo) {
        char* text = nullptr;
        std::size_t size = 0;
        // Messages go to memory so that the two readers' lines do not mix on the terminal. If the
        // memory stream cannot be made, they go straight to standard error.
        std::FILE* messages = open_memstream(&text, &size);
        batch::Diagnostics diagnostics;
        diagnostics.stream = messages != nullptr ? messages : stderr;
        diagnostics.inputName = in.name();
        // One reader at most shows progress, as two would overwrite each other, and then only when
        // standard error is a terminal.
        diagnostics.progress = isNew && !o.quiet && isatty(STDERR_FILENO);
        RunCollector collector(out.list, o, surfaces, isNew ? engineColumnNames() : std::vector<std::string>{});
        report::FanOutSink sink;
        sink.add(collector);
        if (alsoTo != nullptr) sink.add(*alsoTo);
        out.result = readList(in.file, sink, o, diagnostics, stop, isNew);
        if (messages != nullptr) {
            // The buffer and its size are settled by closing the stream, so this comes before the
            // copy. The buffer belongs to the caller afterwards and is freed here.
            std::fclose(messages);
            out.messages.assign(text, size);
            std::free(text);
        }
        for (std::size_t from = 0; from < out.list.fatal.size() && out.result.fatal.empty();) {
            const auto end = out.list.fatal.find('\n', from);
            out.result.fatal += in.name() + ": " + out.list.fatal.substr(from, end - from) + "\n";
            from = end + 1;
        }
    };

    // The report describes the new list, so it gets a copy of the arguments with NEW as its input;
    // the originals stay as parsed.
    AssessArguments forReport = a.list;
    forReport.input = a.newInput;
    forReport.given = givenOptions(*command_);
    if (!options.exceedance)
        forReport.untraced = {"--poe",     "--poe-horizon", "--tool-bias", "--length-tolerance-spec", "--poe-method",
                              "--samples", "--seed",        "--segments",  "--segment",               "--poe-threshold"};
    report::ReportSink pages(newOptions, reportSource(forReport, newOptions, dig), a.list.reportFile, a.list.svgFile,
                             {}, dig);
    UntilTheEnd pagesUntilTheEnd(pages);
    const bool pagesWanted = wantsPages(a.list);
    // The probabilities along the line: the new run's joints, each new
    // anomaly's figures once the comparison has them.
    report::ExceedanceSink alongTheLine(newOptions, along, a.list.reportFile.empty() ? nullptr : &pages);
    UntilTheEnd alongUntilTheEnd(alongTheLine);
    const bool poeAlongTheLine = options.exceedance && (!a.list.segmentsFile.empty() || !a.list.reportFile.empty());
    // Sinks fed by the new list alone, while it is read. If none is wanted, a null pointer is
    // passed to `read` instead.
    report::FanOutSink newSinks;
    if (pagesWanted) newSinks.add(pagesUntilTheEnd);
    if (poeAlongTheLine) newSinks.add(alongUntilTheEnd);

    Read oldRun, newRun;
#if defined(PIPEVAL_BATCH_SERIAL)
    read(oldInput, oldRun, oldOptions, false, nullptr);
#else
    // The old list gets a thread of its own, which sets up its arithmetic before reading; the new
    // list is read on the calling thread. Each fills its own Read.
    std::thread oldReader([&] {
        batch::setUpWorkerArithmetic();
        read(oldInput, oldRun, oldOptions, false, nullptr);
    });
#endif
    read(newInput, newRun, newOptions, true, pagesWanted || poeAlongTheLine ? &newSinks : nullptr);
#if !defined(PIPEVAL_BATCH_SERIAL)
    // oldRun belongs to the reader thread until this join; nothing below may move above it.
    oldReader.join();
#endif
    std::fputs(oldRun.messages.c_str(), stderr);
    std::fputs(newRun.messages.c_str(), stderr);
    // The messages are already out, so bad records are seen even when a list fails. If both lists
    // failed, the old one's error is shown and the command ends.
    for (const Read* r : {&oldRun, &newRun}) {
        if (!r->result.fatal.empty()) {
            std::fputs(withPrefix(r->result.fatal).c_str(), stderr);
            return kUsageError;
        }
    }
    if (oldRun.result.totals.interrupted || newRun.result.totals.interrupted) {
        std::fprintf(stderr, "pipeval: stopped after %zu records%s\n",
                     oldRun.result.totals.records + newRun.result.totals.records,
                     a.list.output.empty() || a.list.output == "-" ? "" : "; nothing written");
        return kInterrupted;
    }

    const bool interaction = shared.interaction.has_value();
    // The lists are moved into the comparison and must not be used through oldRun and newRun
    // again; their `result` members stay valid and give the exit status.
    const ListComparison c = compareLists(std::move(oldRun.list), std::move(newRun.list), options, dates, schedule,
                                          surfaces, interaction);
    const std::vector<const CompareColumn*> layout = compareLayout(c);
    const TextForm form = textForm(shared.format == batch::OutputFormat::jsonl, shared.delimiter, layoutNames(layout),
                                   layoutKinds(layout));

    // Every file is in place only once all are written: the output first,
    // then the welds, then the report.
    io::WholeFile spreadsheet(xlsx ? a.list.output : std::string());
    std::string error;
    // Text output leaves `error` empty on failure, so the message is built from the output's name;
    // the spreadsheet supplies its own.
    if (xlsx ? !writeSpreadsheet(c, layout, a.list.output, spreadsheet, error)
             : !writeText(c, form, layout, a.list.jobs, TextOutput{toStdout ? nullptr : &out}))
        return failed(error.empty() ? (a.list.output.empty() ? "cannot write the output" : a.list.output + ": cannot write") : error);
    const TextForm weldForm = textForm(form.jsonl, form.delimiter, weldColumnNames(), weldColumnKinds());
    if (!a.welds.empty() && !writeWelds(c, weldForm, welds)) return failed(a.welds + ": cannot write");
    if (pagesWanted) {
        pages.addSection(report::comparisonSection(c, byRemainingLife(c, report::kComparisonListRows), layout,
                                                   oldInput.path));
    }
    if (poeAlongTheLine) {
        // The figures are supplied before the held-back end() is passed on. This sink may point to
        // the report pages, so it is ended before they are.
        alongTheLine.supply(c.exceedance);
        alongTheLine.end(alongUntilTheEnd.totals());
        if (!alongTheLine.error().empty()) return failed(alongTheLine.error());
    }
    if (pagesWanted) {
        pages.end(pagesUntilTheEnd.totals());
        if (!pages.error().empty()) return failed(pages.error());
    }
    // Commits begin here, after the last of the writing: the main output, the welds, the report,
    // then the along-the-line files. A failed commit returns before the later ones.
    if (xlsx ? !spreadsheet.commit() : toStdout ? !standardOutputWritten(error) : !out.commit())
        return failed(xlsx ? spreadsheet.error() : toStdout ? error : out.error());
    if (!a.welds.empty() && !welds.commit()) return failed(welds.error());
    if (pagesWanted && !pages.commit()) return failed(pages.error());
    if (poeAlongTheLine && !alongTheLine.commit()) return failed(alongTheLine.error());

    std::fputs(summaryText(c, oldInput.name(), newInput.name()).c_str(), stderr);
    // Invalid records in either list give status 1 although the output is complete: 0 in the old
    // list and 3 in the new one make 1, none at all makes 0.
    return oldRun.result.totals.invalid + newRun.result.totals.invalid > 0 ? 1 : 0;
}

}  // namespace pipeval
