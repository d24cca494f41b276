// The output record: column order, the screen's texts, the ERF, and what a
// run-time error at each calculation leaves shown.
#include <gtest/gtest.h>

#include "batch/output.h"
#include "engine/arithmetic_setup.h"

namespace pipeval::batch {
namespace {

// Puts single records through header matching, the record step and the output columns, and
// compares the texts that come out. Tests of whole records go through written(), which uses one
// map and one set of options for the names, the fields and the JSON forms, so that the three lists
// stay parallel; a test then looks a field up by name or compares the whole row. The ERF test
// fills an Outcome by hand instead, and the CSV quoting is checked on bare strings.
const std::vector<std::string> kLetters = {"MAOP", "D", "t", "SMYS", "F", "d", "L"};

struct Written {
    std::vector<std::string> names;
    std::vector<std::string> fields;
    std::vector<JsonForm> forms;
    // The first column of that name wins. An unknown name records a failure but does not stop the
    // test, so a misspelt column cannot pass as one that is rightly empty.
    std::string field(const std::string& name) const {
        for (std::size_t i = 0; i < names.size(); ++i)
            if (names[i] == name) return fields[i];
        ADD_FAILURE() << "no column " << name;
        return "";
    }
};

Written written(std::vector<std::string> values, const std::vector<std::string>& header = kLetters,
                const BatchOptions& options = {}) {
    setUpArithmetic();
    const HeaderMatch m = matchHeader(header, options);
    // EXPECT and not ASSERT: GoogleTest's fatal assertions return without a value, which a
    // function returning Written cannot do.
    EXPECT_TRUE(m.errors.empty());
    const AssessedRecord r = assessRecord(InputRecord{std::move(values), 2}, m.map, options, std::nullopt);
    return {outputColumnNames(m.map, options), outputFields(r, m.map, options),
            jsonForms(m.map, OutputLayout(m.map, options))};
}

// The action: repair for a depth above 80 % of the wall whatever the
// verdict, else the verdict; nothing before a verdict unless the depth asks repair.
TEST(Output, ActionBesideTheVerdict) {
    struct Case {
        std::vector<std::string> values;  // MAOP, D, t, SMYS, F, d, L
        std::string verdict, action;
    };
    // With a wall of .375 the limit of 80 % lies at a depth of .3. Depths of .315, .32 and .31
    // (84, 85.3 and 82.7 %) ask repair beside a safe, a reduce and a missing verdict; .25 is 66.7
    // %, so its action repeats the verdict.
    const Case cases[] = {
        {{"1000", "24", ".375", "52000", ".72", ".1", "6"}, "safe", "safe"},
        {{"1000", "24", ".375", "52000", ".72", ".315", ".5"}, "safe", "repair"},  // an 84 % pit
        {{"1000", "24", ".375", "52000", ".72", ".25", "40"}, "reduce", "reduce"},
        {{"1000", "24", ".375", "52000", ".72", ".32", "40"}, "reduce", "repair"},
        {{"1000", "0", ".375", "52000", ".72", ".1", "6"}, "", ""},              // pressures fail
        {{"1000", "0", ".375", "52000", ".72", ".31", "6"}, "", "repair"},       // ... on a deep one
    };
    for (const Case& c : cases) {
        const Written w = written(c.values);
        EXPECT_EQ(w.field("verdict"), c.verdict) << c.values[5] << " " << c.values[6];
        EXPECT_EQ(w.field("action"), c.action) << c.values[5] << " " << c.values[6];
    }
}

TEST(Output, ColumnsInOrder) {
    BatchOptions o;
    // Index 0 is MAOP, the first of the quantities; the header below has no column for it.
    o.pipeWide[0] = "1000";
    const HeaderMatch m = matchHeader({"id", "D", "t [mm]", "SMYS", "F", "d", "L"}, o);
    // The input columns come first under their own header texts. Then follow the values the list
    // does not hold as the method uses them: MAOP, which comes from the option, and t, converted
    // from mm. D, SMYS, F, d and L are not repeated.
    const std::vector<std::string> expected = {
        "id", "D", "t [mm]", "SMYS", "F", "d", "L", "MAOP", "t", "P", "A", "P_safe", "verdict", "action",
        "ERF", "depth_over_80", "depth_under_10", "maop_above_P", "depth_allowed", "depth_allowed_A", "length_allowed",
        "length_allowed_A", "status", "error", "error_in"};
    EXPECT_EQ(outputColumnNames(m.map, o), expected);
}

TEST(Output, TheWorkedExampleAsTheScreensShowIt) {
    const Written w = written({"1000", "24", ".375", "52000", ".72", ".1", "6"});
    // The seven inputs stay as typed (.375 gains no zero), and since none is derived the results
    // follow at once. The ERF is 1000 / 1159 = 0.8628, shown as 0.863.
    const std::vector<std::string> expected = {"1000", "24", ".375", "52000", ".72", ".1", "6", "1170", "1.786",
                                               "1159", "safe", "safe", "0.863", "false", "false", "false", "0.2020",
                                               "1.786", "13.440", "4.000", "ok", "", ""};
    EXPECT_EQ(w.fields, expected);
}

TEST(Output, RunTimeErrorsAtEachCalculation) {
    struct Case {
        std::vector<std::string> values;
        const char* error;
        const char* errorIn;
        std::vector<std::pair<const char*, const char*>> shown;  // what is still there
    };
    // Each row gets one calculation further than the row before it. In the second, SMYS = 0 makes
    // P 0 and leaves no ERF to divide for. In the third, a depth of 0 passes the pressures and the
    // allowable depth, with an ERF of 1200 / 1170 = 1.026, and stops only at the length.
    const Case cases[] = {
        {{"1000", "0", ".375", "52000", ".72", ".1", "6"}, "Division by zero", "pressures",
         {{"P", ""}, {"depth_over_80", "false"}, {"depth_allowed", ""}}},
        {{"1000", ".72", "52000", "0", ".375", "1", "1000"}, "Division by zero", "allowable depth",
         {{"P", "0"}, {"ERF", ""}, {"depth_allowed", ""}, {"length_allowed", ""}}},
        {{"1200", "24", ".375", "52000", ".72", "0", "6"}, "Illegal function call", "allowable length",
         {{"P_safe", "1170"}, {"verdict", "reduce"}, {"action", "reduce"}, {"ERF", "1.026"}, {"depth_allowed", "0.0690"},
          {"length_allowed", ""}, {"length_allowed_A", ""}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.errorIn);
        const Written w = written(c.values);
        EXPECT_EQ(w.field("status"), "runtime-error");
        EXPECT_EQ(w.field("error"), c.error);
        EXPECT_EQ(w.field("error_in"), c.errorIn);
        for (const auto& [name, text] : c.shown) EXPECT_EQ(w.field(name), text) << name;
    }
}

TEST(Output, ErfHasThreeDecimalsRoundedHalfAwayFromZero) {
    Outcome o;
    // An outcome that no stage stopped; one that stops at the pressures has an empty ERF whatever
    // its numbers.
    o.failedAt = Stage::complete;
    struct Case {
        double maop, psafe;
        const char* text;
    };
    // 1/1600 is 0.000625 and 1/2000 is 0.0005, which both go up to 0.001, while 1/2001 is just
    // under half a thousandth and goes to 0.000. A negative quotient that rounds to nothing loses
    // its minus sign, and a safe pressure of 0 gives an empty text.
    const Case cases[] = {{1000, 1159, "0.863"}, {1, 8, "0.125"}, {1, 1600, "0.001"}, {1, 2000, "0.001"},
                          {1, 2001, "0.000"}, {3, 2, "1.500"},     {1000, 0, ""},      {-1, 8, "-0.125"},
                          {1700, 1600, "1.063"}, {-1700, 1600, "-1.063"},  // 1.0625 exactly: a tie
                          {-1, 2001, "0.000"}, {4.9e-324, 1, "0.000"}, {-1e-300, 1, "0.000"},
                          // around 2^52 and 10^18 thousandths, where the whole part takes every digit
                          {999999999999999.875, 1, "999999999999999.875"}, {1e15, 1, "1000000000000000.000"},
                          {0x1p52, 1, "4503599627370496.000"}, {1e20, 1, "100000000000000000000.000"}};
    for (const Case& c : cases) {
        // The same Outcome serves every row, so both numbers of the quotient must be set each
        // time.
        o.inputs.MAOP = c.maop;
        o.Psafe.value = c.psafe;
        EXPECT_EQ(erfText(o), c.text) << c.maop << "/" << c.psafe;
    }
}

TEST(Output, InvalidAndSkippedRecordsKeepTheirFields) {
    const Written bad = written({"1000", "24", ".375", "52000", ".72", "0.3x", "6"});
    EXPECT_EQ(bad.fields[5], "0.3x");
    EXPECT_EQ(bad.field("status"), "invalid");
    EXPECT_EQ(bad.field("error"), "column \"d\": \"0.3x\" is not a number");
    EXPECT_EQ(bad.field("P"), "");
    const Written shortRecord = written({"1000", "24"});
    // A record with too few fields is still padded to the full width, so that every row has as
    // many fields as the header.
    EXPECT_EQ(shortRecord.fields.size(), shortRecord.names.size());
    EXPECT_EQ(shortRecord.field("error"), "2 fields, the header has 7");
}

TEST(Output, CsvQuotingAndJsonLines) {
    std::string csv;
    // With ';' as separator, the fields that hold it, a quote or a line end are quoted, and inner
    // quotes are doubled. The empty last field adds nothing after the final separator.
    appendCsvLine(csv, {"a", "b;c", "say \"x\"", "1\n2", ""}, ';');
    EXPECT_EQ(csv, "a;\"b;c\";\"say \"\"x\"\"\";\"1\n2\";\n");
    // A CR, and a space at either end, which a reader would take for a line end or trim.
    std::string edges;
    // A space inside a field needs no quotes; only one at an end does. A field that starts with
    // the bytes of a byte order mark is quoted too.
    appendCsvLine(edges, {"1\r2", " lead", "trail ", "in side", "\xEF\xBB\xBFx"}, ',');
    EXPECT_EQ(edges, "\"1\r2\",\" lead\",\"trail \",in side,\"\xEF\xBB\xBFx\"\n");
    const Written w = written({"1000", "24", ".375", "52000", ".72", ".1", "6"});
    std::string json;
    // The forms decide how each text is written: numbers stay strings, which keeps .375 and 13.440
    // digit for digit, flags are bare true or false, and empty results become null.
    appendJsonLine(json, w.names, w.fields, w.forms);
    EXPECT_EQ(json,
              "{\"MAOP\":\"1000\",\"D\":\"24\",\"t\":\".375\",\"SMYS\":\"52000\",\"F\":\".72\",\"d\":\".1\","
              "\"L\":\"6\",\"P\":\"1170\",\"A\":\"1.786\",\"P_safe\":\"1159\",\"verdict\":\"safe\","
              "\"action\":\"safe\",\"ERF\":\"0.863\",\"depth_over_80\":false,\"depth_under_10\":false,\"maop_above_P\":false,"
              "\"depth_allowed\":\"0.2020\",\"depth_allowed_A\":\"1.786\",\"length_allowed\":\"13.440\","
              "\"length_allowed_A\":\"4.000\",\"status\":\"ok\",\"error\":null,\"error_in\":null}\n");
    // The figures of a record that stops at the pressures are null, as are its flags not reached.
    const Written failed = written({"1000", "0", ".375", "52000", ".72", ".1", "6"});
    std::string failedJson;
    appendJsonLine(failedJson, failed.names, failed.fields, failed.forms);
    // The text searched for runs to the closing brace, so it pins every column after L. The two
    // depth flags need only d and t and are known here; maop_above_P needs P, so it is null.
    EXPECT_NE(failedJson.find("\"L\":\"6\",\"P\":null,\"A\":null,\"P_safe\":null,\"verdict\":null,\"action\":null,\"ERF\":null,"
                              "\"depth_over_80\":false,\"depth_under_10\":false,\"maop_above_P\":null,"
                              "\"depth_allowed\":null,\"depth_allowed_A\":null,\"length_allowed\":null,"
                              "\"length_allowed_A\":null,\"status\":\"runtime-error\",\"error\":\"Division by zero\","
                              "\"error_in\":\"pressures\"}\n"),
              std::string::npos)
        << failedJson;
}

}  // namespace
}  // namespace pipeval::batch
