// The dig list, the dig sheets' parts and the numbers rounded for reading.
#include <gtest/gtest.h>

#include <cmath>
#include <regex>

#include "batch/columns.h"
#include "batch/exceedance.h"
#include "batch/record.h"
#include "engine/arithmetic_setup.h"
#include "report/dig_list.h"
#include "report/dig_sheet.h"
#include "report/joint_sketch.h"
#include "report/readable.h"
#include "report/screen_lines.h"
#include "report/xlsx_writer.h"

namespace pipeval::report {
namespace {

// The number is rounded to the given decimals, then trailing zeros are cut: 152.4 at three
// decimals stays 152.4, not 152.400. This also hides binary noise, so 0.375 * 25.4 reads the same
// as a typed 9.525.
TEST(Readable, FewDecimalsInTheListsUnits) {
    EXPECT_EQ(readableNumber(9.525, 3), "9.525");
    EXPECT_EQ(readableNumber(0.375 * 25.4, 3), "9.525");
    EXPECT_EQ(readableNumber(152.4, 3), "152.4");
    EXPECT_EQ(readableNumber(0.3740157480314961, 3), "0.374");
    // A value that rounds to zero must lose its sign as well, or the list would show -0.
    EXPECT_EQ(readableNumber(-0.0001, 3), "0");
    // The third argument keeps the trailing zeros, so that a column of percentages has the same
    // number of decimals in each row.
    EXPECT_EQ(readableNumber(84, 1, true), "84.0");
    EXPECT_EQ(readableNumber(1500, 3), "1500");
    // Only D, t and MAOP are overridden. SMYS stays in the method's unit, so the title gives it
    // once, while a converted value is followed by the method's own figure in brackets.
    ListUnits mm = methodUnits();
    mm.of[static_cast<std::size_t>(batch::Quantity::D)] = batch::Unit::mm;
    mm.of[static_cast<std::size_t>(batch::Quantity::t)] = batch::Unit::mm;
    mm.of[static_cast<std::size_t>(batch::Quantity::MAOP)] = batch::Unit::bar;
    // 9.5 mm and 610 mm as the list gives them; 69 bar is 1000.76... psi.
    EXPECT_EQ(pipeTitle({batch::toMethodUnit(69, batch::Unit::bar), 610 / 25.4, 9.5 / 25.4, 52000, 0.72}, mm),
              "MAOP 69 bar (1000.76 psi), D 610 mm (24.016 in), t 9.5 mm (0.374 in), SMYS 52000 psi, F 0.72");
    EXPECT_EQ(pipeTitle({1000, 24, 0.375, 52000, 0.72}, methodUnits()),
              "MAOP 1000 psi, D 24 in, t 0.375 in, SMYS 52000 psi, F 0.72");
}

// The worked example's rows as the screen prints them, and a defect whose
// length line fails: the lines stop where the screen stops.
TEST(ScreenLines, AsTheScreenPrintsThem) {
    setUpArithmetic();
    // The inputs are MAOP, D, t, SMYS, F, d and L, in that order. A depth of 0.1 in a 0.375 wall
    // is about 27 %, between the 10 % and 80 % limits, so one verdict line is enough.
    const Outcome o = assess({1000, 24, 0.375, 52000, 0.72, 0.1, 6});
    EXPECT_EQ(verdictLines(o), std::vector<std::string>{"PIPE MAY BE OPERATED SAFELY AT MAOP, 1000 PSI"});
    EXPECT_EQ(allowableLines(o), (std::vector<std::string>{"WITH CORR.LNGTH. 6 In., MAXIMUM DEPTH IS 0.2020 In.   A =  1.786",
                                                           "WITH CORR.DEPTH .1 In., MAX. LENGTH IS  13.440 In. A =   4.000"}));
    // 0.03 / 0.375 is 8 %, under the 10 % limit, so any length is allowed. The depth line is the
    // same as above because it depends on L and not on d. The empty string is a blank line of the
    // screen and counts as an element.
    const Outcome shallow = assess({1000, 24, 0.375, 52000, 0.72, 0.03, 6});
    EXPECT_EQ(allowableLines(shallow), (std::vector<std::string>{
                                           "WITH CORR.LNGTH. 6 In., MAXIMUM DEPTH IS 0.2020 In.   A =  1.786", "",
                                           "  WITH CORR.DEPTH .03 In., MAX. LENGTH IS INFINITY.  A =", "  5.000"}));
    // 80 % of 0.375 is 0.3, so this depth is over the limit by the last digit only. The warning
    // has to show that digit: rounded to .3 it would contradict itself.
    const Outcome deep = assess({1000, 24, 0.375, 52000, 0.72, 0.3000001, 6});
    EXPECT_EQ(verdictLines(deep).front(), "REPAIR OF REPLACE PIPE BECAUSE CORROSION DEPTH EXCEEDS .8t.");
    EXPECT_EQ(allowableLines(deep).back(), "!!! BUT .3000001  Inch EXCEEDS ALLOWABLE CORROSION DEPTH !!!");
    // The design pressure is 2 * 52000 * 0.375 * 0.72 / 24 = 1170 psi, below the MAOP of 1200.
    // With d at 0 the length calculation fails, but the verdict was reached earlier and is still
    // printed in full.
    const Outcome failed = assess({1200, 24, 0.375, 52000, 0.72, 0, 6});
    ASSERT_TRUE(failed.failsAt(Stage::allowableLength));
    EXPECT_EQ(verdictLines(failed),
              (std::vector<std::string>{"MAOP EXCEEDS DESIGN PRESSURE (P). VERIFY THAT THIS VARIANCE IS VALID.",
                                        "REDUCE OPERATING PRESSURE SO IT WILL NOT EXCEED 1170 PSI, SO THAT PIPE",
                                        "WILL OPERATE LEGEALLY AND SAFELY."}));
    EXPECT_EQ(allowableLines(failed).size(), 1u);  // the depth line, then the report
    // With D at 0 the pressure calculation divides by zero, before either allowable line is
    // reached, so there is nothing to print.
    EXPECT_TRUE(allowableLines(assess({1000, 0, 0.375, 52000, 0.72, 0.1, 6})).empty());
}

// A bare number is taken as metres, and the unit may follow with or without a space. The text form
// puts exactly one space between them whatever was typed.
TEST(LocationAccuracy, ADistanceOrAPercentage) {
    std::string error;
    const std::pair<const char*, std::string> cases[] = {
        {"1", "1 m"}, {"0.5 m", "0.5 m"}, {"3ft", "3 ft"}, {"250mm", "250 mm"}, {"12in", "12 in"},
        {"0.1%", "0.1 % of the distance from the nearest fitting"}};
    for (const auto& [text, shown] : cases) {
        auto a = parseLocationAccuracy(text, error);
        ASSERT_TRUE(a) << text;
        EXPECT_EQ(a->text(), shown);
    }
    // In order: nothing at all, a unit without a number, a negative distance, an unknown unit, and
    // a percentage whose number does not parse.
    for (const char* bad : {"", "m", "-1m", "1 yard", "x%"}) EXPECT_FALSE(parseLocationAccuracy(bad, error)) << bad;
    // The message left by the last rejected text names the option, so that the user can tell which
    // argument to correct.
    EXPECT_NE(error.find("--location-accuracy"), std::string::npos);
    // The default matters to the dig sheets: the search window tested further down is built from
    // this 1 m.
    EXPECT_EQ(LocationAccuracy{}.text(), "1 m");
}

TEST(JointSketch, BoxesWhereTheScaleSays) {
    JointSketch j;
    j.from = 12.804;
    j.to = 24.810;
    j.upstreamWeld = j.downstreamWeld = true;
    j.boxes.push_back({13.020, 0.02, 6.0, 0.3, "A", true});
    j.boxes.push_back({20, 0.05, 11.9, 0.5, "B", false});  // across 12:00: drawn on both edges
    // Positions are compared with the scale and not with fixed pixels, so margins and sizes can
    // change without breaking the test.
    const SketchScale sc = sketchScale(j);
    const std::string svg = jointSketchSvg(j);
    std::smatch m;
    // The groups capture x, y and height; the width is matched but not kept. The pattern also
    // fixes the order of the attributes, so reordering them in the drawing fails here.
    ASSERT_TRUE(std::regex_search(svg, m, std::regex(R"re(class="anomaly selected" x="([\d.]+)" y="([\d.]+)" width="[\d.]+" height="([\d.]+)")re")));
    EXPECT_NEAR(std::stod(m[1]), sc.x(13.020), 0.01);
    // An SVG rectangle is placed by its top edge, so half the height is added to get the centre,
    // which must lie at 6 o'clock.
    EXPECT_NEAR(std::stod(m[2]) + std::stod(m[3]) / 2, sc.y(6), 0.01);
    EXPECT_NEAR(sc.x(j.to), sc.left + sc.width, 1e-9);
    std::size_t wraps = 0;
    for (std::size_t at = svg.find("anomaly wrap"); at != std::string::npos; at = svg.find("anomaly wrap", at + 1)) ++wraps;
    EXPECT_EQ(wraps, 2u);
}

// Leading zeros, the sign and the exponent do not count, but trailing zeros do: 0.2020 has four
// digits. The third case has 16, one more than a spreadsheet number keeps, and zero has none.
TEST(SpreadsheetDigits, AtMostFifteenShowAsANumber) {
    EXPECT_EQ(significantDigits("0.2020"), 4);
    EXPECT_EQ(significantDigits("1440"), 4);
    EXPECT_EQ(significantDigits(".3740157480314961"), 16);
    EXPECT_EQ(significantDigits("-1.5E-07"), 2);
    EXPECT_EQ(significantDigits("0"), 0);
}

// A list through the dig collector: the ranked part by ERF (equal: input
// order, a group's record after its last member), then the records that
// ended before a verdict and the anomalies not assessed, in input order.
class Dig : public ::testing::Test {
protected:
    // The pipe-wide values follow the order MAOP, D, t, SMYS, F. Index 2 is left unset because the
    // wall thickness comes from the list's WT column. They must be set before the header is
    // matched, since the header has no columns for them.
    void SetUp() override {
        setUpArithmetic();
        options.pipeWide[0] = "1000";
        options.pipeWide[1] = "24";
        options.pipeWide[3] = "52000";
        options.pipeWide[4] = ".72";
        match = batch::matchHeader({"Feature ID", "Log distance [m]", "Feature type", "WT [in]", "d", "L", "Latitude",
                                    "Longitude"}, options);
        ASSERT_TRUE(match.errors.empty());
        dig.begin(match.map, options);
    }
    // The first record is assessed with no wall carried over. After it, in a list with a distance
    // column, .375 is passed along, so a later record with an empty WT still has a thickness.
    // Tests therefore add the girth weld, which states .375 itself, first.
    void add(std::vector<std::string> fields) {
        dig.add(batch::assessRecord({std::move(fields), line++}, match.map, options, wall));
        if (dig.context().columns.place.distance) wall = .375;
    }
    batch::BatchOptions options;
    batch::HeaderMatch match;
    DigCollector dig{DigLimits{5000, 1000, 1000, 1000, true}};
    std::size_t line = 2;
    std::optional<double> wall;
};

// B and E have the same ERF and keep their input order. C follows them although its action is the
// graver repair, because the rank goes by ERF and not by action. F precedes D although it was
// added later: records that ended before a verdict come ahead of those not assessed.
TEST_F(Dig, RankedThenBeforeAVerdictThenNotAssessed) {
    add({"GW-1", "0.000", "Girth weld", ".375", "", "", "52.5", "13.4"});
    add({"A", "1.250", "Metal loss", "", ".1", "6", "52.5", "13.4"});     // safe: not listed
    add({"B", "2.500", "Metal loss", "", ".25", "40", "52.5", "13.4"});   // reduce
    add({"C", "3.000", "Metal loss", "", ".315", ".5", "52.5", "13.4"});  // an 84 % pit, safe: repair
    add({"D", "4.125", "Metal loss", "", "n/a", "6", "", ""});            // not a number: not assessed
    add({"E", "5.000", "Metal loss", "", ".25", "40", "52.5", "13.4"});   // as B: after it
    add({"F", "6.000", "Metal loss", "0", ".1", "6", "", ""});            // t 0: ends before a verdict
    dig.finish();
    std::vector<std::string> ids;
    for (const DigLine& l : digLines(dig)) ids.push_back(l.cells[1]);
    EXPECT_EQ(ids, (std::vector<std::string>{"B", "E", "C", "F", "D"}));
    const std::vector<DigLine> lines = digLines(dig);
    EXPECT_EQ(lines[0].cells[0], "1");
    EXPECT_EQ(lines[0].cells[3], "GW-1");            // the upstream weld: no number column, its ID
    EXPECT_EQ(lines[0].cells[4], "2.500");           // exactly 2.500 - 0.000
    EXPECT_EQ(lines[2].cells[14], "repair");
    EXPECT_EQ(lines[2].cells[9], "84.0");
    EXPECT_EQ(lines[3].section, DigLine::Section::beforeVerdict);
    EXPECT_NE(lines[3].cells.back().find("ended before a verdict"), std::string::npos);
    EXPECT_EQ(lines[4].cells.back(), "not assessed: column \"d\": \"n/a\" is not a number");
    const std::string geojson = digGeoJson(dig);
    // A rough check that the JSON is closed properly. It works because no ID or text in this list
    // contains a brace.
    EXPECT_EQ(std::count(geojson.begin(), geojson.end(), '{') - std::count(geojson.begin(), geojson.end(), '}'), 0);
    EXPECT_NE(geojson.find("\"id\": \"C\""), std::string::npos);
    EXPECT_EQ(geojson.find("\"id\": \"D\""), std::string::npos);
}

// One anomaly between two welds gives one sheet. The window starts at 2.500 - 1 = 1.5 m; 40 in is
// 1.016 m, so it ends at 2.500 + 1.016 + 1 = 4.516 m.
TEST_F(Dig, SheetsOnePerRankedAnomalyWithThePressureOptions) {
    add({"GW-1", "0.000", "Girth weld", ".375", "", "", "", ""});
    add({"B", "2.500", "Metal loss", "", ".25", "40", "", ""});
    add({"GW-2", "12.000", "Girth weld", ".375", "", "", "", ""});
    dig.finish();
    ReportSource source;
    source.inputFile = "list.csv";
    const std::string page = digSheetsHtml(source, dig, LocationAccuracy{});
    EXPECT_NE(page.find("Dig sheet 1 of 1: B"), std::string::npos);
    EXPECT_NE(page.find("list.csv, line 3"), std::string::npos);
    EXPECT_NE(page.find("9.500 m downstream"), std::string::npos);   // to GW-2, exactly
    EXPECT_NE(page.find("1.5 to 4.516 m"), std::string::npos);       // the window: 1 m either side of 40 in
    EXPECT_NE(page.find("P_safe: the screen's reduced pressure"), std::string::npos);
    EXPECT_NE(page.find("<td>800 psi</td>"), std::string::npos);    // 80 % of MAOP
    EXPECT_NE(page.find("REDUCE OPERATING PRESSURE SO IT WILL NOT EXCEED"), std::string::npos);
    EXPECT_EQ(page.find("Probabilities of exceedance"), std::string::npos) << "a run without them";
}

// A run with the probabilities: each sheet gives its record's, now and at the
// horizon, with the model they rest on.
TEST_F(Dig, SheetsShowTheProbabilitiesOfTheRun) {
    batch::ExceedanceOptions poe;
    // 1.28155 is the standard normal value that leaves 10 % in each tail, so this sigma, about
    // 7.803 % of the wall, puts 80 % of the sizing errors within 10 % of the wall either way.
    poe.sigma = 10 / 1.2815515655446004;
    poe.growth = batch::GrowthSpread{{1, true}, {0.5, true}};
    poe.horizon = 5;
    // SetUp has already begun the collector without these options, so it is begun again, before
    // the first record is added.
    options.exceedance = poe;
    dig.begin(match.map, options);
    add({"GW-1", "0.000", "Girth weld", ".375", "", "", "", ""});
    add({"B", "2.500", "Metal loss", "", ".25", "40", "", ""});
    dig.finish();
    ASSERT_EQ(dig.ranked().size(), 1u);
    // The expected values in inches: sigma is about 0.0293; five years at 1 % of the wall deepen
    // .25 to 0.26875; the growth's own spread, 5 * 0.5 % of the wall, is combined with sigma as a
    // root of squares, giving about 0.0307.
    const double sigma = poe.sigma / 100 * .375, later = .25 + .05 * .375, spread = std::hypot(sigma, .025 * .375);
    const std::string page = digSheetsHtml(ReportSource{}, dig, LocationAccuracy{});
    const std::pair<std::string, std::string> rows[] = {
        {"POE_80: true depth above 80 % t", batch::probabilityText(batch::upperTail((.3 - .25) / sigma))},
        {"POE_MAOP: true P_safe below MAOP", batch::probabilityText(dig.ranked()[0].poe[1])},
        {"POE_80_T: at the horizon", batch::probabilityText(batch::upperTail((.3 - later) / spread))},
        {"tool tolerance", "normal sizing error, sigma 7.803 % of the wall"},
        {"growth", "1 % of the wall a year"},
        {"horizon", "5 years"}};
    for (const auto& [label, value] : rows)
        EXPECT_NE(page.find("<tr><th>" + label + "</th><td>" + value + "</td></tr>"), std::string::npos) << label;
    // The POE_MAOP row above takes its expected value from the record itself, so a probability
    // that was never computed would match its own zero. This line rules that out.
    EXPECT_FALSE(dig.ranked()[0].poe[1] == 0) << "a probability, not the default";
}

}  // namespace
}  // namespace pipeval::report
