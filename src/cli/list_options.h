#pragma once
// The options of the commands over anomaly lists: how a list is read, what
// is written and where, shared by `assess` and `compare`.
#include <array>
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "batch/options.h"
#include "batch/stages.h"
#include "compare/option_text.h"
#include "io/same_file.h"
#include "report/exceedance_report.h"
#include "report/html_report.h"
#include "report/sinks.h"

namespace CLI {
class App;
}

namespace pipeval {

inline constexpr int kUsageError = 2;
inline constexpr int kInterrupted = 130;

// What the options give as text before they are checked.
struct AssessArguments {
    std::string input = "-";
    std::string output;
    std::string format = "csv";
    std::string delimiter = ",";
    std::string lengthUnit = "in";
    std::string pressureUnit = "psi";
    std::array<std::string, batch::kQuantityCount> pipeWide;
    std::vector<std::string> columns;
    std::string columnsFile;
    std::vector<std::string> assessTypes;
    bool decimalComma = false;
    bool noCarry = false;
    unsigned jobs = 0;
    bool quiet = false;
    std::string interaction;
    bool interactionAnySurface = false;
    std::string distanceUnit;
    std::string depthTolerance;
    std::string lengthTolerance;
    std::string reportFile;
    std::string svgFile;
    std::string digSheetsFile;
    std::string geojsonFile;
    std::string locationAccuracy;
    // The probabilities of exceedance: --tool-tolerance and its kin.
    compare::ExceedanceText exceedance;
    std::string segmentsFile, segmentLength, poeThreshold;  // along the line
    // Every option of the command by its names, with what was typed ("" when not given).
    std::vector<std::pair<std::string, std::string>> given;
    // Options the report's table leaves out: those of a part the run does not
    // use (the probabilities of exceedance without them), so that its report
    // is what it was before they existed.
    std::vector<std::string> untraced;
    batch::MethodTexts methods;  // assess only
};

struct UsageError {
    std::string message;
};

// Every option of a list but its input: the output, the format, the
// report, the columns and units, the pipe-wide values, interaction, tolerances.
void addListOptions(CLI::App& command, AssessArguments& a);
// The options checked (UsageError for one that is not right).
batch::BatchOptions optionsOf(const AssessArguments& a);
// The probabilities' options checked, with the tool tolerance typed for
// `compare` (UsageError for one that is not right); nullopt without one.
std::optional<batch::ExceedanceOptions> exceedanceOptionsOf(const AssessArguments& a, bool ownGrowth);
// --segments, --segment and --poe-threshold: the probabilities along the
// line, which need the option `needed` (the one that gives `poe`).
void addAlongTheLineOptions(CLI::App& command, AssessArguments& a, const std::string& needed);
// Those options checked (UsageError for one that is not right).
report::ExceedanceOutputs exceedanceOutputsOf(const AssessArguments& a, const std::optional<batch::ExceedanceOptions>& poe,
                                              const char* needed);
// Before anything is read: true, with the reason on standard error, when an
// output would replace an input or two outputs would share one file.
bool outputsRefused(const std::vector<io::NamedFile>& inputs, const std::vector<io::NamedFile>& outputs);

// A file's text, for an option that names it (UsageError when it cannot be read).
std::string fileText(const std::string& path, const char* option);
// Whether a page (report, SVG, dig sheets, GeoJSON) is written.
bool wantsPages(const AssessArguments& a);
// The dig sheets' and GeoJSON's settings (UsageError for a bad --location-accuracy).
report::DigOutputs digOutputsOf(const AssessArguments& a);
// The input (a.input), its digest when a page is written, the date, the version and the options.
report::ReportSource reportSource(const AssessArguments& a, const batch::BatchOptions& options,
                                  const report::DigOutputs& dig);
// What was typed for each option of the subcommand, for the report.
std::vector<std::pair<std::string, std::string>> givenOptions(const CLI::App& command);

batch::StopRequest catchStopSignals();
// The message, and where the help is: `pipeval SUBCOMMAND --help` (nullptr: `pipeval --help`).
void usageHint(const std::string& message, const char* subcommand);
// Each line of a message that stops the run, after the program's name.
std::string withPrefix(const std::string& lines);
// Standard output flushed and without a fault; else false with error set.
bool standardOutputWritten(std::string& error);

}  // namespace pipeval
