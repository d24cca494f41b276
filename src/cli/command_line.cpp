// The command line: --help, --version, `pipeval assess` and `pipeval compare`.
#include "cli/command_line.h"

#include <CLI/CLI.hpp>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <csignal>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>

#include "batch/columns.h"
#include "batch/options.h"
#include "batch/output.h"
#include "batch/place_columns.h"
#include "batch/run.h"
#include "batch/text.h"
#include "batch/units.h"
#include "cli/compare_command.h"
#include "cli/list_options.h"
#include "io/same_file.h"
#include "io/whole_file.h"
#include "numeric/number_reader.h"
#include "report/exceedance_report.h"
#include "cli/method_arguments.h"
#include "report/sha256.h"
#include "report/traceability.h"
#include "report/sinks.h"

#ifndef PIPEVAL_VERSION
// Used when the build defines no version: --version and the report then say "unknown".
#define PIPEVAL_VERSION "unknown"
#endif

namespace pipeval {

using namespace batch;

namespace {

// The type the language lets a signal handler write while the interrupted code reads it.
volatile std::sig_atomic_t gStopRequested = 0;
// The read end, then the write end. Both are -1 until catchStopSignals makes the pipe, and stay so
// when that fails: a stop is then told by the flag alone.
int gWakePipe[2] = {-1, -1};

// Runs in the middle of whatever the program was doing, so it does no more than an assignment and
// a write(), which are allowed in a handler. The flag is set before the byte is written, so that a
// reader the byte wakes already finds the stop requested. The result of the write is dropped: the
// flag carries the request even when no byte goes in.
extern "C" void requestStop(int) {
    gStopRequested = 1;
    if (gWakePipe[1] >= 0) {
        const char byte = 1;
        [[maybe_unused]] const ssize_t n = ::write(gWakePipe[1], &byte, 1);
    }
}

}  // namespace

// Ctrl+C, a hang-up and a termination stop the run between records: the
// handler sets the flag and wakes a read that waits for input.
StopRequest catchStopSignals() {
    // Made once for the process: a later call finds the read end open and keeps the pipe.
    // Non-blocking, so that a full pipe cannot hang the handler; closed on exec, so that a child
    // process does not inherit it.
    if (gWakePipe[0] < 0 && pipe2(gWakePipe, O_CLOEXEC | O_NONBLOCK) != 0) gWakePipe[0] = gWakePipe[1] = -1;
    struct sigaction action {};
    action.sa_handler = requestStop;
    sigemptyset(&action.sa_mask);
    // No SA_RESTART: a system call that waits when the signal comes fails with EINTR instead of
    // being taken up again, which gives its caller a chance to look at the flag.
    action.sa_flags = 0;
    for (int s : {SIGINT, SIGTERM, SIGHUP}) sigaction(s, &action, nullptr);
    return StopRequest{&gStopRequested, gWakePipe[0]};
}

// Prints the refusal itself and returns true, so a caller has just the exit status left to give.
// It has to be asked before any output is opened, while a clash can still do no harm to an input.
bool outputsRefused(const std::vector<io::NamedFile>& inputs, const std::vector<io::NamedFile>& outputs) {
    if (const std::string clash = io::outputOverInput(inputs, outputs); !clash.empty()) {
        std::fprintf(stderr, "pipeval: %s: an output never replaces an input\n", clash.c_str());
        return true;
    }
    if (const std::string clash = io::outputOverOutput(outputs); !clash.empty()) {
        std::fprintf(stderr, "pipeval: %s: two outputs never share a file\n", clash.c_str());
        return true;
    }
    return false;
}

// Binary mode gives the bytes as they stand in the file. A file that cannot be opened ends the
// command as a usage error that names the option and the path.
std::string fileText(const std::string& path, const char* option) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw UsageError{std::string(option) + " " + path + ": cannot open"};
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

namespace {

// Takes the word tab, the two characters \t as a shell passes them on, or a real tab. A quote and
// the line breaks are refused because they already have a meaning in CSV; an empty text fails the
// size test and is refused too.
char delimiterOf(const std::string& text) {
    if (text == "tab" || text == "\\t" || text == "\t") return '\t';
    if (text.size() == 1 && text != "\"" && text != "\n" && text != "\r") return text[0];
    throw UsageError{"--delimiter: " + quoted(text) + " is not one character (or tab)"};
}

// --interaction and the options that go with it.
void interactionOptionsOf(const AssessArguments& a, BatchOptions& o) {
    const InteractionTexts texts{a.interaction, a.interactionAnySurface, a.distanceUnit, a.depthTolerance,
                                 a.lengthTolerance};
    const InteractionNames names{"--interaction", "--interaction-any-surface", "--distance-unit",
                                 "--depth-tolerance", "--length-tolerance"};
    // The names go along with the texts so that a message can speak of the options as they are
    // typed here. An empty answer means that o has been set.
    const std::string error = setInteractionOptions(texts, names, o);
    if (!error.empty()) throw UsageError{error};
}

// The format a file name's extension says, if it says one.
std::optional<std::string> formatOfName(const std::string& path) {
    std::string extension = std::filesystem::path(path).extension().string();
    // The cast comes first because tolower is undefined for a negative char, which a byte of a
    // non-ASCII name can be.
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (extension == ".csv" || extension == ".tsv") return "csv";
    if (extension == ".jsonl" || extension == ".json" || extension == ".ndjson") return "jsonl";
    if (extension == ".xlsx") return "xlsx";
    return std::nullopt;
}

// An output whose name says another format than it would hold is refused,
// not warned of: the file would be opened by whatever its name says (a
// spreadsheet program reading a zip as CSV, a script reading CSV as JSON),
// and a warning scrolls past in a script, while nothing has been read or
// written yet when the name is checked.
void checkOutputName(const AssessArguments& a) {
    // Standard output has no name that could contradict the format.
    if (a.output.empty() || a.output == "-") return;
    const auto named = formatOfName(a.output);
    // An extension that formatOfName does not know passes: list.txt may hold any format, while
    // list.XLSX with --format csv is refused.
    if (named && *named != a.format)
        throw UsageError{"-o " + a.output + ": the name says " + *named + ", the output would be " + a.format +
                         ": give --format " + *named + ", or another name"};
}

}  // namespace

// Turns the typed texts into the options of the run and throws UsageError at the first that cannot
// be used. It opens no output, so a throw leaves nothing to undo. The exceedance options are not
// set here: runAssess adds them to the result.
BatchOptions optionsOf(const AssessArguments& a) {
    BatchOptions o;
    o.lengthUnit = a.lengthUnit == "mm" ? LengthUnit::mm : LengthUnit::in;
    const std::map<std::string, PressureUnit> pressures = {
        {"psi", PressureUnit::psi}, {"kPa", PressureUnit::kPa}, {"MPa", PressureUnit::MPa}, {"bar", PressureUnit::bar}};
    // at() throws for a key it does not have. The check on --pressure-unit admits these same four
    // spellings, so a unit added there needs a row here as well.
    o.pressureUnit = pressures.at(a.pressureUnit);
    o.delimiter = delimiterOf(a.delimiter);
    o.decimalComma = a.decimalComma;
    // With a comma in both roles, 0,375 could be one number or the two fields 0 and 375.
    if (o.decimalComma && o.delimiter == ',')
        throw UsageError{"--decimal-comma needs another --delimiter (\";\" or tab)"};
    if (const std::string error = setPipeWideValues(a.pipeWide, o); !error.empty()) throw UsageError{error};
    for (const std::string& c : a.columns) {
        std::string error;
        // The columns that say where an anomaly lies go to o.placeColumns; what is returned goes
        // on to readColumnOverrides. An argument with nothing left over is finished here.
        const std::string values = takePlaceColumnOverrides(c, o.placeColumns);
        if (!values.empty() && !readColumnOverrides(values, "--column", o, error)) throw UsageError{error};
    }
    if (!a.columnsFile.empty()) {
        std::string error;
        // The file's text takes the same two steps as a --column argument, but as a whole, and
        // after all of those arguments.
        const std::string values = takePlaceColumnOverrides(fileText(a.columnsFile, "--columns"), o.placeColumns);
        if (!readColumnOverrides(values, a.columnsFile, o, error)) throw UsageError{error};
    }
    for (const std::string& list : a.assessTypes) {
        // Each use of the option may hold several types, and the uses add up: "a,,b" and then "c"
        // give a, b and c, as empty items are dropped.
        std::stringstream items(list);
        for (std::string item; std::getline(items, item, ',');)
            if (!item.empty()) o.assessTypes.push_back(item);
    }
    o.carryWall = !a.noCarry;
    // xlsx becomes csv here, since OutputFormat is asked for text formats: runAssess picks the
    // spreadsheet sink by a.format. Code that needs to know about a workbook has to look there,
    // not at o.format.
    o.format = a.format == "jsonl" ? OutputFormat::jsonl : OutputFormat::csv;
    // A workbook is written to a file of its own, never to standard output, so a name is required
    // before anything is read.
    if (a.format == "xlsx" && (a.output.empty() || a.output == "-"))
        throw UsageError{"--format xlsx needs -o FILE.xlsx"};
    checkOutputName(a);
    o.jobs = a.jobs;
    o.quiet = a.quiet;
    interactionOptionsOf(a, o);
    if (const std::string error = setMethodOptions(a.methods, o); !error.empty()) throw UsageError{error};
    return o;
}

// Binds each option to a field of a by reference. Nothing is stored until the command line is
// parsed, so a has to stay alive and in place until then. Most values are kept as typed and get
// their full check later, in optionsOf and the functions beside it, where the messages can name
// the option.
void addListOptions(CLI::App& assess, AssessArguments& a) {
    assess.add_option("-o,--output", a.output, "Write to FILE (complete or not at all) instead of standard output");
    assess.add_option("--format", a.format, "csv (default), jsonl or xlsx (with -o FILE.xlsx)")
        ->check(CLI::IsMember({"csv", "jsonl", "xlsx"}));
    assess.add_option("--report", a.reportFile, "Also write the HTML report (summary, acceptance charts, dig list)");
    assess.add_option("--svg", a.svgFile, "Also write the acceptance charts alone as SVG");
    assess.add_option("--dig-sheets", a.digSheetsFile,
                      "Also write FILE.html: an index, then one printed page per anomaly of the dig list");
    assess.add_option("--geojson", a.geojsonFile,
                      "Also write the dig locations as GeoJSON (the list needs latitude and longitude columns)");
    assess.add_option("--location-accuracy", a.locationAccuracy,
                      "The log distance's accuracy for the excavation window: a distance (1m, 3ft; default 1m) "
                      "or a percentage of the distance from the nearest fitting (0.1%)");
    assess.add_option("--delimiter", a.delimiter, "Field delimiter: , (default), ; or tab");
    assess.add_flag("--decimal-comma", a.decimalComma, "Numbers have a decimal comma: 0,375 is .375");
    assess.add_option("--length-unit", a.lengthUnit, "Unit of lengths without one in their header: in (default) or mm")
        ->check(CLI::IsMember({"in", "mm"}));
    assess.add_option("--pressure-unit", a.pressureUnit,
                      "Unit of pressures without one in their header: psi (default), kPa, MPa or bar")
        ->check(CLI::IsMember({"psi", "kPa", "MPa", "bar"}));
    // The options for pipe-wide values come from the table of quantities, each bound to the slot
    // with its quantity's number. A quantity whose option is null cannot be given for the whole
    // pipe and gets no flag.
    for (const QuantityInfo& q : quantityTable())
        if (q.option != nullptr)
            assess.add_option(q.option, a.pipeWide[static_cast<std::size_t>(q.quantity)], q.optionHelp);
    // One value per use: without allow_extra_args(false) an option bound to a vector would also
    // swallow the arguments after it, such as the name of the list in "--column d=Depth list.csv".
    assess.add_option("--column", a.columns,
                      "NAME=HEADER: the column that gives NAME (" + letterList() +
                          "; type, identification: the feature type; with --interaction also distance, clock, "
                          "width, surface, id; with --methods SMTS, grade, id)")
        ->allow_extra_args(false);
    assess.add_option("--columns", a.columnsFile, "A file of NAME=HEADER lines")->check(CLI::ExistingFile);
    // Takes one value per use for the same reason as --column.
    assess.add_option("--assess-type", a.assessTypes,
                      "Feature types assessed (comma-separated; replaces the default list)")
        ->allow_extra_args(false);
    assess.add_flag("--no-carry", a.noCarry, "A girth weld's wall does not carry to the rows after it");
    assess.add_option("--interaction", a.interaction,
                      "Group interacting anomalies: RULE is 3t, 6t (a multiple of the wall) or AXIAL,CIRC "
                      "(spacings in the length unit)");
    assess.add_flag("--interaction-any-surface", a.interactionAnySurface,
                    "Internal and external anomalies interact too");
    assess.add_option("--distance-unit", a.distanceUnit,
                      "Unit of a log-distance column without one in its header: m, ft, mm or in "
                      "(default: the length unit)")
        ->check(CLI::IsMember({"m", "ft", "mm", "in"}));
    assess.add_option("--depth-tolerance", a.depthTolerance, "Add X % of the wall to every reported depth");
    assess.add_option("--length-tolerance", a.lengthTolerance,
                      "Add Y (in the length unit) to every reported length");
    // The exceedance options stay texts in this struct until exceedanceOptionsOf reads them
    // together, as they depend on one another and on the length unit.
    compare::ExceedanceText& poe = a.exceedance;
    assess.add_option("--length-tolerance-spec", poe.lengthToleranceSpec,
                      "With --tool-tolerance: the length's sizing tolerance and its certainty, e.g. 0.5in@80%");
    assess.add_option("--tool-bias", poe.toolBias,
                      "With --tool-tolerance: the tool's bias in % of the wall, added to the reported depth (default 0)");
    assess.add_option("--poe-method", poe.method, "closed (default) or montecarlo")
        ->check(CLI::IsMember({"closed", "montecarlo"}));
    assess.add_option("--samples", poe.samples, "Monte Carlo samples per record (default 10000)");
    assess.add_option("--seed", poe.seed, "Seed of the Monte Carlo samples (default 1)");
    // A validator answers with an empty string to accept and with a message to refuse. Digits
    // alone rule out "-1", "+4" and "1.5"; the search for a character other than 0 rules out "0"
    // and "000", so that zero, which means every core inside the program, is reached just by
    // leaving the option out. "08" passes.
    const CLI::Validator threads(
        [](const std::string& text) {
            const bool digits = !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
            return digits && text.find_first_not_of('0') != std::string::npos
                       ? std::string()
                       : "\"" + text + "\" is not a number of threads (1 or more)";
        },
        "N");
    assess.add_option("-j,--jobs", a.jobs, "Threads (default: every core)")->check(threads);
    assess.add_flag("-q,--quiet", a.quiet, "No progress line");
}

// `needed` names the option that switches the probabilities on for this command; it goes into the
// help texts and has no effect on parsing.
void addAlongTheLineOptions(CLI::App& command, AssessArguments& a, const std::string& needed) {
    command.add_option("--segments", a.segmentsFile,
                       "With " + needed + ": write FILE (CSV), each joint's (and --segment's) cumulative POE");
    command.add_option("--segment", a.segmentLength, "With --segments: also stretches of this length, e.g. 1000m, 5280ft");
    command.add_option("--poe-threshold", a.poeThreshold,
                       "With " + needed + " and --report: list the anomalies above this probability (default 1e-3)");
}

// Reads the exceedance texts with the reader in compare and turns its OptionError into the
// UsageError that runCommandLine catches. The result is empty when no probabilities are asked for.
std::optional<ExceedanceOptions> exceedanceOptionsOf(const AssessArguments& a, bool ownGrowth) {
    try {
        return compare::exceedanceOptionsOf(a.exceedance, a.lengthUnit == "mm", compare::OptionNames::commandLine,
                                            ownGrowth);
    } catch (const compare::OptionError& e) {
        throw UsageError{e.message};
    }
}

namespace {

// The order of these calls is seen by the user: the help lists options as they were added, and
// givenOptions walks them in the same order for the report.
void addAssessOptions(CLI::App& assess, AssessArguments& a) {
    assess.add_option("FILE", a.input, "The anomaly list (CSV with a header row); - or none: standard input");
    addListOptions(assess, a);
    addMethodOptions(assess, a.methods);
    compare::ExceedanceText& poe = a.exceedance;
    assess.add_option("--tool-tolerance", poe.toolTolerance,
                      "Sizing tolerance of the tool, e.g. 10%@80%: adds the probabilities of exceedance POE_80, POE_MAOP");
    assess.add_option("--growth-rate", poe.growthRate,
                      "With --tool-tolerance: depth growth, e.g. 1%/y (of the wall), 0.3mm/y: adds POE_80_T, POE_MAOP_T");
    assess.add_option("--growth-sigma", poe.growthSigma, "The growth rate's standard deviation, as --growth-rate (default 0)");
    assess.add_option("--horizon", poe.horizon, "Years of growth for POE_80_T and POE_MAOP_T");
    addAlongTheLineOptions(assess, a, "--tool-tolerance");
}

// A stop outranks bad records. Invalid records alone raise the status to 1: a list with runtime
// errors or skipped rows, and no invalid record, still ends with 0.
int exitStatusOf(const RunResult& run) {
    if (run.totals.interrupted) return kInterrupted;
    return run.totals.invalid > 0 ? 1 : 0;
}

}  // namespace

// Checks the options that build on the probabilities and collects them for the sink. `needed` is
// the option to name when one of them is given while poe is empty. A text left empty keeps the
// default that ExceedanceOutputs starts with.
report::ExceedanceOutputs exceedanceOutputsOf(const AssessArguments& a, const std::optional<ExceedanceOptions>& poe,
                                              const char* needed) {
    report::ExceedanceOutputs out;
    // Holds pointers to the strings in a, which outlives the loop, so that one test serves all
    // three options.
    const std::pair<const char*, const std::string*> given[] = {
        {"--segments", &a.segmentsFile}, {"--segment", &a.segmentLength}, {"--poe-threshold", &a.poeThreshold}};
    for (const auto& [option, text] : given)
        if (!text->empty() && !poe) throw UsageError{std::string(option) + " needs " + needed};
    out.atHorizon = poe && poe->atHorizon();
    out.segmentsPath = a.segmentsFile;
    std::string error;
    if (!a.segmentLength.empty()) {
        // The stretches are written to the segments file, so a length without that file would have
        // no effect.
        if (a.segmentsFile.empty()) throw UsageError{"--segment needs --segments"};
        const auto length = compare::parseDistance(a.segmentLength, error);
        if (!length) throw UsageError{"--segment: " + error};
        out.segmentLength = *length;
    }
    if (!a.poeThreshold.empty()) {
        const NumberReading r = readNumber(a.poeThreshold);
        // Both ends are excluded: 0 and 1 are refused, 0.001 is taken. Written as a negated range,
        // the test also turns down a NaN, for which each comparison is false.
        if (r.outcome != NumberReading::Outcome::accepted || !(r.value > 0 && r.value < 1))
            throw UsageError{"--poe-threshold: " + quoted(a.poeThreshold) + ": a probability above 0 and below 1"};
        out.threshold = r.value;
    }
    return out;
}

// Tells whether the report sink has anything to write. The same answer decides whether the input
// is hashed, whether the sink gets the records and whether it is committed, so a new kind of page
// has to be added here to be written at all.
bool wantsPages(const AssessArguments& a) {
    return !a.reportFile.empty() || !a.svgFile.empty() || !a.digSheetsFile.empty() || !a.geojsonFile.empty();
}

report::DigOutputs digOutputsOf(const AssessArguments& a) {
    report::DigOutputs dig;
    dig.sheetsPath = a.digSheetsFile;
    dig.geojsonPath = a.geojsonFile;
    if (!a.locationAccuracy.empty()) {
        std::string error;
        // The parser's message is thrown as it stands, with no option name put in front. Without
        // the option, the accuracy that DigOutputs starts with holds.
        auto accuracy = report::parseLocationAccuracy(a.locationAccuracy, error);
        if (!accuracy) throw UsageError{error};
        dig.accuracy = *accuracy;
    }
    return dig;
}

// What the report says of the run: the input and its digest, the date, the
// program's version and the options of the output. The digest reads the
// whole input once more, so it is taken only when a page is written.
report::ReportSource reportSource(const AssessArguments& a, const BatchOptions& options,
                                  const report::DigOutputs& dig) {
    report::ReportSource source;
    source.inputFile = a.input;
    // Standard input cannot be read a second time, so it has no digest. A file that cannot be
    // hashed gives an empty one and does not stop the run.
    if (a.input != "-" && wantsPages(a)) source.sha256 = report::sha256OfFile(a.input).value_or("");
    source.date = report::utcNow();
    source.version = PIPEVAL_VERSION;
    auto written = [](const std::string& path) { return path.empty() ? std::string("not written") : path; };
    // The effective values that BatchOptions does not hold, or not in the form a reader of the
    // report expects: file names, the format with xlsx, defaults in words. An entry here wins over
    // effectiveBatchOption below.
    const std::map<std::string, std::string> front = {
        {"FILE", a.input == "-" ? "standard input" : a.input},
        {"--output", a.output.empty() || a.output == "-" ? "standard output" : a.output},
        {"--format", a.format},
        {"--report", written(a.reportFile)},
        {"--svg", written(a.svgFile)},
        {"--dig-sheets", written(a.digSheetsFile)},
        {"--geojson", written(a.geojsonFile)},
        {"--location-accuracy", "\u00b1" + dig.accuracy.text()},
        {"--columns", a.columnsFile.empty() ? "none" : a.columnsFile + " (its lines in --column)"},
        {"--quiet", a.quiet ? "yes" : "no"},
        {"--segments", written(a.segmentsFile)},
        {"--segment", a.segmentLength.empty() ? std::string("none: joints only") : a.segmentLength},
        {"--poe-threshold", a.poeThreshold.empty() ? std::string("0.0010") : a.poeThreshold}};
    for (const auto& [names, typed] : a.given) {
        // "-o,--output" gives "--output". For a single name such as FILE, rfind returns npos, and
        // npos + 1 wraps round to 0, so the whole name is kept.
        const std::string name = names.substr(names.rfind(',') + 1);  // the long name
        // Options that had no effect on this run are left out of the report's table; runAssess
        // fills the list.
        if (std::find(a.untraced.begin(), a.untraced.end(), name) != a.untraced.end()) continue;
        std::string effective = report::effectiveBatchOption(name, options);
        if (auto it = front.find(name); it != front.end()) effective = it->second;
        source.options.push_back({names, typed, effective});
    }
    return source;
}

// What was typed for each option of the subcommand, for the report.
std::vector<std::pair<std::string, std::string>> givenOptions(const CLI::App& assess) {
    std::vector<std::pair<std::string, std::string>> given;
    for (const CLI::Option* option : assess.get_options()) {
        // Asks for all the names of the option, joined by commas with the short one first, as in
        // "-o,--output"; reportSource relies on the long name being last. The positional argument
        // comes back as FILE.
        const std::string names = option->get_name(false, true);
        if (names.empty() || names == "-h,--help" || names == "--help") continue;
        std::string typed;
        if (option->count() > 0) {
            // The values of a repeated option are joined by blanks: "--column d=Depth --column
            // L=Length" becomes "d=Depth L=Length". An option that was not used keeps an empty
            // text.
            for (const std::string& r : option->results()) typed += (typed.empty() ? "" : " ") + r;
            if (option->get_expected_min() == 0) typed = "yes";  // a flag
        }
        given.emplace_back(names, typed);
    }
    return given;
}

// The last check on output that went through stdio's buffer: a full disk or a closed pipe may show
// up no earlier than this flush. ferror is asked as well because a write that failed before leaves
// its mark there even when this flush succeeds.
bool standardOutputWritten(std::string& error) {
    // Cleared first, so that the message gives a reason just when this call produced one and not
    // one left over from earlier.
    errno = 0;
    if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return true;
    error = std::string("cannot write to standard output") + (errno != 0 ? std::string(": ") + std::strerror(errno) : "");
    return false;
}

namespace {

// The files the run reads and the files it writes, by the options that name them.
std::vector<io::NamedFile> inputFiles(const AssessArguments& a) {
    // A standard stream has no path to compare, so it is marked by the third member instead. The
    // first member is the name used for the file in a refusal.
    std::vector<io::NamedFile> files = {a.input == "-" ? io::NamedFile{"standard input", "", true}
                                                       : io::NamedFile{"the input", a.input}};
    if (!a.columnsFile.empty()) files.push_back({"--columns", a.columnsFile});
    if (!a.methods.profileFile.empty()) files.push_back({"--profile", a.methods.profileFile});
    return files;
}

// Has to list each file the run may write, since outputsRefused compares just what is listed: an
// output option missing here could overwrite the list or another output unnoticed.
std::vector<io::NamedFile> outputFiles(const AssessArguments& a) {
    std::vector<io::NamedFile> files = {a.output.empty() || a.output == "-" ? io::NamedFile{"standard output", "", true}
                                                                            : io::NamedFile{"-o", a.output}};
    if (!a.reportFile.empty()) files.push_back({"--report", a.reportFile});
    if (!a.svgFile.empty()) files.push_back({"--svg", a.svgFile});
    if (!a.digSheetsFile.empty()) files.push_back({"--dig-sheets", a.digSheetsFile});
    if (!a.geojsonFile.empty()) files.push_back({"--geojson", a.geojsonFile});
    if (!a.segmentsFile.empty()) files.push_back({"--segments", a.segmentsFile});
    return files;
}

}  // namespace

// Each line of a message that stops the run, after the program's name.
std::string withPrefix(const std::string& lines) {
    std::string text;
    std::size_t start = 0;
    while (start < lines.size()) {
        const std::size_t end = lines.find('\n', start);
        // The newline stays with its line, so "a\nb" becomes "pipeval: a\npipeval: b\n"; the
        // closing newline is added after the loop. An empty text stays empty.
        const std::size_t next = end == std::string::npos ? lines.size() : end + 1;
        text += "pipeval: " + lines.substr(start, next - start);
        start = next;
    }
    if (!text.empty() && text.back() != '\n') text += '\n';
    return text;
}

namespace {

// Runs in an order that keeps a failure cheap: clashes between files and wrong options first, then
// the input, the signal handlers and the temporary output, then the records, and the commits last.
// Each return before the commits leaves the output unwritten, apart from what has already gone to
// standard output.
int runAssess(const AssessArguments& a) {
    if (outputsRefused(inputFiles(a), outputFiles(a))) return kUsageError;
    BatchOptions options = optionsOf(a);
    // Set before any sink is built, since the sinks take these options in their constructors.
    options.exceedance = exceedanceOptionsOf(a, true);
    const report::ExceedanceOutputs along = exceedanceOutputsOf(a, options.exceedance, "--tool-tolerance");
    // A copy, because a is const: the exceedance options are struck from the report's table when
    // no tool tolerance switches them on.
    AssessArguments traced = a;
    if (!options.exceedance) traced.untraced = report::exceedanceOptionNames();
    const report::DigOutputs dig = digOutputsOf(a);
    std::FILE* in = stdin;
    const bool fromStdin = a.input == "-";
    if (!fromStdin && (in = std::fopen(a.input.c_str(), "rb")) == nullptr) {
        std::fprintf(stderr, "pipeval: %s: cannot open: %s\n", a.input.c_str(), std::strerror(errno));
        return kUsageError;
    }
    // Someone who left out the file name would otherwise wait without a word.
    if (fromStdin && isatty(STDIN_FILENO)) std::fputs("pipeval: reading the list from standard input (Ctrl+D ends it)\n", stderr);
    // Ctrl+C is taken before any temporary file exists, so that a stop leaves none.
    const StopRequest stop = catchStopSignals();
    // The spreadsheet sink writes its file itself, so for xlsx `out` gets no path and is never
    // opened. toStdout therefore means "not through out"; whether rows really go to standard
    // output is decided where the sinks are added.
    const bool xlsx = a.format == "xlsx";
    const bool toStdout = xlsx || a.output.empty() || a.output == "-";
    io::WholeFile out(toStdout ? std::string() : a.output);
    if (!toStdout && !out.open()) {
        std::fprintf(stderr, "pipeval: %s\n", out.error().c_str());
        if (!fromStdin) std::fclose(in);
        return kUsageError;
    }
    Diagnostics diagnostics;
    diagnostics.inputName = fromStdin ? "stdin" : a.input;
    // The progress line is for someone watching: it is left out when standard error goes to a file
    // or a pipe.
    diagnostics.progress = !options.quiet && isatty(STDERR_FILENO);
    // The two functions hold a reference to `out`, which is declared earlier and so is destroyed
    // after the sink that calls them.
    TextSink text = toStdout ? TextSink(stdout, options)
                             : TextSink(ByteOutput{[&out](std::string_view bytes) { return out.write(bytes); },
                                                   [&out] { return out.flush(); }},
                                        options);
    report::ReportLimits spreadsheetLimits;
    spreadsheetLimits.trackedPipes = 0;
    spreadsheetLimits.tooltips = 0;
    spreadsheetLimits.digRows = report::kSpreadsheetDigRows;
    spreadsheetLimits.errorRows = report::kSpreadsheetDigRows;
    // The sinks are all constructed, whatever was asked for; the calls to add() below decide which
    // of them receive records.
    report::XlsxSink spreadsheet(options, xlsx ? a.output : std::string(), spreadsheetLimits);
    report::ReportSink pages(options, reportSource(traced, options, dig), a.reportFile, a.svgFile, {}, dig);
    report::ExceedanceSink alongTheLine(options, along, a.reportFile.empty() ? nullptr : &pages);
    report::FanOutSink sink;
    // The cast gives both branches the common type RecordSink: without it the conditional would
    // have two unrelated sink types and would not compile.
    sink.add(xlsx ? static_cast<RecordSink&>(spreadsheet) : text);
    // Before the report: its end gives the report its part.
    const bool poeAlongTheLine = options.exceedance && (!a.segmentsFile.empty() || !a.reportFile.empty());
    if (poeAlongTheLine) sink.add(alongTheLine);
    if (wantsPages(a)) sink.add(pages);
    const RunResult run = runBatch(in, sink, options, diagnostics, stop);
    if (!fromStdin) std::fclose(in);
    // Looked at before anything else: after a fatal fault the totals cover just a part of the
    // list.
    if (!run.fatal.empty()) {
        std::fputs(withPrefix(run.fatal).c_str(), stderr);
        out.discard();
        return kUsageError;
    }
    // Returns before the first commit, so a named output does not appear. Rows already sent to
    // standard output cannot be taken back, so the message says "nothing written" just for a file.
    if (run.totals.interrupted) {
        out.discard();
        std::fprintf(stderr, "pipeval: stopped after %zu records%s\n", run.totals.records,
                     a.output.empty() || a.output == "-" ? "" : "; nothing written");
        return kInterrupted;
    }
    // Every file is in place only once the whole run has succeeded: nothing
    // when one could not be written, else the output first, then the report.
    for (const std::string* error : {&spreadsheet.error(), &pages.error(), &alongTheLine.error()}) {
        if (error->empty()) continue;
        std::fprintf(stderr, "pipeval: %s\n", error->c_str());
        out.discard();
        return kUsageError;
    }
    const bool reports = wantsPages(a);
    std::string error;
    // Stays false, with an empty error, when the text sink has failed: neither of its branches
    // runs, and the general message below is printed.
    bool outputDone = false;
    if (xlsx) {
        outputDone = spreadsheet.commit();
        error = spreadsheet.error();
    } else if (!text.failed() && toStdout) {
        outputDone = standardOutputWritten(error);
    } else if (!text.failed()) {
        outputDone = out.commit();
        error = out.error();
    }
    if (!outputDone) {
        std::fprintf(stderr, "pipeval: %s\n", error.empty() ? "cannot write the output" : error.c_str());
        out.discard();
        return kUsageError;
    }
    if (reports && !pages.commit()) {
        std::fprintf(stderr, "pipeval: %s\n", pages.error().c_str());
        return kUsageError;
    }
    // Uses the same condition as add() above, so that the sink is committed just when it has
    // received the records.
    if (poeAlongTheLine && !alongTheLine.commit()) {
        std::fprintf(stderr, "pipeval: %s\n", alongTheLine.error().c_str());
        return kUsageError;
    }
    return exitStatusOf(run);
}

}  // namespace

// The message, and where the help for what was asked is.
void usageHint(const std::string& message, const char* subcommand) {
    // With a subcommand the hint reads "Try 'pipeval assess --help'"; with null it reads "Try
    // 'pipeval --help'".
    std::fprintf(stderr, "pipeval: %s\nTry 'pipeval%s%s --help' for more information.\n", message.c_str(),
                 subcommand != nullptr ? " " : "", subcommand != nullptr ? subcommand : "");
}

// Declares the options, parses, then runs the one subcommand that was given. Faults of the command
// line arrive in two ways, as CLI11's ParseError while parsing and as UsageError from the command
// itself, and both end in usageHint and kUsageError.
int runCommandLine(int argc, char** argv) {
    CLI::App app{"pipeval: the remaining strength of corroded pipe.\n"
                 "Without arguments: the interactive calculator. With `assess`: a whole anomaly list; with "
                 "`compare`: two inspections of one line.",
                 "pipeval"};
    app.set_version_flag("-V,--version", std::string("pipeval ") + PIPEVAL_VERSION);
    // None is allowed here, so that a bare call gets the message below and not the parser's own; a
    // second subcommand is an error.
    app.require_subcommand(0, 1);
    AssessArguments arguments;
    CLI::App* assess = app.add_subcommand("assess", "Assess every record of an anomaly list (CSV)");
    addAssessOptions(*assess, arguments);
    CompareCommand compare(app);
    // The subcommand whose help a usage error points to.
    auto subcommand = [&]() -> const char* {
        // Evaluated when an error is reported, not when the lambda is made: the parser marks a
        // subcommand as soon as it meets it, so a wrong option after `assess` still points to the
        // help of `assess`.
        return compare.parsed() ? "compare" : assess->parsed() ? "assess" : nullptr;
    };
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        // exit() prints the help and returns 0. These three types derive from ParseError, so their
        // handlers have to stand before its handler, or --help would be reported as a usage error.
        return app.exit(e);
    } catch (const CLI::CallForAllHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForVersion& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        usageHint(e.what(), subcommand());
        return kUsageError;
    }
    if (!assess->parsed() && !compare.parsed()) {
        usageHint("nothing to do: give a subcommand", nullptr);
        return kUsageError;
    }
    // Possible just after parsing, when the options hold their results. These are the options of
    // `assess`; `compare` gets nothing from here.
    arguments.given = givenOptions(*assess);
    try {
        return compare.parsed() ? compare.run() : runAssess(arguments);
    } catch (const UsageError& e) {
        usageHint(e.message, subcommand());
        return kUsageError;
    }
}

}  // namespace pipeval
