// The record step: fields read as typing them at a prompt reads them, the
// pipe-wide values, percent depths, exact unit conversions, the carried wall,
// and the reasons a record is invalid.
#include <gtest/gtest.h>

#include <cmath>

#include "batch/record.h"
#include "batch/shortest_text.h"
#include "batch/units.h"
#include "engine/arithmetic_setup.h"
#include "numeric/number_reader.h"

namespace pipeval::batch {
namespace {

// Drives the record step with small headers and records, and checks the values it reads, the flags
// that say which were derived, the status and the reason. run() matches the header, keeps the map
// and assesses one record; the tests of the carried wall call matchHeader, carriedWallAfter and
// assessRecord themselves, since there the result for one record is handed on to the next. The
// fixture sets up the arithmetic before each test. The conversions are also tested on their own,
// on plain numbers outside the fixture.
class RecordStepTest : public ::testing::Test {
protected:
    void SetUp() override { setUpArithmetic(); }

    // The header is matched anew on each call, with the same options the record is assessed with,
    // so map and options always belong together. Without a carried value the wall must come from
    // the record or from the options. No test looks at the 7.
    AssessedRecord run(const std::vector<std::string>& header, std::vector<std::string> fields,
                       const BatchOptions& options = {}, std::optional<double> carried = std::nullopt) {
        const HeaderMatch m = matchHeader(header, options);
        EXPECT_TRUE(m.errors.empty());
        map_ = m.map;
        return assessRecord(InputRecord{std::move(fields), 7}, map_, options, carried);
    }
    // The map of the latest run(); each call replaces it.
    ColumnMap map_;
};

// All seven quantities under their bare letters, without units, so that a full record needs
// neither a pipe-wide value nor a conversion.
const std::vector<std::string> kLetters = {"MAOP", "D", "t", "SMYS", "F", "d", "L"};

TEST_F(RecordStepTest, FieldsReadAsTheyAreTyped) {
    // These spellings are the number reader's: &H18 is hexadecimal for 24, 1e3 is 1000, a trailing
    // # is accepted, and so are spaces around .72.
    const AssessedRecord r = run(kLetters, {"1e3", "&H18", ".375", "52000#", " .72 ", "0.1", "6"});
    ASSERT_EQ(r.status, RecordStatus::ok);
    EXPECT_EQ(r.inputs.MAOP, 1000);
    EXPECT_EQ(r.inputs.D, 24);
    EXPECT_EQ(r.inputs.SMYS, 52000);
    EXPECT_EQ(r.outcome.P.text, "1170");
    EXPECT_EQ(r.outcome.Psafe.text, "1159");
    // Every value stood in the list in the method's own unit, so none counts as derived.
    for (bool derived : r.derived) EXPECT_FALSE(derived);
}

TEST_F(RecordStepTest, InvalidRecordsSayWhy) {
    struct Case {
        std::vector<std::string> fields;
        std::string reason;
    };
    // The depth is at fault in the first four rows and has no pipe-wide value to fall back on.
    // 1e999 is beyond the largest double, about 1.8e308, and is refused instead of becoming
    // infinite. The last two rows miss the header's seven fields by one either way.
    const Case cases[] = {
        {{"1000", "24", ".375", "52000", ".72", "0.3x", "6"}, "column \"d\": \"0.3x\" is not a number"},
        {{"1000", "24", ".375", "52000", ".72", "", "6"}, "column \"d\": empty"},
        {{"1000", "24", ".375", "52000", ".72", "  \t ", "6"}, "column \"d\": empty"},  // not 0, as a prompt reads it
        {{"1000", "24", ".375", "52000", ".72", "1e999", "6"}, "column \"d\": \"1e999\" is too large"},
        {{"1000", "24", ".375", "52000", ".72", "0.1"}, "6 fields, the header has 7"},
        {{"1000", "24", ".375", "52000", ".72", "0.1", "6", "x"}, "8 fields, the header has 7"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        const AssessedRecord r = run(kLetters, c.fields);
        EXPECT_EQ(r.status, RecordStatus::invalid);
        EXPECT_EQ(r.reason, c.reason);
    }
    // Trailing empty fields past the header are an export habit, not a fault.
    EXPECT_EQ(run(kLetters, {"1000", "24", ".375", "52000", ".72", "0.1", "6", "", ""}).status, RecordStatus::ok);
}

TEST_F(RecordStepTest, PipeWideValuesFillWhatTheListLacks) {
    BatchOptions o;
    // pipeWide is indexed by Quantity and holds texts, not numbers. Only d and L get no value
    // here, so those two must come from the record.
    o.pipeWide[static_cast<std::size_t>(Quantity::MAOP)] = "1000";
    o.pipeWide[static_cast<std::size_t>(Quantity::D)] = "24";
    o.pipeWide[static_cast<std::size_t>(Quantity::t)] = ".5";
    o.pipeWide[static_cast<std::size_t>(Quantity::SMYS)] = "52000";
    o.pipeWide[static_cast<std::size_t>(Quantity::F)] = ".72";
    const AssessedRecord withField = run({"t", "d", "L"}, {".375", ".1", "6"}, o);
    EXPECT_EQ(withField.inputs.t, .375);  // the field wins over the option
    EXPECT_FALSE(withField.derived[static_cast<std::size_t>(Quantity::t)]);
    EXPECT_TRUE(withField.derived[static_cast<std::size_t>(Quantity::MAOP)]);
    EXPECT_EQ(withField.outcome.Psafe.text, "1159");
    // The header has a column for t, but its field is empty: the option's .5 is taken and marked
    // as derived, where the .375 of the record before was not.
    const AssessedRecord empty = run({"t", "d", "L"}, {"", ".1", "6"}, o);
    EXPECT_EQ(empty.inputs.t, .5);
    EXPECT_TRUE(empty.derived[static_cast<std::size_t>(Quantity::t)]);
}

TEST_F(RecordStepTest, UnitsConvertExactly) {
    BatchOptions o;
    o.pipeWide[static_cast<std::size_t>(Quantity::F)] = ".72";
    // 9.525 mm is .375 in exactly, 1.3789514586336722 MPa is 200 psi exactly.
    const AssessedRecord r = run({"MAOP [MPa]", "D [mm]", "t [mm]", "SMYS [psi]", "d [%]", "L [mm]"},
                                 {"6.894757293168361", "609.6", "9.525", "52000", "26.666666666666668%", "152.4"}, o);
    ASSERT_EQ(r.status, RecordStatus::ok);
    EXPECT_EQ(r.inputs.MAOP, 1000);
    EXPECT_EQ(r.inputs.D, 24);
    EXPECT_EQ(r.inputs.t, .375);
    EXPECT_EQ(r.inputs.L, 6);
    // The percentage is taken of the converted wall: 26.666666666666668 % of .375 in rounds to the
    // double .1. The wall must therefore be known before the depth.
    EXPECT_EQ(r.inputs.d, .1);
    EXPECT_EQ(r.outcome.Psafe.text, "1159");
    EXPECT_TRUE(r.derived[static_cast<std::size_t>(Quantity::d)]);
    // The header names psi, but that is the method's own unit, so nothing was converted.
    EXPECT_FALSE(r.derived[static_cast<std::size_t>(Quantity::SMYS)]);
}

TEST(Units, ExactFactorsRoundedOnce) {
    // The conversion starts from the shortest decimal of the double, not from its binary value:
    // 50.8 x 5 / 127 is exactly 2.
    EXPECT_EQ(toMethodUnit(25.4, Unit::mm), 1.0);
    EXPECT_EQ(toMethodUnit(50.8, Unit::mm), 2.0);  // the double of 50.8 divided by 25.4 is just below 2
    EXPECT_EQ(toMethodUnit(-2.54, Unit::mm), -0.1);
    EXPECT_EQ(toMethodUnit(6.894757293168361, Unit::kPa), 1.0);
    EXPECT_EQ(toMethodUnit(1, Unit::bar), 14.503773773020923);
    // Each unit has its own exact factor and its own single rounding. The bar and the MPa
    // therefore end in different digits (...020923 and ...020922), and neither result may be
    // computed from the other.
    EXPECT_EQ(toMethodUnit(1, Unit::MPa), 145.03773773020922);
    EXPECT_EQ(toMethodUnit(1, Unit::mm), 0.03937007874015748);  // 5/127 rounded to nearest
    EXPECT_EQ(toMethodUnit(1e-300, Unit::mm), 3.937007874015748e-302);
    // About 145 times 1.7e308 passes the largest double, and the result is infinite, not cut to
    // the maximum.
    EXPECT_TRUE(std::isinf(toMethodUnit(1.7e308, Unit::MPa)));
    EXPECT_EQ(toMethodUnit(3.5, Unit::in), 3.5);
    EXPECT_EQ(depthOfPercent(10, .375), .0375);  // not 0.1 x .375 in doubles
    // The sign is kept: a negative percentage gives a negative depth.
    EXPECT_EQ(depthOfPercent(-50, 2), -1);
}

TEST_F(RecordStepTest, WallCarriesFromAGirthWeld) {
    BatchOptions o;
    // In the order MAOP, D, t, SMYS, F, d, L. The wall is left out, so a record without one
    // depends on the carry.
    o.pipeWide = {"1000", "24", std::nullopt, "52000", ".72", std::nullopt, std::nullopt};
    const std::vector<std::string> header = {"Feature type", "WT [mm]", "d [mm]", "L [mm]"};
    const HeaderMatch m = matchHeader(header, o);
    ASSERT_TRUE(m.errors.empty());
    const InputRecord weld{{"Girth weld", "9.525", "", ""}, 2};
    const InputRecord valve{{"Valve", "", "", ""}, 3};
    const InputRecord bareWeld{{"GW", "", "", ""}, 4};
    // The function keeps no state: it takes the wall carried so far and returns the one for the
    // next record, so it must be called in list order. The weld's 9.525 mm come back as .375 in.
    auto carried = carriedWallAfter(weld, m.map, o, std::nullopt);
    EXPECT_EQ(carried, .375);
    // A feature that is not a weld and has no wall leaves the carried one as it was.
    carried = carriedWallAfter(valve, m.map, o, carried);
    EXPECT_EQ(carried, .375);
    const AssessedRecord defect = assessRecord(InputRecord{{"Metal loss", "", "2.54", "152.4"}, 4}, m.map, o, carried);
    EXPECT_EQ(defect.status, RecordStatus::ok);
    EXPECT_EQ(defect.inputs.t, .375);
    EXPECT_TRUE(defect.derived[static_cast<std::size_t>(Quantity::t)]);
    // A carried wall comes before --wall.
    BatchOptions withWall = o;
    withWall.pipeWide[static_cast<std::size_t>(Quantity::t)] = ".5";
    EXPECT_EQ(assessRecord(InputRecord{{"Metal loss", "", "2.54", "152.4"}, 4}, m.map, withWall, carried).inputs.t, .375);
    // A weld without a wall ends the carry: the next joint's wall is not known.
    EXPECT_EQ(carriedWallAfter(bareWeld, m.map, o, carried), std::nullopt);
    BatchOptions noCarry = o;
    noCarry.carryWall = false;
    // With the carry switched off even a weld that states its wall carries nothing.
    EXPECT_EQ(carriedWallAfter(weld, m.map, noCarry, std::nullopt), std::nullopt);
    EXPECT_EQ(assessRecord(InputRecord{{"Metal loss", "", "2.54", "152.4"}, 4}, m.map, o, std::nullopt).reason,
              "column \"WT [mm]\": empty, and no --wall gives t");
}

TEST_F(RecordStepTest, OnlyMetalLossIsAssessedInATally) {
    BatchOptions o;
    o.pipeWide = {"1000", "24", ".375", "52000", ".72", std::nullopt, std::nullopt};
    const std::vector<std::string> header = {"Event", "Identification", "d", "L"};
    // Both columns name the feature, and the record counts as metal loss although only the second
    // says Corrosion. The next two rows show that a hyphen, lower case and the short form ML are
    // accepted as well.
    EXPECT_EQ(run(header, {"Anomaly", "Corrosion", ".1", "6"}, o).status, RecordStatus::ok);
    EXPECT_EQ(run(header, {"metal-loss", "", ".1", "6"}, o).status, RecordStatus::ok);
    EXPECT_EQ(run(header, {"ML", "", ".1", "6"}, o).status, RecordStatus::ok);
    const AssessedRecord dent = run(header, {"Anomaly", "Dent", ".1", "6"}, o);
    EXPECT_EQ(dent.status, RecordStatus::skipped);
    EXPECT_EQ(dent.reason, "Anomaly / Dent");
    EXPECT_EQ(run(header, {"", "", ".1", "6"}, o).reason, "no feature type");
    BatchOptions dents = o;
    // The types given replace the built-in ones instead of adding to them: Dent is now assessed,
    // whatever its case, and Corrosion is skipped.
    dents.assessTypes = {"dent"};
    EXPECT_EQ(run(header, {"Anomaly", "Dent", ".1", "6"}, dents).status, RecordStatus::ok);
    EXPECT_EQ(run(header, {"Anomaly", "Corrosion", ".1", "6"}, dents).status, RecordStatus::skipped);
}

TEST_F(RecordStepTest, RunTimeErrorsAreResults) {
    // D = 0 divides by zero in the design pressure.
    const AssessedRecord r = run(kLetters, {"1000", "0", ".375", "52000", ".72", ".1", "6"});
    EXPECT_EQ(r.status, RecordStatus::runtimeError);
    // The reason is the engine's own message for the error number, so the two cannot drift apart.
    EXPECT_EQ(r.reason, std::string(errorMessage(r.outcome.failure.errorNumber)));
    EXPECT_EQ(r.outcome.failedAt, Stage::pressures);
}

TEST_F(RecordStepTest, ShortestTextReadsBackExactly) {
    // Among these are the smallest subnormal, the largest double and thirds, which need many
    // digits; a text one digit too short would read back as a neighbour.
    for (double v : {.375, 1000.0, 0.1, 1.0 / 3, 2.0 / 3 * 1e-7, 1e22, 123456789012345678.0, 5e-324,
                     1.7976931348623157e308, -0.03937007874015748, 0.00001}) {
        const std::string text = shortestText(v);
        SCOPED_TRACE(text);
        const NumberReading back = readNumber(text);
        ASSERT_EQ(back.outcome, NumberReading::Outcome::accepted);
        // Exact equality on purpose: a tolerance would hide a text that is off by one last place.
        EXPECT_EQ(back.value, v);
    }
    EXPECT_EQ(shortestText(.375), ".375");
    EXPECT_EQ(shortestText(1000), "1000");
    // The smallest power of ten still written out in full; far smaller ones, as below, take an
    // exponent.
    EXPECT_EQ(shortestText(0.00001), ".00001");
    EXPECT_EQ(shortestText(1e-20), "1E-20");
}

}  // namespace
}  // namespace pipeval::batch
