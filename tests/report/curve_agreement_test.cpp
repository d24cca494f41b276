// The allowable-depth curve of a chart against the batch's own output: a
// defect of a curve point's length gets that depth on its depth line.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "batch/output.h"
#include "batch/run.h"
#include "batch/shortest_text.h"
#include "engine/arithmetic_setup.h"
#include "report/chart.h"

namespace pipeval::report {
namespace {

// The caller closes the file, and closing also deletes it. The rewind lets the next reader start
// at the first byte.
std::FILE* fileOf(const std::string& text) {
    std::FILE* f = std::tmpfile();
    std::fwrite(text.data(), 1, text.size(), f);
    std::fflush(f);
    std::rewind(f);
    return f;
}

// The flush and rewind are needed before reading from a stream that was just written to; they also
// move the caller's position.
std::string contentsOf(std::FILE* f) {
    std::fflush(f);
    std::rewind(f);
    std::string text;
    char buf[4096];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) text.append(buf, n);
    return text;
}

// getline yields nothing after a final comma, so that empty field is added by hand: "1,2," gives
// three fields, the last one empty. Without it a row with an empty last column would come out one
// field short.
std::vector<std::string> split(const std::string& line) {
    std::vector<std::string> fields;
    std::stringstream s(line);
    for (std::string f; std::getline(s, f, ',');) fields.push_back(f);
    if (!line.empty() && line.back() == ',') fields.emplace_back();
    return fields;
}

// The depth_allowed column of the batch for these records.
std::vector<std::string> batchDepthsAllowed(const std::string& csv) {
    std::FILE* in = fileOf(csv);
    std::FILE* out = std::tmpfile();
    batch::BatchOptions options;
    // With two jobs, the caller's matching of rows to curve points by index also relies on the
    // output keeping the input order.
    options.jobs = 2;
    batch::TextSink sink(out, options);
    batch::Diagnostics diagnostics;
    diagnostics.stream = std::tmpfile();
    batch::RunResult run = batch::runBatch(in, sink, options, diagnostics);
    EXPECT_TRUE(run.fatal.empty()) << run.fatal;
    std::stringstream lines(contentsOf(out));
    std::string line;
    std::getline(lines, line);
    std::vector<std::string> header = split(line);
    // The column is found by its header name, so its position may change. If the name is missing,
    // the index equals the header's size, and at() below throws for rows of that width instead of
    // reading another column.
    std::size_t column = std::find(header.begin(), header.end(), "depth_allowed") - header.begin();
    std::vector<std::string> depths;
    while (std::getline(lines, line)) depths.push_back(split(line).at(column));
    std::fclose(in);
    std::fclose(out);
    std::fclose(diagnostics.stream);
    return depths;
}

// The batch is given three defects at each curve point's length, and all three must show the
// curve's depth: the allowed depth depends on the pipe and the length, not on how deep the defect
// is. The comparison is between texts, so rounding and formatting must agree as well as the value.
TEST(CurveAgreement, EveryCurvePointIsTheBatchDepthLine) {
    setUpArithmetic();
    const std::vector<Pipe> pipes = {{1000, 24, 0.375, 52000, 0.72}, {720, 20, 0.312, 52000, 0.6},
                                     {1200, 30, 0.5, 60000, 0.72}};
    for (const Pipe& pipe : pipes) {
        std::vector<double> lengths = lengthGrid(0.1, 1000, true, kCurvePoints);
        std::vector<CurvePoint> curve = allowableDepthCurve(pipe, lengths);
        // Each length with a shallow, a middling and a deep defect.
        std::string csv = "MAOP,D,t,SMYS,F,d,L\n";
        // Point i fills rows 3i to 3i + 2, so point 2 has rows 6, 7 and 8. The depths are
        // fractions of the wall: for t = 0.375 the middle one is 0.1875.
        for (const CurvePoint& p : curve)
            for (double fraction : {0.05, 0.5, 0.79})
                csv += batch::shortestText(pipe.MAOP) + "," + batch::shortestText(pipe.D) + "," +
                       batch::shortestText(pipe.t) + "," + batch::shortestText(pipe.SMYS) + "," +
                       batch::shortestText(pipe.F) + "," + batch::shortestText(fraction * pipe.t) + "," +
                       batch::shortestText(p.L) + "\n";
        std::vector<std::string> depths = batchDepthsAllowed(csv);
        // This has to stop the test on a mismatch, since the loop below indexes depths by curve
        // point without a check.
        ASSERT_EQ(depths.size(), 3 * curve.size());
        for (std::size_t i = 0; i < curve.size(); ++i) {
            ASSERT_TRUE(curve[i].shown) << curve[i].L;
            for (std::size_t k = 0; k < 3; ++k)
                EXPECT_EQ(depths[3 * i + k], curve[i].text) << pipeTitle(pipe) << ", L " << curve[i].L;
        }
    }
}

}  // namespace
}  // namespace pipeval::report
