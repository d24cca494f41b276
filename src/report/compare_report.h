#pragma once
#include <cstddef>
#include <string>
#include <vector>

#include "compare/output.h"

namespace pipeval::report {

// Rows of the list by remaining life in the report.
constexpr std::size_t kComparisonListRows = 200;

// The report's part on the comparison with the old run, as HTML: the
// summary, the old depth against the new one (the unity line and the tool's
// tolerance band), the histogram of the pairs' rates, the rates and the
// odometer drift along the line, and the anomalies by remaining life
// (`shortest`, the shortest first, shown with the output's columns).
std::string comparisonSection(const compare::ListComparison& c, const std::vector<compare::OutputRow>& shortest,
                              const std::vector<const compare::CompareColumn*>& layout, const std::string& oldName);

// The four charts alone, each an <svg> element.
std::vector<std::string> comparisonCharts(const compare::ListComparison& c);

}  // namespace pipeval::report
