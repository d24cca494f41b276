// The report page: summary, acceptance charts, dig list.
#include "report/html_report.h"

#include <ctime>

#include "report/xlsx_writer.h"

#include "batch/action.h"

namespace pipeval::report {

namespace {

// Several rules depend on the markup built below. The a- and v-error classes come from
// appendDigRow, and the repair and reduce shading hits the fifteenth cell by position, so a column
// added or removed before it in the dig list moves the colour to the wrong one. The dig-box class
// gives its block landscape pages in print, and on screen lets the browser skip laying out a long
// table until it is scrolled into view.
const char* kPageStyle = R"(<style>
body{font:13px/1.4 sans-serif;color:#111;margin:18px auto;max-width:1160px;padding:0 12px}
h1{font-size:20px;margin:0 0 8px}h2{font-size:16px;margin:22px 0 6px;border-bottom:1px solid #999}
table{border-collapse:collapse;margin:4px 0}th,td{border:1px solid #bbb;padding:2px 6px;text-align:left;vertical-align:top}
th{background:#eee}td.n{text-align:right;font-variant-numeric:tabular-nums}
table.dig{font-size:11.5px}table.dig td,table.dig th{padding:2px 4px}
table.dig th{white-space:normal;overflow-wrap:normal;word-break:keep-all;hyphens:manual}
table.dig td{white-space:nowrap}table.dig td:last-child{white-space:normal}table.dig tr.part th{background:#ddd;text-align:left}
@media screen{.dig-box{content-visibility:auto;contain-intrinsic-size:auto 20000px}}
.chart-box{break-inside:avoid;page-break-inside:avoid;margin:10px 0}
.chart-box svg{width:100%;height:auto;max-width:820px;display:block}
.note{color:#444;font-style:italic}
.a-repair td:nth-child(15){background:#efd3e5;font-weight:600}.a-reduce td:nth-child(15){background:#f6d3bd}
.v-error td:last-child{background:#f2f2b0}
@page{margin:12mm}@page dig{size:landscape}
@media print{body{max-width:none;margin:0;padding:0;font-size:10px}
.dig-box{page:dig}table.dig{font-size:8.5px}table.dig td,table.dig th{padding:1px 3px}
thead{display:table-header-group}tr{break-inside:avoid;page-break-inside:avoid}
h2,p.dig-rule{break-after:avoid;page-break-after:avoid}}
</style>
)";

std::string count(std::uint64_t n) { return std::to_string(n); }

// Label and value both pass through html(), so callers hand over plain text, never markup. With
// `number` the cell is right-aligned by the td.n rule.
void row(std::string& s, std::string_view label, std::string_view value, bool number = false) {
    s += "<tr><th>" + html(label) + "</th><td" + (number ? " class=\"n\"" : "") + ">" + html(value) + "</td></tr>\n";
}

// The verdicts of each method side by side, the classic one first.
void appendMethodCounts(std::string& s, const ReportCollector& c) {
    const auto& n = c.counts();
    // Anomalies whose action is none ended before a verdict; they fill the classic method's
    // invalid column.
    const std::uint64_t noVerdict = n.byAction[static_cast<std::size_t>(batch::Action::none)];
    s += "<table class=\"methods\"><tr><th>method</th><th>safe</th><th>reduce</th><th>outside its limits</th>"
         "<th>not applicable</th><th>invalid</th></tr>\n";
    // Writes one row; the arguments must come in the order of the headings above.
    auto line = [&](std::string_view name, std::uint64_t safe, std::uint64_t reduce, std::uint64_t outside,
                    std::uint64_t notApplicable, std::uint64_t invalid) {
        s += "<tr><td>" + html(name) + "</td>";
        for (std::uint64_t v : {safe, reduce, outside, notApplicable, invalid})
            s += "<td class=\"n\">" + count(v) + "</td>";
        s += "</tr>\n";
    };
    // The verdict indexes follow kLines in appendSummary: 0 safe, 1 reduce, 2 depth above 80 % of
    // the wall. The third overlaps the first two, so a row does not add up to the number of
    // anomalies. The classic method has no "not applicable" count, hence the fixed 0.
    line("classic", n.verdicts[0], n.verdicts[1], n.verdicts[2], 0, noVerdict);
    for (methods::Method m : c.methods()) {
        // The counts are indexed by the enum's value, while the rows follow the order of
        // c.methods().
        const auto& k = n.byMethod[static_cast<std::size_t>(m)];
        line(methods::methodName(m), k.safe, k.reduce, k.outsideLimits, k.notApplicable, k.invalid);
    }
    s += "</table>\n<p class=\"note\">The anomalies assessed, by method. Outside its limits: of the safe and "
         "reduce ones, those beyond the method's depth limit (the classic one's: 80 % of the wall); the classic "
         "method's invalid ones ended in a run-time error before a verdict.</p>\n";
}

// Writes the run's totals, then the actions, then the verdict lines, and the comparison of methods
// only when further methods were run. The actions and the verdicts are separate counts: an anomaly
// has one action but can appear under several verdict lines.
void appendSummary(std::string& s, const ReportSource& src, const ReportCollector& c) {
    const auto& n = c.counts();
    s += "<h2>Summary</h2>\n<table class=\"summary\">\n";
    row(s, "input file", src.inputFile == "-" ? "standard input" : src.inputFile);
    // An empty hash is a normal case, for which the row says that it is not known.
    row(s, "input SHA-256", src.sha256.empty() ? "not known (not a regular file)" : src.sha256);
    row(s, "date", src.date);
    row(s, "input records read", count(n.read), true);
    row(s, "anomalies assessed", count(n.assessed), true);
    // The same index picks the calculation's name and its error count, so errorsBy must follow the
    // order of Calculation.
    for (int k = 0; k < 3; ++k)
        row(s, "\u2003of them ended in a run-time error in " + std::string(calculationName(Calculation(k))),
            count(n.errorsBy[k]), true);
    row(s, "invalid (not assessed)", count(n.invalid), true);
    row(s, "skipped (not metal loss)", count(n.skipped), true);
    if (n.groups) row(s, "group records formed (--interaction), apart from the input records", count(n.groups), true);
    s += "</table>\n<table class=\"actions\"><tr><th>action</th><th>anomalies</th>";
    // The heading and the cells below hang on the same test of n.groups; changing one alone would
    // shift the table's columns.
    if (n.groups) s += "<th>group records</th>";
    s += "</tr>\n";
    // This order is only the order on the page: each count is looked up by the action's enum
    // value, so rows can be moved without mixing up the figures.
    static const std::pair<batch::Action, const char*> kActions[] = {
        {batch::Action::repair, "repair (depth above 80 % of the wall)"},
        {batch::Action::reduce, "reduce the operating pressure"},
        {batch::Action::safe, "safe at MAOP"},
        {batch::Action::none, "none: ended before a verdict"}};
    for (const auto& [action, label] : kActions) {
        const auto k = static_cast<std::size_t>(action);
        s += std::string("<tr><td>") + label + "</td><td class=\"n\">" + count(n.byAction[k]) + "</td>";
        if (n.groups) s += "<td class=\"n\">" + count(n.groupsByAction[k]) + "</td>";
        s += "</tr>\n";
    }
    s += "</table>\n<table class=\"verdicts\"><tr><th>screen lines (anomalies with a verdict)</th><th>anomalies</th></tr>\n";
    // Read by the same index as n.verdicts, up to kVerdicts. A new verdict needs its text here at
    // the same place, or the loop reads past the end of the array.
    static const char* const kLines[] = {"safe at MAOP", "reduce the operating pressure",
                                         "depth above 80 % of the wall", "depth at most 10 % of the wall"};
    for (int v = 0; v < kVerdicts; ++v)
        s += std::string("<tr><td>") + kLines[v] + "</td><td class=\"n\">" + count(n.verdicts[v]) + "</td></tr>\n";
    s += "</table>\n<p class=\"note\">An anomaly can show several of these lines: the 80 % and 10 % lines "
         "depend on the depth alone, beside safe or reduce.</p>\n";
    if (!c.methods().empty()) appendMethodCounts(s, c);
}

// The class and the two headings are written as they are and so must be fixed markup-free text;
// the cells come from the run's data and go through html().
void pairTable(std::string& s, const char* cls, const char* head1, const char* head2,
               const std::vector<std::pair<std::string, std::string>>& rows) {
    s += std::string("<table class=\"") + cls + "\"><tr><th>" + head1 + "</th><th>" + head2 + "</th></tr>\n";
    for (const auto& [a, b] : rows) s += "<tr><td>" + html(a) + "</td><td>" + html(b) + "</td></tr>\n";
    s += "</table>\n";
}

void appendSource(std::string& s, const ReportSource& src) {
    s += "<h2>What the figures rest on</h2>\n<table class=\"source\">\n";
    row(s, "program", "pipeval " + src.version);
    s += "</table>\n";
    pairTable(s, "columns", "value", "from", src.columns);
    pairTable(s, "places", "place", "from", src.places);
    s += "<table class=\"options\"><tr><th>option</th><th>as given</th><th>in effect</th></tr>\n";
    // "not given" is markup, so it is added outside html(); a value that was given is escaped. An
    // option given as an empty text also reads as not given.
    for (const OptionRow& o : src.options)
        s += "<tr><td>" + html(o.option) + "</td><td>" + (o.given.empty() ? "<i>not given</i>" : html(o.given)) +
             "</td><td>" + html(o.effective) + "</td></tr>\n";
    s += "</table>\n";
    pairTable(s, "rules", "rule", "as applied", src.rules);
    s += "<p class=\"note\">Units: pressures and SMYS in psi, D, t, d and L in inches, as typed at the screen's "
         "prompts. Every figure is the engine's, as the screens print it; ERF is MAOP / P_safe.</p>\n";
}

// Says how many pipes have no chart, and returns an empty text when every pipe seen is charted.
// With 14 pipes seen and 10 charts it begins "4 more pipes". When the collector's count is not
// exact, the limit stands in for it: a limit of 1000 and 10 charts give "more than 990 more
// pipes".
std::string chartsFootnote(const ReportCollector& c, const std::vector<ChartData>& charts) {
    std::uint64_t pipes = c.pipesSeen();
    if (pipes <= charts.size()) return "";
    std::string more = c.pipesCountExact() ? count(pipes - charts.size()) : "more than " + count(c.limits().distinctPipes - charts.size());
    return more + " more pipes (" + count(c.recordsOfUnchartedPipes(charts)) + " records with a verdict) are not charted.";
}

void appendCharts(std::string& s, const ReportCollector& c) {
    // Fetched once and passed on to the footnote, so that the number of charts drawn and the
    // number left out refer to the same selection.
    std::vector<ChartData> charts = c.charts();
    s += "<h2>Acceptance charts</h2>\n";
    if (charts.empty()) s += "<p>No assessed record.</p>\n";
    for (const ChartData& chart : charts)
        s += "<div class=\"chart-box\">" + acceptanceChartSvg(chart, false) + "</div>\n";
    std::string footnote = chartsFootnote(c, charts);
    if (!footnote.empty()) s += "<p class=\"note\">" + html(footnote) + "</p>\n";
    // Only shown when the collector allows tooltips at all; a limit of 0 leaves the note out.
    if (c.limits().tooltips > 0)
        s += "<p class=\"note\">Marks of the " + count(c.limits().tooltips) +
             " worst records by ERF carry a tooltip (row, ID, d, L, P_safe, ERF).</p>\n";
}

// The ranked section has no title because it comes first, directly under the table's header. The
// return after the switch covers a value outside the enumerators.
const char* sectionTitle(DigLine::Section section) {
    switch (section) {
        case DigLine::Section::ranked: return "";
        case DigLine::Section::beforeVerdict: return "Ended in a run-time error before a verdict (input order)";
        case DigLine::Section::notAssessed: return "Anomalies not assessed (input order)";
    }
    return "";
}

// The crew's columns: numbers keep to one line, texts wrap at their spaces,
// and no header breaks inside a word.
void appendDigRow(std::string& s, const DigLine& line) {
    // The a- class carries the action to the style sheet: a row to repair gets a-repair. An action
    // of none is spelled out here instead of being asked of actionName. v-error is added beside
    // it, so a row can show both colours.
    s += std::string("<tr class=\"dig a-") + (line.action == batch::Action::none ? "none" : batch::actionName(line.action)) +
         (line.runTimeError ? " v-error" : "") + "\">";
    for (std::size_t i = 0; i < line.cells.size(); ++i) {
        const std::string& f = line.cells[i];
        // A cell is right-aligned when numberFormatOf finds a number format for its text. Empty
        // cells skip the question and stay text cells.
        bool number = !f.empty() && numberFormatOf(f) != "";
        s += std::string(number ? "<td class=\"n\">" : "<td>") + html(f) + "</td>";
    }
    s += "</tr>\n";
}

// Writes the heading, the rule with its counts, and one table holding the three sections one after
// another. The header and the lines are both derived from the same collector, which keeps the
// number of cells in step with the headings.
void appendDigList(std::string& s, const DigCollector& dig) {
    std::vector<std::string> header = digListHeader(dig.context());
    std::vector<DigLine> lines = digLines(dig);
    // The heading, its note and the table print together on the landscape pages.
    s += "<section class=\"dig-box\"><h2>Dig list</h2>\n<p class=\"dig-rule\">" + html(digListRule(dig)) + " Ranked: " +
         count(dig.rankedCount());
    // The collector can hold fewer lines than it counted. With 900 ranked and 500 held the text
    // reads "900, the first 500 listed"; the same pattern serves the two other groups.
    if (dig.ranked().size() < dig.rankedCount()) s += ", the first " + count(dig.ranked().size()) + " listed";
    s += "; ended before a verdict: " + count(dig.unrankedCount());
    if (dig.unranked().size() < dig.unrankedCount()) s += ", the first " + count(dig.unranked().size()) + " listed";
    s += "; not assessed: " + count(dig.invalidCount());
    if (dig.invalid().size() < dig.invalidCount()) s += ", the first " + count(dig.invalid().size()) + " listed";
    s += ". Lengths and depths in the list's units, rounded for reading (the CSV keeps the exact figures).</p>\n"
         "<table class=\"dig\">\n<thead><tr>";
    for (const std::string& h : header) s += "<th>" + html(h) + "</th>";
    s += "</tr></thead>\n<tbody>\n";
    // Starting at ranked means that no title row is written for the first section.
    DigLine::Section section = DigLine::Section::ranked;
    for (const DigLine& line : lines) {
        // A title row appears wherever the section changes, so the lines must come grouped by
        // section; mixed ones would repeat the titles. Each section gets its own tbody, closing
        // the one that is open, and the title spans as many columns as there are headings.
        if (line.section != section) {
            section = line.section;
            s += "</tbody><tbody>\n<tr class=\"part\"><th colspan=\"" + count(header.size()) + "\">" +
                 sectionTitle(section) + "</th></tr>\n";
        }
        appendDigRow(s, line);
    }
    s += "</tbody></table></section>\n";
}

}  // namespace

std::string programVersion() {
#ifdef PIPEVAL_VERSION
    // The macro has to be defined as a string literal by the build; without it the report names
    // the version "unknown".
    return PIPEVAL_VERSION;
#else
    return "unknown";
#endif
}

std::string utcNow() {
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    // Fills the local tm rather than the shared one that gmtime returns, so concurrent calls do
    // not disturb each other. The formatted text has 20 characters and fits the buffer with its
    // terminator.
    gmtime_r(&now, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return buf;
}

// Builds the page as one string in reading order. Each append function opens and closes its own
// elements, so a part can be moved without unbalancing the others.
std::string htmlReport(const ReportSource& src, const ReportCollector& c, const DigCollector& dig) {
    std::string s = "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">\n"
                    "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>pipeval report: " +
                    html(src.inputFile) + "</title>\n" + kPageStyle + "</head><body>\n";
    s += "<h1>Corrosion assessment of " + html(src.inputFile == "-" ? "standard input" : src.inputFile) + "</h1>\n";
    appendSummary(s, src, c);
    appendSource(s, src);
    appendCharts(s, c);
    appendDigList(s, dig);
    // Added without escaping, because these are finished HTML, such as ExceedanceSink::section()
    // returns. Whoever builds them must have escaped the data inside.
    for (const std::string& section : src.sections) s += section;
    s += "</body></html>\n";
    return s;
}

// Uses the same charts and footnote as the page. Here the footnote is handed on as plain text,
// whereas appendCharts escapes it for HTML itself.
std::string chartsSvg(const ReportCollector& c) {
    std::vector<ChartData> charts = c.charts();
    return acceptanceChartsSvg(charts, chartsFootnote(c, charts));
}

}  // namespace pipeval::report
