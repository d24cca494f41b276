// `pipeval compare --poe`: every new anomaly's probabilities of exceedance,
// growing at the rate its remaining life uses over the years to the line's
// next inspection, checked against the closed form worked here.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "batch/exceedance.h"
#include "engine/arithmetic_setup.h"
#include "engine/constants.h"
#include "support/shell_runs.h"

namespace {

using namespace pipeval::testing;
using pipeval::testing::Scratch;
using Record = std::map<std::string, std::string>;

// The string starts with a space and ends without one, so it is joined straight to "$P compare"
// and whatever follows must bring its own leading space. It leaves --poe out on purpose of the
// tests: each adds it, or omits it to see an option refused.
const std::string kExampleWithTolerance = std::string(" ") + PIPEVAL_EXAMPLES + "/run-2019.csv " + PIPEVAL_EXAMPLES +
                             "/run-2024.csv --maop 1000 --diameter 24 --smys 52000 --factor .72 "
                             "--old-date 2019-06-12 --new-date 2024-05-28 --tool-tolerance 10%@80%";

// Returns a copy of the first match. With no match the record is empty, so a caller's at() throws
// std::out_of_range and the test fails there, not on a figure compared with nothing.
Record byNewId(const std::vector<Record>& records, const std::string& id) {
    for (const Record& r : records)
        if (r.at("new_id") == id) return r;
    return {};
}

TEST(CompareExceedance, NewAnomaliesAtTheNextInspection) {
    // The expected figures are worked in this process by crossingOf and upperTail, while the shell
    // runs pipeval as a process of its own. The arithmetic therefore has to be set up here as
    // well, before either is called.
    pipeval::setUpArithmetic();
    const Outcome r = run("$P compare" + kExampleWithTolerance + " --poe");
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<Record> records = recordsOf(r.out);
    const std::string header = r.out.substr(0, r.out.find('\n'));
    // ends_with fixes both the order of the new columns and their place: they follow error, and
    // nothing comes after POE_note.
    EXPECT_TRUE(header.ends_with(",error,POE_80,POE_MAOP,POE_80_T,POE_MAOP_T,POE_note")) << header;
    EXPECT_NE(r.err.find("compare: probabilities of exceedance: POE_80_T and POE_MAOP_T after 3.96 years of growth "
                         "(to the next inspection)"),
              std::string::npos)
        << r.err;

    // A-214 governs the next inspection: 3.96 years at its rate and sigma.
    const Record a = byNewId(records, "A-214");
    // The closed form starts from the text the run printed for A-214, its rate and rate sigma
    // included, so it checks the probabilities against the output's own depth, length and wall.
    const double t = std::stod(a.at("new_t")), d = std::stod(a.at("new_d")), L = std::stod(a.at("new_L"));
    const double rate = std::stod(a.at("rate_used")), rateSigma = std::stod(a.at("rate_sigma"));
    // A tolerance of 10%@80% means that 80% of normal errors lie within 10% of the wall on either
    // side, which leaves 10% in each tail. The normal quantile at 90% is 1.28155, so sigma is 0.10
    // / 1.28155, about 0.078 of the wall.
    const double sigma = 10 / 1.2815515655446004 / 100 * t;
    // The product is 3.955. It stays unrounded here, as the 3.96 in the message is rounded for
    // reading and would shift the expected probabilities slightly.
    const double years = 0.5 * 7.91;
    const pipeval::Inputs pipe{1000, 24, t, 52000, 0.72, d, L};
    const pipeval::batch::Crossing c = pipeval::batch::crossingOf(pipe, L);
    // The checks of POE_MAOP and POE_MAOP_T below measure from c.depth, so the test stops here
    // unless the crossing found is one in depth.
    ASSERT_EQ(c.kind, pipeval::batch::Crossing::Kind::depth);
    using pipeval::batch::probabilityText;
    using pipeval::batch::upperTail;
    // The distance from the reported depth to the limit, counted in sigmas, goes to the upper tail
    // of the normal distribution. Both sides are compared as text through probabilityText, so they
    // must agree in every printed digit.
    EXPECT_EQ(a.at("POE_80"), probabilityText(upperTail((pipeval::K_DEEP * t - d) / sigma)));
    EXPECT_EQ(a.at("POE_MAOP"), probabilityText(upperTail((c.depth - d) / sigma)));
    // The depth moves on by rate times years. The sizing error and the growth error are taken as
    // independent, so their sigmas add as squares, and the rate's sigma is first multiplied by the
    // years to become a depth.
    const double later = d + rate * years, spread = std::hypot(sigma, years * rateSigma);
    EXPECT_EQ(a.at("POE_80_T"), probabilityText(upperTail((pipeval::K_DEEP * t - later) / spread)));
    EXPECT_EQ(a.at("POE_MAOP_T"), probabilityText(upperTail((c.depth - later) / spread)));
    EXPECT_EQ(byNewId(records, "A-201").at("POE_note").find("through the wall") != std::string::npos, true);
    // Old records alone have none.
    for (const Record& rec : records) {
        if (rec.at("status") != "missing") continue;
        EXPECT_EQ(rec.at("POE_MAOP"), "") << rec.at("old_id");
    }
}

TEST(CompareExceedance, HorizonMethodAndWhatNeedsWhat) {
    // Starting from 0 makes the first horizon count too: its probability has to be above zero.
    // Each later one must exceed the one before in the printed digits, since p is read back from
    // the output.
    double previous = 0;
    for (const char* years : {"1", "4", "10"}) {
        const Outcome r = run("$P compare" + kExampleWithTolerance + " --poe --poe-horizon " + years);
        ASSERT_EQ(r.status, 0) << r.err;
        const double p = std::stod(byNewId(recordsOf(r.out), "A-214").at("POE_MAOP_T"));
        EXPECT_GT(p, previous) << years;
        previous = p;
    }
    const std::string sampled = "$P compare" + kExampleWithTolerance + " --poe --poe-method montecarlo --samples 2000 --seed 3";
    // With the seed fixed, one thread and eight must print the same bytes, so the random numbers
    // an anomaly gets may not depend on which thread takes it or when.
    const Outcome one = run(sampled + " -j 1"), many = run(sampled + " -j 8");
    ASSERT_EQ(one.status, 0) << one.err;
    EXPECT_EQ(one.out, many.out);
    // The standard error columns stand directly behind the two MAOP probabilities. POE_80_T is
    // followed at once by POE_MAOP_T, so it has none even under Monte Carlo.
    EXPECT_NE(one.out.substr(0, one.out.find('\n')).find("POE_MAOP_SE,POE_80_T,POE_MAOP_T,POE_MAOP_T_SE,POE_note"),
              std::string::npos);

    // The first two pairs leave --poe out. The third gives it but keeps the default method, which
    // shows that --samples depends on the method and not on --poe alone.
    const std::pair<std::string, std::string> refusals[] = {
        {" --poe-horizon 5", "--poe-horizon needs --poe"},
        {" --tool-bias 2", "--tool-bias needs --poe"},
        {" --poe --samples 10", "--samples needs --poe-method montecarlo"},
    };
    for (const auto& [options, message] : refusals) {
        const Outcome r = run("$P compare" + kExampleWithTolerance + options);
        EXPECT_EQ(r.status, 2) << options;
        EXPECT_NE(r.err.find(message), std::string::npos) << r.err;
    }
    // The command is spelled out because kExampleWithTolerance already holds the tolerance whose
    // absence is tested. It gives --years in place of the two dates.
    const Outcome noTolerance = run("$P compare " + std::string(PIPEVAL_EXAMPLES) + "/run-2019.csv " +
                                    PIPEVAL_EXAMPLES + "/run-2024.csv --maop 1000 --diameter 24 --smys 52000 "
                                    "--factor .72 --years 5 --poe");
    EXPECT_NE(noTolerance.err.find("--poe needs --tool-tolerance"), std::string::npos) << noTolerance.err;
}

// The report traces the comparison's own --tool-tolerance and --horizon
// always, and the probabilities' options only in a run that gives them.
TEST(CompareExceedance, TheReportTracesTheOptionsOfTheRun) {
    const Scratch page(""), output("");
    const std::string report = " --report " + page.path() + " -o " + output.path();
    ASSERT_EQ(run("$P compare" + kExampleWithTolerance + report).status, 0);
    const std::string without = fileText(page.path());
    // The search takes in the whole table cell, tags included, so "--poe" cannot be found inside
    // "--poe-horizon", nor "--horizon" mistaken for part of a longer option.
    for (const char* option : {"--tool-tolerance", "--horizon", "--growth-rate"})
        EXPECT_NE(without.find("<td>" + std::string(option) + "</td>"), std::string::npos) << option;
    for (const char* option : {"--poe", "--poe-horizon", "--tool-bias", "--samples"})
        EXPECT_EQ(without.find("<td>" + std::string(option) + "</td>"), std::string::npos) << option;
    ASSERT_EQ(run("$P compare" + kExampleWithTolerance + " --poe" + report).status, 0);
    const std::string with = fileText(page.path());
    // This run gives --poe and none of the other three, yet all four have a row: once
    // probabilities are asked for, the options left at their defaults are traced as well.
    for (const char* option : {"--poe", "--poe-horizon", "--tool-bias", "--samples"})
        EXPECT_NE(with.find("<td>" + std::string(option) + "</td>"), std::string::npos) << option;
}

// --segments on compare: the new run's joints (its welds, its distance unit),
// every new anomaly in one of them with the figures of the output; the
// report gains the chart along the line and the ranked list.
TEST(CompareExceedance, SegmentsAndTheReport) {
    const Scratch segments(""), page(""), output("");
    const std::string files = " --segments " + segments.path() + " --report " + page.path() + " -o " + output.path();
    const Outcome r = run("$P compare" + kExampleWithTolerance + " --poe --segment 100ft" + files);
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string csv = fileText(segments.path());
    EXPECT_EQ(csv.substr(0, csv.find('\n')), "kind,from,to,upstream_weld,anomalies,POE_80,POE_MAOP,POE_80_T,POE_MAOP_T");
    const std::vector<Record> rows = recordsOf(csv), records = recordsOf(fileText(output.path()));
    ASSERT_GE(rows.size(), 3u);
    EXPECT_EQ(rows[0].at("from") + " " + rows[0].at("upstream_weld"), "3.92 W010");  // the new run's first weld
    // Joints come first in the table and the fixed-length segments after them, so the last row is
    // a 100 ft segment, here from 300 to 400.
    EXPECT_EQ(rows.back().at("kind") + " " + rows.back().at("from") + " " + rows.back().at("to"), "segment 300 400");
    std::size_t inJoints = 0, withFigures = 0;
    // Segments divide the same line a second time, so adding their counts would take anomalies
    // twice. The joints alone must add up to the number of records that have figures.
    for (const Record& row : rows) inJoints += row.at("kind") == "joint" ? std::stoul(row.at("anomalies")) : 0;
    for (const Record& rec : records) withFigures += rec.at("POE_80").empty() ? 0 : 1;
    EXPECT_EQ(inJoints, withFigures);
    // A joint of one anomaly has that anomaly's figures.
    std::size_t single = 0;
    for (const Record& row : rows) {
        // A joint may have no end, and std::stod throws on an empty string, so such a row is
        // passed over before its limits are read.
        if (row.at("kind") != "joint" || row.at("anomalies") != "1" || row.at("to").empty()) continue;
        const double from = std::stod(row.at("from")), to = std::stod(row.at("to"));
        for (const Record& rec : records) {
            if (rec.at("POE_80").empty()) continue;
            const double at = std::stod(rec.at("new_distance"));
            // A joint owns its start but not its end, so an anomaly exactly at a weld belongs to
            // the joint that begins there and is matched once.
            if (at < from || at >= to) continue;
            EXPECT_EQ(rec.at("POE_MAOP_T"), row.at("POE_MAOP_T")) << row.at("from");
            ++single;
        }
    }
    // Without this count the loops above could pass without comparing a single pair.
    EXPECT_GT(single, 0u);
    const std::string html = fileText(page.path());
    const auto comparison = html.find("<h2>Comparison with"), poe = html.find("<h2>Probabilities of exceedance</h2>");
    ASSERT_NE(poe, std::string::npos);
    // This also proves that the comparison section exists: if it were not found, its position
    // would be npos, the largest value, and could not be below poe.
    EXPECT_LT(comparison, poe);
    EXPECT_NE(html.find("at the horizon</text>"), std::string::npos) << "the chart at the next inspection";
    EXPECT_NE(html.find("<th>POE_80_T</th><th>POE_MAOP_T</th></tr>"), std::string::npos) << "the ranked list";
    for (const char* option : {"--segments", "--segment", "--poe-threshold"})
        EXPECT_NE(html.find("<td>" + std::string(option) + "</td>"), std::string::npos) << "traced: " << option;

    // A weld assessed too (--assess-type) is a weld of the tally, as assess
    // has it, and the anomalies after it keep their own figures.
    std::string list = fileText(std::string(PIPEVAL_EXAMPLES) + "/run-2024.csv");
    const std::string weld = "W020,43.78,GW,,,0.375,,,";
    ASSERT_NE(list.find(weld), std::string::npos);
    // The replacement fills two empty fields of the W020 row with 5 and 1.0 and leaves its name,
    // distance and type alone. The assertion before it matters, because replace throws when given
    // npos as a position.
    list.replace(list.find(weld), weld.size(), "W020,43.78,GW,,,0.375,5,1.0,");
    const Scratch assessedWeld(list), again("");
    // The new run's path is left off the end so that the two runs below differ in that file alone;
    // the old run has to be named first.
    const std::string pair = " --segments " + again.path() + " -o " + output.path() + " " + PIPEVAL_EXAMPLES +
                             "/run-2019.csv ";
    const std::string rest = " --maop 1000 --diameter 24 --smys 52000 --factor .72 --old-date 2019-06-12 "
                             "--new-date 2024-05-28 --tool-tolerance 10%@80% --poe --assess-type ML,GW";
    ASSERT_EQ(run("$P compare" + pair + PIPEVAL_EXAMPLES + "/run-2024.csv" + rest).status, 1);  // welds without a depth
    // Both runs write their segments to the same path, so the first table must be read before the
    // second run replaces it.
    const std::string plain = fileText(again.path());
    ASSERT_EQ(run("$P compare" + pair + assessedWeld.path() + rest).status, 1);
    EXPECT_EQ(fileText(again.path()), plain);

    for (const char* options : {" --segments x.csv", " --poe-threshold .01"}) {
        const Outcome bad = run("$P compare" + kExampleWithTolerance + options);
        EXPECT_EQ(bad.status, 2) << options;
        EXPECT_NE(bad.err.find("needs --poe"), std::string::npos) << bad.err;
    }
}

}  // namespace

// `pipeval assess --tool-tolerance` through the real binary.
namespace {

using pipeval::testing::Outcome;
using pipeval::testing::Scratch;

// The rows differ in depth alone, and with a wall of 1 the depth is also the fraction of the wall.
// There is no distance column, which SegmentsAndTheReport relies on for its refusal.
const std::string kCalls = "MAOP,D,t,SMYS,F,d,L\n"
                           "1000,24,1,52000,.72,.5,4\n1000,24,1,52000,.72,.6,4\n"
                           "1000,24,1,52000,.72,.7,4\n1000,24,1,52000,.72,.8,4\n";

// Values stay as text in row order, so a test sees the printed form, such as "0.1000", and not
// just the number. A column that is absent makes at() throw.
std::vector<std::string> column(const std::string& csv, const std::string& name) {
    std::vector<std::string> values;
    for (const auto& r : recordsOf(csv)) values.push_back(r.at(name));
    return values;
}

TEST(AssessExceedance, ColumnsFormsAndUsage) {
    const Scratch list(kCalls);
    const Outcome r = run("$P assess -q --tool-tolerance 10%@80% " + list.path());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.substr(0, r.out.find('\n')),
              "MAOP,D,t,SMYS,F,d,L,P,A,P_safe,verdict,action,ERF,depth_over_80,depth_under_10,maop_above_P,"
              "depth_allowed,depth_allowed_A,length_allowed,length_allowed_A,status,error,error_in,POE_80,POE_MAOP,"
              "POE_note");
    // Sigma is 0.078, so the depths .5, .6, .7 and .8 lie 3.84, 2.56, 1.28 and 0 sigmas below the
    // limit of 0.8. The last is exactly one half. The smallest is printed with an exponent, where
    // four decimals would leave 0.0001.
    EXPECT_EQ(column(r.out, "POE_80"), (std::vector<std::string>{"6.04e-05", "0.0052", "0.1000", "0.5000"}));
    const Outcome json = run("$P assess -q --format jsonl --tool-tolerance 10%@80% " + list.path());
    EXPECT_NE(json.out.find("\"POE_80\":\"6.04e-05\""), std::string::npos) << json.out;
    // Five years at 1% of the wall take the first depth from .5 to .55, and the growth sigma
    // becomes 5 x 0.005 = 0.025. Combined with 0.078 the spread is 0.082, so the limit is 3.05
    // sigmas away and the upper tail is 0.00114.
    const Outcome later = run("$P assess -q --tool-tolerance 10%@80% --growth-rate 1%/y --growth-sigma 0.5%/y "
                              "--horizon 5 " + list.path());
    EXPECT_EQ(column(later.out, "POE_80_T")[0], "0.0011");  // 1.140e-03
    // Without the options nothing changes.
    const Outcome plain = run("$P assess -q " + list.path());
    EXPECT_EQ(plain.out.find("POE_"), std::string::npos);

    // The cases cover options given without the one they depend on and values that cannot be used.
    // For the latter the message quotes the value as typed.
    const std::pair<std::string, std::string> refusals[] = {
        {"--horizon 5", "--horizon needs --tool-tolerance"},
        {"--tool-bias 2", "--tool-bias needs --tool-tolerance"},
        {"--segments x.csv", "--segments needs --tool-tolerance"},
        {"--tool-tolerance 10% ", "--tool-tolerance: \"10%\": a sizing tolerance"},
        {"--tool-tolerance 10%@80% --growth-rate 1%/y", "--growth-rate needs --horizon"},
        {"--tool-tolerance 10%@80% --poe-threshold 2", "--poe-threshold: \"2\": a probability above 0 and below 1"},
        {"--tool-tolerance 10%@80% --segment 100m", "--segment needs --segments"},
    };
    for (const auto& [options, message] : refusals) {
        const Outcome bad = run("$P assess -q " + options + " " + list.path());
        EXPECT_EQ(bad.status, 2) << options;
        EXPECT_NE(bad.err.find(message), std::string::npos) << bad.err;
    }
}

// The same figures whatever the number of threads, Monte Carlo too; groups of
// interacting anomalies get theirs.
TEST(AssessExceedance, ThreadsAndGroups) {
    std::string list = "MAOP,D,t,SMYS,F,d,L\n";
    // The cycles of 300, 23 and 17 share no factor and repeat together after 117300 rows, so all
    // 3000 rows differ and results put in the wrong order would show. Depths run from 0.05 to 0.27
    // in a wall of 0.375.
    for (int i = 0; i < 3000; ++i)
        list += std::to_string(800 + i % 300) + ",24,.375,52000,.72," + std::to_string(0.05 + (i % 23) * 0.01) + "," +
                std::to_string(2 + i % 17) + "\n";
    const Scratch file(list);
    const std::string command = "$P assess -q --tool-tolerance 10%@80% --length-tolerance-spec 0.5in@80% "
                                "--poe-method montecarlo --samples 300 --seed 9 " + file.path();
    const Outcome one = run(command + " -j 1"), many = run(command + " -j 8");
    ASSERT_EQ(one.status, 0) << one.err;
    EXPECT_EQ(one.out, many.out);
    EXPECT_NE(one.out.find("POE_MAOP_SE"), std::string::npos);

    // These dimensions are in millimetres: the wall of 9.525 is 0.375 in. Status 1 is accepted
    // below, since the concern here is the groups' figures; 2 is the status of a refused command.
    const Outcome grouped = run("$P assess -q --length-unit mm --maop 1000 --diameter 610 --wall 9.525 --smys 52000 "
                                "--factor .72 --tool-tolerance 10%@80% --interaction 3t " +
                                std::string(PIPEVAL_EXAMPLES) + "/interacting.csv");
    ASSERT_LE(grouped.status, 1) << grouped.err;
    std::size_t groups = 0;
    for (const auto& r : recordsOf(grouped.out))
        if (r.at("record_kind") == "group") {
            ++groups;
            EXPECT_FALSE(r.at("POE_80").empty());
        }
    EXPECT_GT(groups, 0u);
}

TEST(AssessExceedance, SegmentsAndTheReport) {
    const std::string tally = std::string(PIPEVAL_EXAMPLES) + "/tally.csv";
    const std::string pipe = " --maop 1000 --smys 52000 --factor .72 --diameter 24 --tool-tolerance 10%@80% ";
    const Scratch segments(""), report(""), out("");
    const Outcome r = run("$P assess -q" + pipe + "--segments " + segments.path() + " --segment 100m --report " +
                          report.path() + " -o " + out.path() + " " + tally);
    ASSERT_LE(r.status, 1) << r.err;
    const std::string csv = fileText(segments.path());
    EXPECT_EQ(csv.substr(0, csv.find('\n')), "kind,from,to,upstream_weld,anomalies,POE_80,POE_MAOP");
    const auto rows = recordsOf(csv);
    ASSERT_GE(rows.size(), 3u);
    EXPECT_EQ(rows[0].at("kind"), "joint");
    // Compared as text, so the trailing zeros of the list have to survive into the segment table.
    EXPECT_EQ(rows[0].at("from"), "0.800");  // the first weld, as the list writes it
    EXPECT_EQ(rows.back().at("kind"), "segment");
    std::size_t anomalies = 0;
    // Every kind of row but the segments is added, because segments cover the same anomalies
    // again.
    for (const auto& row : rows)
        if (row.at("kind") != "segment") anomalies += std::stoul(row.at("anomalies"));
    std::size_t assessed = 0;
    for (const auto& rec : recordsOf(fileText(out.path()))) assessed += rec.at("POE_80").empty() ? 0 : 1;
    EXPECT_EQ(anomalies, assessed) << "every assessed anomaly in one joint";
    const std::string html = fileText(report.path());
    EXPECT_NE(html.find("<h2>Probabilities of exceedance</h2>"), std::string::npos);
    EXPECT_NE(html.find("ranked by the largest of their probabilities"), std::string::npos);
    // The run gives just three of these options, --tool-tolerance, --segments and --segment. The
    // rest must be traced at their defaults.
    for (const char* option : {"--tool-tolerance", "--tool-bias", "--length-tolerance-spec", "--growth-rate",
                               "--growth-sigma", "--horizon", "--poe-method", "--samples", "--seed", "--segments",
                               "--segment", "--poe-threshold"})
        EXPECT_NE(html.find("<td>" + std::string(option) + "</td>"), std::string::npos) << "traced: " << option;
    EXPECT_NE(html.find("<th>ERF</th><th>POE_80</th><th>POE_MAOP</th><th>action</th>"), std::string::npos)
        << "the dig list's columns";

    // A list without log distances cannot be divided: status 2, no file at all.
    const Scratch list(kCalls);
    // The suffix gives a path that nothing has created, unlike a Scratch file, so finding it
    // afterwards would mean the refused run had written it. The same holds for the output path
    // made from it.
    const std::string missing = segments.path() + ".none";
    const Outcome bad = run("$P assess -q --tool-tolerance 10%@80% --segments " + missing + " -o " + missing +
                            ".out " + list.path());
    EXPECT_EQ(bad.status, 2);
    EXPECT_NE(bad.err.find("no log-distance column"), std::string::npos) << bad.err;
    EXPECT_FALSE(std::ifstream(missing).good());
    EXPECT_FALSE(std::ifstream(missing + ".out").good());
}

}  // namespace
