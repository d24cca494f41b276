// The methods beside the classic one in the record step: where SMTS and a
// profile come from, the columns and their texts, and the governing method.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <sstream>

#include "batch/method_columns.h"
#include "batch/output.h"
#include "batch/profiles.h"
#include "batch/run.h"
#include "batch/shortest_text.h"
#include "engine/arithmetic_setup.h"
#include "engine/methods/dnv.h"
#include "engine/methods/modified.h"

namespace pipeval::batch {
namespace {

using methods::Method;

// A list that does not parse makes value() throw, so a mistyped method name fails the test instead
// of leaving it to run with no methods.
BatchOptions withMethods(const std::string& list) {
    BatchOptions o;
    std::string error;
    o.methods.methods = parseMethodList(list, error).value();
    return o;
}

struct Row {
    std::vector<std::string> names;
    std::vector<std::string> fields;
    AssessedRecord record;
    // An unknown column records a failure as well as returning an empty text. Without that, a test
    // expecting an empty field would pass on a misspelt column name.
    std::string field(const std::string& name) const {
        for (std::size_t i = 0; i < names.size(); ++i)
            if (names[i] == name) return fields[i];
        ADD_FAILURE() << "no column " << name;
        return "";
    }
};

// The golden case of the methods: D 30, t .375, d .15, L 8, SMYS 52 000, F 1.
const std::vector<std::string> kLetterHeader = {"MAOP", "D", "t", "SMYS", "F", "d", "L"};
// The values stand in the order of kLetterHeader, and the tests below change them by index: 4 is
// F, 5 is d and 6 is L. Moving a column means changing those indices too.
const std::vector<std::string> kGolden = {"1000", "30", ".375", "52000", "1", ".15", "8"};

// Takes one record through header matching, assessment and output. Names and fields are made from
// the same map and options, which is what lets Row::field pair them by position. A header fault is
// reported but does not stop the test.
Row assessed(const std::vector<std::string>& header, std::vector<std::string> values, const BatchOptions& options) {
    setUpArithmetic();
    const HeaderMatch m = matchHeader(header, options);
    EXPECT_TRUE(m.errors.empty()) << (m.errors.messages.empty() ? "" : m.errors.messages[0]);
    AssessedRecord r = assessRecord(InputRecord{std::move(values), 2}, m.map, options, std::nullopt);
    return {outputColumnNames(m.map, options), outputFields(r, m.map, options), r};
}

TEST(MethodsStep, TheDefaultAddsNothing) {
    const BatchOptions plain;
    const HeaderMatch m = matchHeader(kLetterHeader, plain);
    const std::vector<std::string> names = outputColumnNames(m.map, plain);
    EXPECT_EQ(names.back(), "error_in");
    EXPECT_EQ(outputColumnNames(m.map, withMethods("classic")), names);
}

// Two methods with five columns each, and the two governing columns, make the 12 added ones. They
// follow error_in, and modified comes before dnv although the list names dnv first, so the order
// of the columns does not depend on that of --methods.
TEST(MethodsStep, ColumnsOfTheChosenMethodsOnly) {
    const BatchOptions o = withMethods("dnv,modified");
    const HeaderMatch m = matchHeader(kLetterHeader, o);
    const std::vector<std::string> names = outputColumnNames(m.map, o);
    const std::vector<std::string> added(names.end() - 12, names.end());
    EXPECT_EQ(added, (std::vector<std::string>{"Pf_modified", "P_safe_modified", "ERF_modified", "verdict_modified",
                                               "valid_modified", "Pf_dnv", "P_safe_dnv", "ERF_dnv", "verdict_dnv",
                                               "valid_dnv", "governing", "ERF_governing"}));
    EXPECT_EQ(names[names.size() - 13], "error_in");
}

// The added figures are written so that reading them back gives the same double. That is why
// std::stod is compared for equality here, with no tolerance, against a direct call of the method.
TEST(MethodsStep, FiguresAsShortestTextsBesideTheClassicColumns) {
    BatchOptions o = withMethods("all");
    o.methods.smts = "66700";
    const Row r = assessed(kLetterHeader, kGolden, o);
    EXPECT_EQ(r.field("P_safe"), "1183");  // the classic column as the screen shows it
    methods::MethodInputs in;
    // These are the numbers of kGolden, in the same order. A change to one has to be made in the
    // other, or the comparisons below fail.
    in.in = {1000, 30, .375, 52000, 1, .15, 8};
    in.SMTS = 66700;
    const auto modified = methods::modifiedMethod(in), dnv = methods::dnvMethod(in);
    EXPECT_EQ(std::stod(r.field("Pf_modified")), modified.Pf);
    EXPECT_EQ(r.field("Pf_modified"), "1219.2864952322159");
    EXPECT_EQ(std::stod(r.field("P_safe_dnv")), dnv.Psafe);
    EXPECT_EQ(r.field("ERF_dnv"), erfText(1000, dnv.Psafe));
    EXPECT_EQ(r.field("verdict_dnv"), "safe");
    EXPECT_EQ(r.field("valid_dnv"), "yes");
    // A method that lacks an input it needs says so in its valid column and leaves its figures
    // empty. The other methods of the record are still assessed.
    EXPECT_EQ(r.field("valid_effective-area"), "not-applicable: no profile");
    EXPECT_EQ(r.field("Pf_effective-area"), "");
    // With no --governing given the classic method governs, so ERF_governing repeats the classic
    // ERF text.
    EXPECT_EQ(r.field("governing"), "classic");
    EXPECT_EQ(r.field("ERF_governing"), r.field("ERF"));
}

// Three kinds of text are told apart. "no:" marks a result outside the method's limits, whose
// figures are still written; "not-applicable:" an input that is absent; "invalid:" inputs that
// allow no result. The last two leave the figures empty.
TEST(MethodsStep, ValidityTexts) {
    BatchOptions o = withMethods("modified,dnv,pcorrc");
    std::vector<std::string> deep = kGolden;
    deep[5] = ".32";  // above 0.8t and 0.85t
    const Row r = assessed(kLetterHeader, deep, o);
    EXPECT_EQ(r.field("valid_modified"), "no: d > 0.8t");
    EXPECT_NE(r.field("Pf_modified"), "");
    // The depth is also beyond dnv's limit, .85 x .375 = .31875, but the missing SMTS is what the
    // text reports.
    EXPECT_EQ(r.field("valid_dnv"), "not-applicable: no SMTS");
    EXPECT_EQ(r.field("Pf_dnv"), "");
    std::vector<std::string> through = kGolden;
    // With t = .375 the remaining wall would be -.025. Only the added method is invalid by this;
    // the record keeps its status.
    through[5] = ".4";  // beyond the wall
    o.methods.smts = "66700";
    const Row beyond = assessed(kLetterHeader, through, o);
    EXPECT_EQ(beyond.field("valid_pcorrc"), "invalid: d is deeper than the wall: t - d is negative");
    EXPECT_EQ(beyond.field("P_safe_pcorrc"), "");
    EXPECT_EQ(beyond.field("status"), "ok");  // the classic assessment is the record's
}

// The four sources are given four different strengths, so each result shows which one was used:
// about 66,717 psi from the column, 66,000 from the row's grade, 70,000 from the option and 75,000
// from the option's grade.
TEST(MethodsStep, SmtsFromColumnGradeOptionInThatOrder) {
    BatchOptions o = withMethods("dnv");
    o.methods.smts = "70000";
    o.methods.grade = "X60";
    const std::vector<std::string> header = {"MAOP", "D", "t", "SMYS", "F", "d", "L", "UTS [MPa]", "Grade"};
    // The lambda holds the options by reference, so the resets between the calls below take effect
    // on the next call. An empty cell counts as not given and passes the choice on to the next
    // source.
    auto smtsOfRow = [&](std::string uts, std::string grade) {
        std::vector<std::string> values = kGolden;
        values.push_back(std::move(uts));
        values.push_back(std::move(grade));
        return assessed(header, values, o).record.methods.SMTS;
    };
    EXPECT_DOUBLE_EQ(smtsOfRow("460", "X52").value(), 460e6 / 6894.757293168361);
    EXPECT_EQ(smtsOfRow("", "X52"), 66000);
    EXPECT_EQ(smtsOfRow("", ""), 70000);
    o.methods.smts.reset();
    EXPECT_EQ(smtsOfRow("", ""), 75000);  // X60
    o.methods.grade.reset();
    EXPECT_FALSE(smtsOfRow("", ""));

    // A cell that is filled but cannot be read makes the method invalid and is quoted with its
    // column. It is not treated like an empty cell, which would lead to "not-applicable: no SMTS"
    // here, as both options have been reset.
    std::vector<std::string> bad = kGolden;
    bad.push_back("46x");
    bad.push_back("");
    EXPECT_EQ(assessed(header, bad, o).field("valid_dnv"), "invalid: column \"UTS [MPa]\": \"46x\" is not a number");
    // The strength cell is emptied first, since the column comes before the grade and its fault
    // would be reported instead.
    bad[7] = "";
    bad[8] = "X52N";
    EXPECT_EQ(assessed(header, bad, o).field("valid_dnv"),
              "invalid: column \"Grade\": \"X52N\" is not an API 5L PSL1 grade");
}

// The unit is checked when the header is matched, before there is a record, so the fault belongs
// to the whole list and not to one row.
TEST(MethodsStep, AnSmtsColumnWithoutAPressureUnitIsAFault) {
    const HeaderMatch m = matchHeader({"MAOP", "D", "t", "SMYS", "F", "d", "L", "SMTS [mm]"}, withMethods("dnv"));
    ASSERT_EQ(m.errors.messages.size(), 1u);
    EXPECT_EQ(m.errors.messages[0], "column \"SMTS [mm]\": \"mm\" is not a unit of SMTS");
    // Without --methods the column is none of the batch's business.
    EXPECT_TRUE(matchHeader({"MAOP", "D", "t", "SMYS", "F", "d", "L", "SMTS [mm]"}, BatchOptions{}).errors.empty());
}

TEST(MethodsStep, GoverningPolicies) {
    BatchOptions o = withMethods("modified,dnv");
    o.methods.smts = "66700";
    std::vector<std::string> values = kGolden;
    values[4] = ".72";
    // Sets the policy in the shared options and assesses the values as they stand at the call, so
    // the changes to values[5] below count. The result is the method and its ERF joined by a
    // space.
    auto governing = [&](const char* policy) {
        std::string error;
        o.methods.governing = parseGoverning(policy, error).value();
        const Row r = assessed(kLetterHeader, values, o);
        return r.field("governing") + " " + r.field("ERF_governing");
    };
    // Taken before the depth is changed, this record supplies the ERF texts expected at d = .15.
    const Row r = assessed(kLetterHeader, values, o);
    EXPECT_EQ(governing("classic"), "classic " + r.field("ERF"));
    EXPECT_EQ(governing("dnv"), "dnv " + r.field("ERF_dnv"));
    // The least safe pressure: the classic 852 psi against modified 877.9, dnv 864.6.
    EXPECT_EQ(governing("least"), "classic " + r.field("ERF"));
    // In inches, .31 lies between .8 x .375 = .3 and .85 x .375 = .31875. A method outside its
    // limits is passed over by "least", even if its pressure is the lowest.
    values[5] = ".31";  // beyond the classic's 80 % and the modified's 0.8t, within dnv's 0.85t
    EXPECT_EQ(governing("least").substr(0, 4), "dnv ");
    values[5] = ".33";  // beyond every limit
    // With no method left to choose, both governing columns are empty and just the joining space
    // remains.
    EXPECT_EQ(governing("least"), " ");
}

TEST(MethodsStep, OptionsThatDoNotGoTogether) {
    // The option names are handed in and appear in the messages, so a fault is worded in terms of
    // what the user typed.
    const MethodNames names{"--methods", "--governing", "--smts", "--grade", "--dnv-model-factor", "--profile"};
    // Each call starts from fresh options, so no fault depends on an earlier one. The texts follow
    // the order of the names above, and those left out or empty count as not given.
    auto fault = [&](MethodTexts t) {
        BatchOptions o;
        return setMethodOptions(t, names, o);
    };
    EXPECT_EQ(fault({"modified", "dnv"}), "--governing: dnv is not among the methods of --methods");
    EXPECT_EQ(fault({"dnv,pcorc"}),
              "--methods: \"pcorc\" is not a method (classic, modified, effective-area, dnv, pcorrc, all)");
    EXPECT_EQ(fault({"all", "most"}), "--governing: \"most\" is neither classic, least nor a method");
    EXPECT_EQ(fault({"", "", "66700"}), "--smts needs --methods with a method beside the classic one");
    EXPECT_EQ(fault({"classic", "least"}), "--governing needs --methods with a method beside the classic one");
    EXPECT_EQ(fault({"dnv", "", "66,7"}), "--smts: \"66,7\" is not a number");
    EXPECT_EQ(fault({"dnv", "", "", "X99"}),
              "--grade: \"X99\" is not an API 5L PSL1 grade (B, X42, X46, X52, X56, X60, X65, X70, X80)");
    EXPECT_EQ(fault({"dnv", "", "", "", "1.5"}), "--dnv-model-factor: \"1.5\" is not a factor above 0 and at most 1");
    EXPECT_EQ(fault({"dnv", "", "", "", "", "p.csv"}), "--profile needs effective-area among --methods");
    EXPECT_EQ(fault({"effective-area", "", "", "", "", "/nonexistent/p.csv"}),
              "--profile: /nonexistent/p.csv: cannot read");
    // An empty message means success. "all" is read despite the blanks around it and gives 4
    // methods, the classic one not being counted.
    BatchOptions o;
    EXPECT_EQ(setMethodOptions({" all ", "least", "66700", "X52", ".8"}, names, o), "");
    EXPECT_EQ(o.methods.methods.size(), 4u);
    EXPECT_EQ(o.methods.governing.policy, GoverningPolicy::least);
    EXPECT_EQ(o.methods.dnvModelFactor, .8);
    // The same options are used again on purpose: "classic" has to replace the four methods set
    // before, not add to them.
    EXPECT_EQ(setMethodOptions({"classic"}, names, o), "");
    EXPECT_FALSE(o.methods.any());
}

TEST(MethodsStep, ProfilesFromTheirFile) {
    BatchOptions o;
    o.lengthUnit = LengthUnit::mm;
    std::string error;
    const auto p = readProfiles("Anomaly ID,Position,Depth [%]\nA,25.4,10\nA,0,20\nB,0,x\nB,1,5\n", "p.csv", o, error);
    ASSERT_TRUE(p) << error;
    EXPECT_EQ(p->depthUnit, Unit::percent);
    const auto* a = p->find(" A ");
    ASSERT_TRUE(a);
    ASSERT_EQ(a->stations.size(), 2u);
    EXPECT_EQ(a->stations[0].x, 0);  // in axial order
    EXPECT_EQ(a->stations[1].x, 1);  // 25.4 mm
    EXPECT_EQ(a->stations[0].depth, 20);
    EXPECT_EQ(p->find("B")->fault, "p.csv:4: column \"Depth [%]\": \"x\" is not a number");
    EXPECT_FALSE(p->find("C"));
    // Depths stay as written until the wall thickness is known: 20 percent of a .5 in wall is .1
    // in.
    const auto inInches = stationsInInches(*a, Unit::percent, .5);
    ASSERT_TRUE(inInches);
    EXPECT_EQ((*inInches)[0].depth, .1);

    // Without a header: ID, position, depth; depths in the list's unit.
    const auto plain = readProfiles("7,0,.1\n7,2,.1\n", "q.csv", BatchOptions{}, error);
    ASSERT_TRUE(plain) << error;
    EXPECT_EQ(plain->depthUnit, Unit::none);
    EXPECT_EQ(plain->find("7")->stations.size(), 2u);

    // A missing position column or an empty ID refuses the whole file, unlike a bad depth, which
    // is held under the ID of its anomaly.
    EXPECT_FALSE(readProfiles("ID,Where,Depth\n1,0,.1\n", "r.csv", o, error));
    EXPECT_EQ(error, "r.csv: no column gives the axial position (position, axial position, distance)");
    EXPECT_FALSE(readProfiles("ID,x,Depth\n,0,.1\n", "s.csv", o, error));
    EXPECT_EQ(error, "s.csv:2: column \"ID\" is empty");
}

TEST(MethodsStep, AnAnomalyTakesItsProfile) {
    BatchOptions o = withMethods("effective-area");
    std::string error;
    auto p = readProfiles("ID,x,depth\nML-1,0,0\nML-1,1,.2\nML-1,3,.2\nML-1,4,0\nML-2,0,.1\nML-2,1,?\n", "p.csv",
                          o, error);
    ASSERT_TRUE(p) << error;
    o.methods.profiles = std::make_shared<const Profiles>(std::move(*p));
    const std::vector<std::string> header = {"Feature ID", "MAOP", "D", "t", "SMYS", "F", "d", "L"};
    // The three IDs cover the three outcomes: ML-1 has a full profile, ML-2 has an unreadable
    // station, and ML-3 does not occur in the profile file.
    auto row = [&](const char* id) {
        return assessed(header, {id, "1000", "30", ".375", "52000", "1", ".2", "4"}, o);
    };
    const Row r = row("ML-1");
    const methods::Station stations[] = {{0, 0}, {1, .2}, {3, .2}, {4, 0}};
    methods::MethodInputs in;
    // The inputs are taken from the record itself, so the direct call differs from the batch in
    // nothing but the stations, which are written out above.
    in.in = r.record.inputs;
    EXPECT_EQ(r.record.methods.of(Method::effectiveArea).Pf, methods::effectiveAreaMethod(in, stations).Pf);
    EXPECT_EQ(r.field("ea_area"), ".6");  // .2*2 and two triangles of .1
    EXPECT_EQ(r.field("valid_effective-area"), "yes");
    EXPECT_EQ(row("ML-2").field("valid_effective-area"), "invalid: p.csv:7: column \"depth\": \"?\" is not a number");
    EXPECT_EQ(row("ML-3").field("valid_effective-area"), "not-applicable: no profile");

    // --profile needs the list's ID column.
    const HeaderMatch m = matchHeader(kLetterHeader, o);
    // Once profiles are set, a header without an ID column is a fault, because nothing would link
    // a row to its stations.
    ASSERT_EQ(m.errors.messages.size(), 1u);
    EXPECT_NE(m.errors.messages[0].find("--profile needs the ID of each anomaly"), std::string::npos);
}

// The records of a whole run through the batch, as named fields.
std::vector<std::map<std::string, std::string>> run(const std::string& csv, const BatchOptions& options) {
    // The batch reads and writes streams, so temporary files stand in for them. Each must be
    // rewound between writing and reading, or the reader starts at the end and finds nothing.
    std::FILE* in = std::tmpfile();
    std::fwrite(csv.data(), 1, csv.size(), in);
    std::rewind(in);
    std::FILE* out = std::tmpfile();
    TextSink sink(out, options);
    Diagnostics diagnostics;
    diagnostics.stream = std::tmpfile();
    const RunResult result = runBatch(in, sink, options, diagnostics);
    EXPECT_TRUE(result.fatal.empty()) << result.fatal;
    std::rewind(out);
    std::string text;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, out)) > 0;) text.append(buffer, n);
    for (std::FILE* f : {in, out, diagnostics.stream}) std::fclose(f);
    // A doubled quote inside a quoted field is one quote, and a comma there does not end the
    // field: "a ""b"", c",d gives two fields, a "b", c and d. Lines are cut before the quotes are
    // read, so a field must not contain a line break.
    auto split = [](const std::string& line) {  // fields as the batch quotes them
        std::vector<std::string> fields(1);
        bool quoted = false;
        for (std::size_t i = 0; i < line.size(); ++i) {
            const char c = line[i];
            if (quoted && c == '"' && i + 1 < line.size() && line[i + 1] == '"') fields.back() += line[++i];
            else if (c == '"') quoted = !quoted;
            else if (c == ',' && !quoted) fields.emplace_back();
            else fields.back() += c;
        }
        return fields;
    };
    std::stringstream lines(text);
    std::string line;
    std::getline(lines, line);
    const auto names = split(line);
    std::vector<std::map<std::string, std::string>> records;
    while (std::getline(lines, line)) {
        const auto fields = split(line);
        std::map<std::string, std::string>& r = records.emplace_back();
        // Pairing stops at the shorter of the two, so a field that was not written is absent from
        // the map and at() throws for it.
        for (std::size_t i = 0; i < names.size() && i < fields.size(); ++i) r[names[i]] = fields[i];
    }
    return records;
}

// A group's record takes the stepped profile of its members: A1 [1200, 1202]
// at .1, A3 [1203, 1204.5] at .15, A4 [1204.5, 1207.5] at .12 (3t = 1.125 in).
TEST(MethodsStep, AGroupTakesItsSteppedProfile) {
    BatchOptions o = withMethods("effective-area,dnv");
    o.methods.smts = "66000";
    std::string error;
    o.interaction = parseInteractionRule("3t", error);
    // The order is MAOP, D, t, SMYS, F, the first five quantities of the inputs, and the loop
    // relies on it when it fills pipeWide by index.
    const char* pipe[] = {"1000", "24", ".375", "52000", ".72"};
    for (std::size_t q = 0; q < 5; ++q) o.pipeWide[q] = pipe[q];
    const auto records = run("Feature ID,Odometer (ft),Orientation,Depth,Length,Width\n"
                             "A1,100,3:00,.1,2,1\nA3,100.25,3:15,.15,1.5,1\nA4,100.375,3:15,.12,3,1\n",
                             o);
    // The three members come first and the group's record last. Members have no profile of their
    // own, so the effective area method does not apply to them.
    ASSERT_EQ(records.size(), 4u);
    for (std::size_t k = 0; k < 3; ++k) EXPECT_EQ(records[k].at("valid_effective-area"), "not-applicable: no profile");
    const auto& group = records[3];
    ASSERT_EQ(group.at("record_kind"), "group");
    // Two stations at one position make a vertical step, and the zero depth from 1202 to 1203 is
    // the sound metal between A1 and A3. Positions are in inches: 100.25 ft is 1203.
    const methods::Station stepped[] = {{1200, .1}, {1202, .1}, {1202, 0}, {1203, 0}, {1203, .15},
                                        {1204.5, .15}, {1204.5, .12}, {1207.5, .12}};
    methods::MethodInputs in;
    // The box around the group is as deep as its deepest member, .15, and 1207.5 - 1200 = 7.5
    // long. It takes away 1.125 square inches, the steps just .2 + .225 + .36 = .785, hence the
    // higher pressure expected below.
    in.in = {1000, 24, .375, 52000, .72, .15, 7.5};
    const auto area = methods::effectiveAreaMethod(in, stepped);
    EXPECT_EQ(std::stod(group.at("Pf_effective-area")), area.Pf);
    EXPECT_GT(area.Pf, methods::rectangleMethod(in, .15, 7.5).Pf);  // better than the box
    EXPECT_EQ(group.at("ea_start"), shortestText(area.eaStart));
    EXPECT_EQ(group.at("ea_end"), shortestText(area.eaEnd));
    EXPECT_EQ(group.at("valid_dnv"), "yes");  // the group's SMTS is its first member's
}

// The README's example of the methods, its columns as the README shows them.
TEST(MethodsStep, TheReadmeExample) {
    BatchOptions o = withMethods("modified,dnv,pcorrc");
    o.methods.grade = "X52";
    std::string error;
    o.methods.governing = parseGoverning("least", error).value();
    // The null pointer leaves the wall thickness unset for the pipe as a whole; the loop skips it
    // and keeps the index of the others.
    const char* pipe[] = {"1000", "24", nullptr, "52000", ".72"};
    for (std::size_t q = 0; q < 5; ++q)
        if (pipe[q]) o.pipeWide[q] = pipe[q];
    std::FILE* in = std::fopen(PIPEVAL_EXAMPLES "/anomalies.csv", "rb");
    ASSERT_TRUE(in);
    std::string csv;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, in)) > 0;) csv.append(buffer, n);
    std::fclose(in);
    const char* const columns[] = {"Feature No.", "d", "L", "P_safe", "P_safe_modified", "P_safe_dnv", "valid_dnv",
                                   "P_safe_pcorrc", "governing", "ERF_governing"};
    std::vector<std::string> lines;
    for (const auto& r : run(csv, o)) {
        // Records with other statuses are left out, so the expected lines cover just the rows that
        // were assessed or ended in a runtime error.
        if (r.at("status") != "ok" && r.at("status") != "runtime-error") continue;
        std::string line;
        for (const char* c : columns) line += (line.empty() ? "" : ",") + r.at(c);
        lines.push_back(line);
    }
    // The least pressure governs row by row. For feature 4 dnv's 1058.2 is below the classic 1066,
    // so dnv governs and the ERF is 1000 / 1058.2 = 0.945; in the other three rows the classic
    // pressure is the lowest. The texts are compared in full, so a change in the last digit of a
    // figure fails the test.
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "2,.075,6,1170,1274.3868680284645,1253.7047763278945,yes,1368.7752498484413,classic,0.855",
                         "4,.13125,10,1066,1098.9259263086303,1058.195446252543,yes,1172.7975631070174,dnv,0.945",
                         "7,.225,20,944,1261.7845679155146,1155.394707670002,yes,1247.1954535379502,classic,1.059",
                         "8,.06,1,1560,1854.7012245684039,1816.775585973796,yes,1964.3080501426475,classic,0.641"}));
}

}  // namespace
}  // namespace pipeval::batch
