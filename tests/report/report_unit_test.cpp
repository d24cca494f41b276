// The report's pure parts: digests, number formats, text clean-up, the
// allowable-depth curve, the bounded lists and the chart's marks.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "report/chart.h"
#include "report/collector.h"
#include "report/sha256.h"
#include "report/sinks.h"
#include "report/text.h"
#include "report/xlsx_writer.h"

namespace pipeval::report {
namespace {

TEST(Sha256, KnownDigests) {
    EXPECT_EQ(sha256Hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(sha256Hex("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
              "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
    Sha256 pieces;  // a million 'a', fed in uneven pieces across block ends
    std::string chunk(999, 'a');
    for (int i = 0; i < 1001; ++i) pieces.update(chunk.data(), chunk.size());
    pieces.update(chunk.data(), 1000000 - 999 * 1001);
    EXPECT_EQ(hexDigest(pieces.finish()), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

TEST(NumberFormat, ShowsTheDigitsOfTheText) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"1440", "0"},        {"-12", "0"},        {"0.2020", "0.0000"}, {".72", "#.00"},
        {"-.5", "#.0"},       {"13.440", "0.000"}, {"1.5E-07", "0.0E+00"}, {"2E+16", "0E+00"},
        {"0", "0"},           {"5.", "0."},
        // Texts no number format shows as they stand stay text.
        {"1D+16", ""},        {"1e3", ""},         {"1E3", ""},           {"+5", ""},
        {"007", ""},          {"", ""},            {"abc", ""},           {"12a", ""},
        {"1E", ""},           {".", ""},           {"%", ""},             {"20%", ""}};
    for (const auto& [text, format] : cases) EXPECT_EQ(numberFormatOf(text), format) << text;
}

TEST(ValidUtf8, ReplacesBrokenSequencesOnly) {
    EXPECT_EQ(validUtf8("plain"), "plain");
    EXPECT_EQ(validUtf8("Stra\xC3\x9F" "e"), "Stra\xC3\x9F" "e");
    EXPECT_EQ(validUtf8("Stra\xDF" "e"), "Stra\xEF\xBF\xBD" "e");        // Latin-1 byte
    EXPECT_EQ(validUtf8("\xC0\xAF"), "\xEF\xBF\xBD\xEF\xBF\xBD");        // overlong
    EXPECT_EQ(validUtf8("\xED\xA0\x80"), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");  // surrogate
    EXPECT_EQ(validUtf8("end\xE2\x82"), "end\xEF\xBF\xBD\xEF\xBF\xBD");  // cut short
}

const Pipe kExamplePipe{1000, 24, 0.375, 52000, 0.72};

// A point of the curve is what the depth line prints for that length,
// whatever the depth of the defect.
TEST(AllowableDepthCurve, IsTheDepthLineOfTheEngine) {
    std::vector<double> lengths = lengthGrid(0.5, 200, true, 60);
    std::vector<CurvePoint> curve = allowableDepthCurve(kExamplePipe, lengths);
    ASSERT_EQ(curve.size(), lengths.size());
    for (const CurvePoint& p : curve) {
        ASSERT_TRUE(p.shown) << p.L;
        for (double d : {0.01, 0.1, 0.3, 0.36}) {
            Outcome o = assess({1000, 24, 0.375, 52000, 0.72, d, p.L});
            ASSERT_TRUE(o.reached(Stage::shownDepth));
            EXPECT_EQ(o.depthAllowed.value, p.depth) << "L " << p.L << " d " << d;
        }
    }
    // The worked example's depth lines: 0.2020 at L 6, 0.0840 at L 20.
    std::vector<double> two = {6, 20};
    auto known = allowableDepthCurve(kExamplePipe, two);
    EXPECT_EQ(std::string(assess({1000, 24, 0.375, 52000, 0.72, 0.1, 6}).depthAllowed.text.view()), "0.2020");
    EXPECT_NEAR(known[0].depth, 0.202, 1e-7);
    EXPECT_NEAR(known[1].depth, 0.084, 1e-7);
}

// The grid reaches both ends of the axis.
TEST(AllowableDepthCurve, TheGridFromEndToEnd) {
    EXPECT_EQ(lengthGrid(0, 24, false, 5), (std::vector<double>{0, 6, 12, 18, 24}));
    EXPECT_EQ(lengthGrid(1, 100, true, 3), (std::vector<double>{1, 10, 100}));
    EXPECT_EQ(lengthGrid(3, 7, false, 1), (std::vector<double>{3}));
}

// A record's mark is its gravest verdict line: deeper than 80 %, then
// reduce, then at most 10 %.
TEST(Verdicts, TheGravestLineMarksTheRecord) {
    struct Case {
        double MAOP, d;
        Verdict verdict;
    };
    const Case cases[] = {{1000, .1, Verdict::safe},   {1000, .3, Verdict::reduce}, {1000, .31, Verdict::over80},
                          {1000, .03, Verdict::under10}, {1200, .03, Verdict::reduce}};
    for (const Case& c : cases) {
        const Outcome o = assess({c.MAOP, 24, 0.375, 52000, 0.72, c.d, 6});
        SCOPED_TRACE(std::to_string(c.MAOP) + " " + std::to_string(c.d));
        if (c.verdict == Verdict::over80) {
            ASSERT_TRUE(o.reduce);  // both lines
        }
        EXPECT_EQ(verdictOf(o), c.verdict);
    }
}

TEST(AllowableDepthCurve, NoPointWhereTheEngineStops) {
    std::vector<double> lengths = {6};
    auto curve = allowableDepthCurve({1000, 0, 0.375, 52000, 0.72}, lengths);  // D 0: division by zero
    ASSERT_EQ(curve.size(), 1u);
    EXPECT_FALSE(curve[0].shown);
}

TEST(WorstList, KeepsTheWorstFirstAndTheEarlierRowOnTies) {
    WorstList<int> list(3);
    const std::vector<std::pair<double, int>> items = {{0.5, 1}, {1.2, 2}, {0.9, 3}, {1.2, 4}, {2.0, 5}, {0.1, 6}};
    for (auto [erf, row] : items) list.add(erf, std::uint64_t(row), row);
    EXPECT_EQ(list.seen(), 6u);
    EXPECT_EQ(list.worstFirst(), (std::vector<int>{5, 2, 4}));
    EXPECT_FALSE(list.wouldKeep(1.2, 9));
    EXPECT_TRUE(list.wouldKeep(1.2, 3));
}

// Records of the worked example's pipe, d and L given, assessed by the engine.
struct Fed {
    std::vector<Outcome> outcomes;
};
Fed feed(ReportCollector& c, const std::vector<std::pair<double, double>>& defects, Pipe pipe = kExamplePipe) {
    Fed fed;
    fed.outcomes.reserve(defects.size());
    for (auto [d, L] : defects) {
        fed.outcomes.push_back(assess({pipe.MAOP, pipe.D, pipe.t, pipe.SMYS, pipe.F, d, L}));
    }
    for (std::size_t i = 0; i < defects.size(); ++i) {
        const Outcome& o = fed.outcomes[i];
        RecordView r;
        r.row = i + 2;
        r.status = o.ok() ? RecordView::Status::assessed : RecordView::Status::runTimeError;
        r.outcome = &o;
        c.add(r);
    }
    return fed;
}

std::size_t countMarks(const std::string& svg) {
    std::size_t begin = svg.find("<g class=\"marks\">"), end = svg.find("</g>", begin);
    std::string marks = svg.substr(begin, end - begin);
    std::size_t n = 0;
    for (char ch : marks) n += ch == 'M';
    return n;
}

TEST(Collector, OneMarkPerAnomalyWithTooltipsForTheWorst) {
    ReportLimits limits;
    limits.tooltips = 2;
    ReportCollector c(limits);
    feed(c, {{0.1, 6}, {0.2, 12}, {0.3, 3}, {0.31, 40}, {0.05, 2}, {0.25, 20}});
    auto charts = c.charts();
    ASSERT_EQ(charts.size(), 1u);
    EXPECT_EQ(charts[0].anomalies, 6u);
    EXPECT_EQ(charts[0].labelled.size(), 2u);
    EXPECT_EQ(charts[0].plain.size(), 4u);
    std::string svg = acceptanceChartSvg(charts[0], true);
    EXPECT_EQ(countMarks(svg), 6u);
    EXPECT_EQ(std::count(svg.begin(), svg.end(), '<') - std::count(svg.begin(), svg.end(), '>'), 0);
    EXPECT_EQ(svg.find(", ID "), std::string::npos) << "no ID column: no ID in the tooltip";
    EXPECT_EQ(std::count(svg.begin(), svg.end(), '<') - std::count(svg.begin(), svg.end(), '>'), 0);
}

// A record is drawn once its verdict is known, whatever happened after it;
// the counts keep the run-time errors by calculation and the actions.
TEST(Collector, RecordsWithAVerdictAreDrawnWhateverFollows) {
    ReportCollector c;
    // d 0.31 > 0.8t: repair; L 40 at d 0.25 and L 20 at d 0.2: reduce.
    feed(c, {{0.1, 6}, {0.25, 40}, {0.31, 2}, {0.2, 20}, {0.05, 2}});
    feed(c, {{0.1, 6}, {0.1, 7}}, {1000, 0, 0.375, 52000, 0.72});   // pressures fail: no verdict
    feed(c, {{0, 6}}, {1200, 24, 0.375, 52000, 0.72});              // the length line fails after the verdict
    const auto& n = c.counts();
    EXPECT_EQ(n.read, 8u);
    EXPECT_EQ(n.assessed, 8u);
    EXPECT_EQ(n.errorsBy[0], 2u);
    EXPECT_EQ(n.errorsBy[2], 1u);
    EXPECT_EQ(n.byAction[0], 2u);  // none: before a verdict
    EXPECT_EQ(n.byAction[3], 1u);  // repair
    EXPECT_EQ(n.byAction[2], 3u);  // reduce: two here and the failed one on MAOP 1200
    auto charts = c.charts();
    ASSERT_EQ(charts.size(), 2u);
    EXPECT_EQ(charts[0].anomalies, 5u);
    EXPECT_EQ(charts[1].pipe.MAOP, 1200);
    EXPECT_EQ(charts[1].anomalies, 1u);
    EXPECT_EQ(countMarks(acceptanceChartSvg(charts[1], true)), 1u);
}

// Group records count apart from the input records, and their marks are
// named in the chart's title.
TEST(Collector, GroupBoxesApart) {
    ReportCollector c;
    Outcome one = assess({1000, 24, 0.375, 52000, 0.72, 0.1, 6}), box = assess({1000, 24, 0.375, 52000, 0.72, 0.1, 12});
    for (auto [o, group, row] : {std::tuple{&one, false, 2}, {&one, false, 3}, {&box, true, 3}}) {
        RecordView r;
        r.row = std::uint64_t(row);
        r.status = RecordView::Status::assessed;
        r.outcome = o;
        r.group = group;
        c.add(r);
    }
    EXPECT_EQ(c.counts().read, 2u);
    EXPECT_EQ(c.counts().assessed, 2u);
    EXPECT_EQ(c.counts().groups, 1u);
    auto charts = c.charts();
    ASSERT_EQ(charts.size(), 1u);
    EXPECT_EQ(charts[0].anomalies, 3u);
    EXPECT_EQ(charts[0].groups, 1u);
    std::string svg = acceptanceChartSvg(charts[0], true);
    EXPECT_NE(svg.find("(2 anomalies, 1 group box)"), std::string::npos);
    EXPECT_EQ(countMarks(svg), 3u);
}

TEST(Collector, LargestPipesChartedFirstAndTheRestCounted) {
    ReportLimits limits;
    limits.chartedPipes = 2;
    ReportCollector c(limits);
    feed(c, {{0.1, 6}}, {1000, 24, 0.375, 52000, 0.72});
    feed(c, {{0.1, 6}, {0.1, 8}, {0.1, 9}}, {900, 24, 0.375, 52000, 0.72});
    feed(c, {{0.1, 6}, {0.1, 8}}, {800, 24, 0.375, 52000, 0.72});
    auto charts = c.charts();
    ASSERT_EQ(charts.size(), 2u);
    EXPECT_EQ(charts[0].pipe.MAOP, 900);
    EXPECT_EQ(charts[1].pipe.MAOP, 800);
    EXPECT_EQ(c.pipesSeen(), 3u);
    EXPECT_EQ(c.recordsOfUnchartedPipes(charts), 1u);
}

TEST(Collector, MarksStopAtTheCellBudget) {
    ReportLimits limits;
    limits.cellBudget = 3;
    limits.tooltips = 0;
    ReportCollector c(limits);
    feed(c, {{0.1, 6}, {0.1, 6}, {0.2, 12}, {0.3, 3}, {0.05, 2}});
    auto charts = c.charts();
    ASSERT_EQ(charts.size(), 1u);
    EXPECT_EQ(charts[0].plain.size(), 3u);  // the two equal anomalies share one mark
    EXPECT_NE(charts[0].note.find("1 anomalies not drawn"), std::string::npos);
}

TEST(Axes, LogarithmicBeyondTwoDecades) {
    ChartData narrow{kExamplePipe, 2, {}, {{1.f, 0.1f, Verdict::safe}, {100.f, 0.1f, Verdict::safe}}, {}, {}};
    ChartData wide{kExamplePipe, 2, {}, {{0.9f, 0.1f, Verdict::safe}, {100.f, 0.1f, Verdict::safe}}, {}, {}};
    EXPECT_FALSE(axesFor(narrow).logX);
    Axes a = axesFor(wide);
    EXPECT_TRUE(a.logX);
    EXPECT_DOUBLE_EQ(a.xMin, 0.1);
    EXPECT_DOUBLE_EQ(a.xMax, 100);
}

}  // namespace
}  // namespace pipeval::report
