#pragma once
// What a report's figures rest on, for an auditor to reproduce them: every
// option as given and as it took effect, the column each value came from,
// the tolerances and the interaction rule.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "batch/columns.h"
#include "batch/options.h"
#include "report/dig_list.h"

namespace pipeval::report {

struct OptionRow {
    std::string option;     // "--length-unit"
    std::string given;      // as typed, "" when not given
    std::string effective;  // what the run used, defaults included
};

// The effective value of an option of the batch library by its name
// ("--length-unit" -> "mm"); empty for an option it does not know.
std::string effectiveBatchOption(std::string_view option, const batch::BatchOptions& options);
// The options of `assess` for the probabilities of exceedance (--tool-tolerance
// and its kin): a run without them lists none of them.
std::vector<std::string> exceedanceOptionNames();

// The column each place value came from: distance (with its unit), clock,
// width, surface, ID, weld number, joint length, seam, latitude, longitude.
std::vector<std::pair<std::string, std::string>> placeSources(const DigContext& context, const batch::ColumnMap& map);

// The rules applied: the sizing tolerances, the interaction rule and the
// dig list's ranking.
std::vector<std::pair<std::string, std::string>> appliedRules(const batch::BatchOptions& options,
                                                             const RankingKey& ranking);

}  // namespace pipeval::report
