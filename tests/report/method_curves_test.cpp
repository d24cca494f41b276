// The charts' curves of the methods beside the classic one against the
// batch's own verdicts: a defect as deep as a curve point is safe by that
// method, one a double deeper is not; and a chart draws each curve and its key.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "batch/output.h"
#include "batch/run.h"
#include "batch/shortest_text.h"
#include "engine/arithmetic_setup.h"
#include "report/chart.h"
#include "report/dig_list.h"
#include "report/sinks.h"

namespace pipeval::report {
namespace {

using methods::Method;

// getline yields no field after a final comma, so "a,b," would give two. The empty third is added
// by hand to keep the column positions in step with the header. Quotes are not understood, so no
// field may contain a comma.
std::vector<std::string> splitFields(const std::string& line) {
    std::vector<std::string> fields;
    std::stringstream s(line);
    for (std::string f; std::getline(s, f, ',');) fields.push_back(f);
    if (!line.empty() && line.back() == ',') fields.emplace_back();
    return fields;
}

// The verdict_<method> column of the batch for these records.
std::vector<std::string> batchVerdicts(const std::string& csv, Method m, double SMTS) {
    // The batch reads and writes C streams, so the records go through temporary files, which
    // vanish when closed. Each is rewound between writing and reading: C requires a reposition
    // there, and without it reading would start at the end.
    std::FILE* in = std::tmpfile();
    std::fwrite(csv.data(), 1, csv.size(), in);
    std::rewind(in);
    std::FILE* out = std::tmpfile();
    batch::BatchOptions options;
    options.methods.methods = {m};
    // The records have no SMTS column, so the value is given for the whole run.
    options.methods.smts = batch::shortestText(SMTS);
    batch::TextSink sink(out, options);
    batch::Diagnostics diagnostics;
    diagnostics.stream = std::tmpfile();
    const batch::RunResult run = batch::runBatch(in, sink, options, diagnostics);
    EXPECT_TRUE(run.fatal.empty()) << run.fatal;
    std::rewind(out);
    std::string text;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, out)) > 0;) text.append(buffer, n);
    for (std::FILE* f : {in, out, diagnostics.stream}) std::fclose(f);
    std::stringstream lines(text);
    std::string line;
    std::getline(lines, line);
    const std::vector<std::string> header = splitFields(line);
    const std::string name = "verdict_" + std::string(methods::methodName(m));
    // If the column is missing, this index equals the header's length and at() below throws,
    // instead of a wrong column being read silently.
    const std::size_t column = std::find(header.begin(), header.end(), name) - header.begin();
    std::vector<std::string> verdicts;
    while (std::getline(lines, line)) verdicts.push_back(splitFields(line).at(column));
    return verdicts;
}

TEST(MethodCurves, EachPointIsTheDepthWhereTheBatchVerdictTurns) {
    setUpArithmetic();
    // Both pipes have a MAOP below their design pressure, 2 * SMYS * t * F / D: 1000 against 1170
    // psi, and 720 against about 786 psi.
    const std::vector<Pipe> pipes = {{1000, 24, 0.375, 52000, 0.72, 66000}, {720, 20, 0.312, 42000, 0.6, 60000}};
    for (const Pipe& pipe : pipes)
        for (Method m : {Method::modified, Method::dnv, Method::pcorrc}) {
            SCOPED_TRACE(std::string(methods::methodName(m)) + " " + pipeTitle(pipe));
            // 61 points spread evenly on a logarithmic scale over four decades, 15 steps to each.
            const std::vector<double> lengths = lengthGrid(0.1, 1000, true, 61);
            const std::vector<CurvePoint> curve = methodDepthCurve(pipe, m, methods::kDnvModelFactor, lengths);
            // All points go into one text, so the batch runs once for each pipe and method and not
            // once for each point.
            std::string csv = "MAOP,D,t,SMYS,F,d,L\n";
            const std::string pipeFields = batch::shortestText(pipe.MAOP) + "," + batch::shortestText(pipe.D) + "," +
                                           batch::shortestText(pipe.t) + "," + batch::shortestText(pipe.SMYS) + "," +
                                           batch::shortestText(pipe.F) + ",";
            int turns = 0;
            for (const CurvePoint& p : curve) {
                ASSERT_TRUE(p.shown);  // these pipes hold MAOP uncorroded
                // The next double above the curve's depth. The test depends on both depths being
                // written with enough digits to read back exactly; otherwise the two records would
                // be the same defect.
                const double deeper = std::nextafter(p.depth, INFINITY);
                for (double d : {p.depth, deeper})
                    csv += pipeFields + batch::shortestText(d) + "," + batch::shortestText(p.L) + "\n";
            }
            const std::vector<std::string> verdicts = batchVerdicts(csv, m, *pipe.SMTS);
            // Point k owns records 2k and 2k + 1, the depth itself and the deeper one. The loop
            // below indexes by that rule, so the count must hold first.
            ASSERT_EQ(verdicts.size(), 2 * curve.size());
            for (std::size_t k = 0; k < curve.size(); ++k) {
                EXPECT_EQ(verdicts[2 * k], "safe") << curve[k].L;
                // At the method's depth limit the curve stops turning: a
                // short defect holds MAOP deeper than the method may go.
                if (verdicts[2 * k + 1] == "reduce") ++turns;
            }
            // Without this, a curve drawn far too shallow would pass, since each of its depths
            // would be safe. More than 30 of the 61 points must turn to reduce one double deeper.
            EXPECT_GT(turns, 30);
        }
}

// The same chart is drawn three times: with no added methods, with three of them but no SMTS, and
// with SMTS set. Each search expects the polyline directly after its group's opening tag, so an
// empty group does not count as a curve.
TEST(MethodCurves, AChartDrawsEachMethodsCurveAndItsKey) {
    setUpArithmetic();
    ChartData chart;
    chart.pipe = {1000, 24, 0.375, 52000, 0.72};
    chart.anomalies = 1;
    chart.labelled.push_back({6, 0.1, Verdict::safe, "row 2"});
    const std::string classic = acceptanceChartSvg(chart, true);
    EXPECT_EQ(classic.find("m-modified"), std::string::npos);
    chart.methods = {Method::modified, Method::effectiveArea, Method::dnv};
    const std::string drawn = acceptanceChartSvg(chart, true);
    for (const char* curve : {"<g class=\"curve m-modified\"><polyline", "<g class=\"curve m-effective-area\"><polyline"})
        EXPECT_NE(drawn.find(curve), std::string::npos) << curve;
    // dnv takes SMTS, which this pipe has not: a key, no curve.
    EXPECT_EQ(drawn.find("<g class=\"curve m-dnv\">"), std::string::npos);
    EXPECT_NE(drawn.find(">dnv (no SMTS)</text>"), std::string::npos);
    EXPECT_NE(drawn.find(">classic</text>"), std::string::npos);
    chart.pipe.SMTS = 66000;
    const std::string withSmts = acceptanceChartSvg(chart, true);
    EXPECT_NE(withSmts.find("<g class=\"curve m-dnv\"><polyline"), std::string::npos);
    EXPECT_NE(withSmts.find("SMTS 66000 psi"), std::string::npos);
}

// The list's UTS column supplies SMTS in its own unit, and the option, in psi, fills in where a
// cell is empty. The summary has to state both, in that order of precedence.
TEST(MethodCurves, TheSummarySaysWhereSmtsComesFrom) {
    batch::BatchOptions options;
    options.methods.methods = {Method::dnv};
    options.methods.smts = "66700";
    const batch::HeaderMatch m = batch::matchHeader({"MAOP", "D", "t", "SMYS", "F", "d", "L", "UTS [MPa]"}, options);
    ASSERT_TRUE(m.errors.empty());
    const auto sources = columnSources(m.map, options);
    ASSERT_EQ(sources.back().first, "SMTS");
    EXPECT_EQ(sources.back().second, "column \"UTS [MPa]\" [MPa]; where empty, --smts 66700 [psi]");
    // The column is still matched in the map, but the modified method does not use SMTS, so the
    // summary must not list it.
    options.methods.methods = {Method::modified};
    EXPECT_NE(columnSources(m.map, options).back().first, "SMTS");
}

// With --methods the dig list ranks by the governing method's ERF.
TEST(MethodCurves, TheDigListRanksByTheGoverningErf) {
    batch::BatchOptions options;
    EXPECT_EQ(rankingOf(options).name, "ERF");
    options.methods.methods = {Method::dnv};
    const RankingKey key = rankingOf(options);
    EXPECT_EQ(key.name, "ERF_governing");
    // The record is filled in by hand, without the engine, so the ratios are easy to follow: ERF
    // is MAOP over the safe pressure, 1000 / 1250 = 0.8 for the classic method and 1000 / 800 =
    // 1.25 once dnv governs.
    batch::AssessedRecord r;
    r.status = batch::RecordStatus::ok;
    r.inputs.MAOP = 1000;
    r.outcome.inputs = r.inputs;
    r.outcome.Psafe.value = 1250;
    EXPECT_EQ(key.of(r), 0.8);  // no method governs: the classic ERF
    r.methods.governing = Method::dnv;
    r.methods.governingPsafe = 800;
    EXPECT_EQ(key.of(r), 1.25);
}

}  // namespace
}  // namespace pipeval::report
