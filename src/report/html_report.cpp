// The report page: summary, acceptance charts, dig list.
#include "report/html_report.h"

#include <ctime>

#include "report/xlsx_writer.h"

namespace pipeval::report {

namespace {

const char* kPageStyle = R"(<style>
body{font:13px/1.4 sans-serif;color:#111;margin:18px auto;max-width:1100px;padding:0 12px}
h1{font-size:20px;margin:0 0 8px}h2{font-size:16px;margin:22px 0 6px;border-bottom:1px solid #999}
table{border-collapse:collapse;margin:4px 0}th,td{border:1px solid #bbb;padding:2px 6px;text-align:left;vertical-align:top}
th{background:#eee}td.n{text-align:right;font-variant-numeric:tabular-nums}
table.dig{font-size:11px}table.dig td,table.dig th{white-space:nowrap}
@media screen{.dig-box{content-visibility:auto;contain-intrinsic-size:auto 20000px}}
.chart-box{break-inside:avoid;page-break-inside:avoid;margin:10px 0}
.chart-box svg{width:100%;height:auto;max-width:820px;display:block}
.note{color:#444;font-style:italic}
.v-reduce{background:#f6d3bd}.v-over80{background:#efd3e5}.v-error{background:#f2f2b0}
@page{margin:12mm}@page dig{size:landscape}
@media print{body{max-width:none;margin:0;padding:0;font-size:10px}
.dig-box{page:dig}table.dig{font-size:6.5px}table.dig td,table.dig th{padding:1px 2px}
table.dig th{white-space:normal;overflow-wrap:anywhere}table.dig td.w{white-space:normal}
thead{display:table-header-group}tr{break-inside:avoid;page-break-inside:avoid}h2{break-after:avoid}}
</style>
)";

std::string html(std::string_view text) { return escapeXml(text); }

std::string count(std::uint64_t n) { return std::to_string(n); }

void row(std::string& s, std::string_view label, std::string_view value, bool number = false) {
    s += "<tr><th>" + html(label) + "</th><td" + (number ? " class=\"n\"" : "") + ">" + html(value) + "</td></tr>\n";
}

// The verdicts of each method side by side, the classic one first.
void appendMethodCounts(std::string& s, const ReportCollector& c) {
    const auto& n = c.counts();
    std::uint64_t errors = 0;
    for (auto e : n.errorsBy) errors += e;
    s += "<table class=\"methods\"><tr><th>method</th><th>safe</th><th>reduce</th><th>outside its limits</th>"
         "<th>not applicable</th><th>invalid</th></tr>\n";
    auto line = [&](std::string_view name, std::uint64_t safe, std::uint64_t reduce, std::uint64_t outside,
                    std::uint64_t notApplicable, std::uint64_t invalid) {
        s += "<tr><td>" + html(name) + "</td>";
        for (std::uint64_t v : {safe, reduce, outside, notApplicable, invalid})
            s += "<td class=\"n\">" + count(v) + "</td>";
        s += "</tr>\n";
    };
    line("classic", n.verdicts[0], n.verdicts[1], n.verdicts[2], 0, errors);
    for (methods::Method m : c.methods()) {
        const auto& k = n.byMethod[static_cast<std::size_t>(m)];
        line(methods::methodName(m), k.safe, k.reduce, k.outsideLimits, k.notApplicable, k.invalid);
    }
    s += "</table>\n<p class=\"note\">Records assessed or ended in a run-time error, by method. Outside its "
         "limits: of the safe and reduce records, those beyond the method's depth limit (the classic one's: "
         "80 % of the wall); the classic method's invalid records are its run-time errors.</p>\n";
}

void appendSummary(std::string& s, const ReportSource& src, const ReportCollector& c) {
    const auto& n = c.counts();
    s += "<h2>Summary</h2>\n<table class=\"summary\">\n";
    row(s, "input file", src.inputFile == "-" ? "standard input" : src.inputFile);
    row(s, "input SHA-256", src.sha256.empty() ? "not known (not a regular file)" : src.sha256);
    row(s, "date", src.date);
    row(s, "records read", count(n.read), true);
    row(s, "assessed", count(n.assessed), true);
    for (int k = 0; k < 3; ++k)
        row(s, "run-time errors in " + std::string(calculationName(Calculation(k))), count(n.errorsBy[k]), true);
    row(s, "invalid", count(n.invalid), true);
    if (n.skipped) row(s, "skipped (not metal loss)", count(n.skipped), true);
    s += "</table>\n<table class=\"verdicts\"><tr><th>verdict (assessed records)</th><th>records</th></tr>\n";
    static const char* const kLines[] = {"safe at MAOP", "reduce the operating pressure",
                                         "depth above 80 % of the wall", "depth at most 10 % of the wall"};
    for (int v = 0; v < kVerdicts; ++v)
        s += std::string("<tr><td>") + kLines[v] + "</td><td class=\"n\">" + count(n.verdicts[v]) + "</td></tr>\n";
    s += "</table>\n<p class=\"note\">A record can show several of these lines: the 80 % and 10 % lines "
         "depend on the depth alone, beside safe or reduce.</p>\n";
    if (!c.methods().empty()) appendMethodCounts(s, c);
}

void appendSource(std::string& s, const ReportSource& src) {
    s += "<h2>What the figures rest on</h2>\n<table class=\"source\">\n";
    row(s, "program", "pipeval " + src.version);
    for (const auto& [value, column] : src.columns) row(s, value, column);
    s += "</table>\n<table class=\"options\"><tr><th>option</th><th>value</th></tr>\n";
    for (const auto& [option, value] : src.options)
        s += "<tr><td>" + html(option) + "</td><td>" + html(value) + "</td></tr>\n";
    s += "</table>\n<p class=\"note\">Units: pressures and SMYS in psi, D, t, d and L in inches. "
         "Every figure is the engine's, as the screens print it; ERF is MAOP / P_safe.</p>\n";
}

std::string chartsFootnote(const ReportCollector& c, const std::vector<ChartData>& charts) {
    std::uint64_t pipes = c.pipesSeen();
    if (pipes <= charts.size()) return "";
    std::string more = c.pipesCountExact() ? count(pipes - charts.size()) : "more than " + count(c.limits().distinctPipes - charts.size());
    return more + " more pipes (" + count(c.recordsOfUnchartedPipes(charts)) + " assessed records) are not charted.";
}

void appendCharts(std::string& s, const ReportCollector& c) {
    std::vector<ChartData> charts = c.charts();
    s += "<h2>Acceptance charts</h2>\n";
    if (charts.empty()) s += "<p>No assessed record.</p>\n";
    for (const ChartData& chart : charts)
        s += "<div class=\"chart-box\">" + acceptanceChartSvg(chart, false) + "</div>\n";
    std::string footnote = chartsFootnote(c, charts);
    if (!footnote.empty()) s += "<p class=\"note\">" + html(footnote) + "</p>\n";
    if (c.limits().tooltips > 0)
        s += "<p class=\"note\">Marks of the " + count(c.limits().tooltips) +
             " worst records by ERF carry a tooltip (row, ID, d, L, P_safe, ERF).</p>\n";
}

void appendTableHead(std::string& s, const ReportSource& src) {
    s += "<thead><tr><th>#</th>";
    for (const auto& name : src.fieldNames) s += "<th>" + html(name) + "</th>";
    s += "</tr></thead>\n";
}

void appendDigRow(std::string& s, std::size_t rank, const ReportCollector::DigRow& r, const char* cls) {
    s += std::string("<tr class=\"") + cls + "\"><td class=\"n\">" + count(rank) + "</td>";
    // Numbers never break across lines; texts wrap at their spaces.
    for (const auto& f : r.fields) s += (numberFormatOf(f).empty() ? "<td class=\"w\">" : "<td>") + html(f) + "</td>";
    s += "</tr>\n";
}

void appendDigList(std::string& s, const ReportSource& src, const ReportCollector& c) {
    std::vector<ReportCollector::DigRow> dig = c.digList();
    s += "<h2>Dig list</h2>\n<p>Records to reduce the pressure for or with a depth above 80 % of the wall, ";
    s += c.methods().empty() ? "highest ERF first (" : "by the governing method, highest ERF_governing first "
                                                       "(the classic ERF where no method governs; ";
    s += count(c.digCount()) + " records";
    if (dig.size() < c.digCount()) s += ", the worst " + count(dig.size()) + " listed";
    s += "), then the records that ended in a run-time error (" + count(c.errorCount());
    if (c.errorRows().size() < c.errorCount()) s += ", the first " + count(c.errorRows().size()) + " listed";
    // The browser lays the long table out when it scrolls into view (or
    // prints), not before the page first shows.
    s += ").</p>\n<div class=\"dig-box\"><table class=\"dig\">\n";
    appendTableHead(s, src);
    s += "<tbody>\n";
    std::size_t rank = 0;
    for (const auto& r : dig) appendDigRow(s, ++rank, r, "dig");
    for (const auto& r : c.errorRows()) appendDigRow(s, ++rank, r, "dig v-error");
    s += "</tbody></table></div>\n";
}

}  // namespace

std::string programVersion() {
#ifdef PIPEVAL_VERSION
    return PIPEVAL_VERSION;
#else
    return "unknown";
#endif
}

std::string utcNow() {
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    gmtime_r(&now, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return buf;
}

std::string htmlReport(const ReportSource& src, const ReportCollector& c) {
    std::string s = "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">\n"
                    "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>pipeval report: " +
                    html(src.inputFile) + "</title>\n" + kPageStyle + "</head><body>\n";
    s += "<h1>Corrosion assessment of " + html(src.inputFile == "-" ? "standard input" : src.inputFile) + "</h1>\n";
    appendSummary(s, src, c);
    appendSource(s, src);
    appendCharts(s, c);
    appendDigList(s, src, c);
    s += "</body></html>\n";
    return s;
}

std::string chartsSvg(const ReportCollector& c) {
    std::vector<ChartData> charts = c.charts();
    return acceptanceChartsSvg(charts, chartsFootnote(c, charts));
}

}  // namespace pipeval::report
