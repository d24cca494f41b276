#pragma once
#include <string>
#include <utility>
#include <vector>

#include "report/collector.h"
#include "report/dig_list.h"
#include "report/traceability.h"

namespace pipeval::report {

// What the figures rest on: printed in the summary so that a report can be
// traced to its data.
struct ReportSource {
    std::string inputFile;   // as given on the command line ("-" for standard input)
    std::string sha256;      // of the input's bytes, or empty when not known
    std::string date;        // of the run, ISO 8601 UTC
    std::string version;     // of the program
    std::vector<std::pair<std::string, std::string>> columns;  // value -> input column it came from
    std::vector<std::pair<std::string, std::string>> places;   // place value -> input column it came from
    std::vector<OptionRow> options;                            // every option: as given, as it took effect
    std::vector<std::pair<std::string, std::string>> rules;    // tolerances, interaction, ranking
    std::vector<std::string> fieldNames;  // the columns of the output record (dig list)
    std::vector<std::string> sections;    // more of the page after the dig list (HTML), from another command
};

std::string programVersion();
std::string utcNow();  // "2026-12-24T02:30:00Z"

// The whole self-contained page: inline CSS and SVG, no script, nothing from the network.
std::string htmlReport(const ReportSource& source, const ReportCollector& collected, const DigCollector& dig);

// The charts alone, as one standalone SVG document.
std::string chartsSvg(const ReportCollector& collected);

}  // namespace pipeval::report
