// `pipeval compare` through the real binary: the worked example, every
// record of either list accounted for, depths in % of walls that differ,
// interacting anomalies, the welds, the formats and the usage errors.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "support/shell_runs.h"

namespace {

using namespace pipeval::testing;
using Records = std::vector<std::map<std::string, std::string>>;

// Runs pipeval through shell command lines and checks the exit status, the messages on standard
// error and the records parsed from the output. The pipe options are shared, and input and output
// files made for a test are Scratch objects whose paths are pasted into the command. The tests
// start from a stored example with known figures, go on to formats, refused options and small
// hand-made lists, and end with large random lists where only the accounting of input lines is
// checked.
const std::string kPipe = " --maop 1000 --diameter 24 --smys 52000 --factor .72";
const std::string kExample = std::string(" ") + PIPEVAL_EXAMPLES + "/run-2019.csv " + PIPEVAL_EXAMPLES +
                             "/run-2024.csv" + kPipe + " --old-date 2019-06-12 --new-date 2024-05-28";

// A record with a new id is found under that id only; the old id counts when the new one is empty.
// So "A-214" finds its pair, while "ML-112", the old half, finds nothing. The empty map returned
// then makes at() throw, which fails the test.
std::map<std::string, std::string> byId(const Records& records, const std::string& id) {
    for (const auto& r : records)
        if (r.at("new_id") == id || (r.at("new_id").empty() && r.at("old_id") == id)) return r;
    return {};
}

// Counts line ends, so a last line without one is not counted.
std::size_t lineCount(const std::string& text) { return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')); }

TEST(CompareCommand, TheWorkedExample) {
    const Outcome r = run("$P compare" + kExample);
    ASSERT_EQ(r.status, 0) << r.err;
    const Records records = recordsOf(r.out);
    // 26 old records and 27 new ones, 11 of them in pairs.
    EXPECT_EQ(records.size(), 26u + 27u - 11u);
    std::map<std::string, std::string> statusOf;
    // Keyed as in byId, by the new id or else the old one; a later record with the same key
    // overwrites the earlier.
    for (const auto& rec : records) statusOf[rec.at("new_id").empty() ? rec.at("old_id") : rec.at("new_id")] = rec.at("status");
    EXPECT_EQ(statusOf["A-214"], "matched");
    EXPECT_EQ(byId(records, "A-214").at("old_id"), "ML-112");
    for (const char* id : {"ML-107", "ML-108", "ML-113"}) EXPECT_EQ(statusOf[id], "missing") << id;
    for (const char* id : {"A-204", "A-208", "A-211", "A-213"}) EXPECT_EQ(statusOf[id], "new") << id;
    for (const char* id : {"GW-9", "W010", "VLV-1"}) EXPECT_EQ(statusOf[id], "skipped") << id;
    // ML-110 was split in two: the nearer pairs, the other says where it came from.
    EXPECT_EQ(byId(records, "A-210").at("old_id"), "ML-110");
    EXPECT_NE(byId(records, "A-211").at("note").find("old line 19 (ML-110)"), std::string::npos);
    // The replaced joint's anomalies are placed between the welds around it.
    EXPECT_NE(byId(records, "ML-107").at("note").find("changed section"), std::string::npos);
    // The rate of a pair, and the engine's figures of the new run.
    const auto a214 = byId(records, "A-214");
    EXPECT_EQ(a214.at("rate_basis"), "measured");
    EXPECT_EQ(a214.at("P_safe"), "1069");
    EXPECT_EQ(a214.at("T_MAOP"), "7.91");
    // 1444 days after the new date 2024-05-28, which is half of the 7.91 years in T_MAOP: 3.955 *
    // 365.25 = 1444.6.
    EXPECT_EQ(a214.at("inspect_by"), "2028-05-11");
    EXPECT_NE(r.err.find("compare: welds: 10 matched, 1 old only, 1 new only"), std::string::npos) << r.err;
    // The 4 new and 3 missing are the ids listed above. With the 11 pairs they make 18 of the 42
    // records; the other 24 lie outside these counts.
    EXPECT_NE(r.err.find("compare: anomalies: 11 matched, 4 new, 3 missing, 0 merged"), std::string::npos);
    EXPECT_NE(r.err.find("compare: next inspection: 2028-05-11"), std::string::npos);
    // The whole output is compared with the stored file, so a changed column, figure or row order
    // fails here until that file is updated too.
    EXPECT_EQ(r.out, fileText(std::string(PIPEVAL_EXAMPLES) + "/run-2024.compared.csv"));  // as the README shows it

    // One of them from standard input: the same output.
    const Outcome piped = run("cat " + std::string(PIPEVAL_EXAMPLES) + "/run-2019.csv | $P compare - " +
                              PIPEVAL_EXAMPLES + "/run-2024.csv" + kPipe + " --years 4.96");
    const Outcome files = run("$P compare " + std::string(PIPEVAL_EXAMPLES) + "/run-2019.csv " + PIPEVAL_EXAMPLES +
                              "/run-2024.csv" + kPipe + " --years 4.96");
    EXPECT_EQ(piped.status, 0);
    EXPECT_EQ(piped.out, files.out);
}

TEST(CompareCommand, WeldsFormatsAndFiles) {
    // The output file starts with other contents, so the look-up of A-214 in it below also shows
    // that -o replaced them.
    Scratch welds(""), out("old contents"), report(""), sheet("");
    const Outcome r = run("$P compare" + kExample + " --welds " + welds.path() + " -o " + out.path() + " --report " +
                          report.path());
    ASSERT_EQ(r.status, 0) << r.err;
    const Records weldRows = recordsOf(fileText(welds.path()));
    EXPECT_EQ(weldRows.size(), 12u);  // 11 welds in each run, 10 of them pairs
    EXPECT_EQ(fileText(welds.path()), fileText(std::string(PIPEVAL_EXAMPLES) + "/run-2024.welds.csv"));
    std::size_t matched = 0;
    for (const auto& w : weldRows) matched += w.at("status") == "matched";
    EXPECT_EQ(matched, 10u);
    EXPECT_EQ(byId(recordsOf(fileText(out.path())), "A-214").at("status"), "matched");
    const std::string page = fileText(report.path());
    // Only these texts are searched for: the layout of the page may change, but a reworded heading
    // fails.
    for (const char* part : {"Comparison with", "Old depth against new", "Depth rates of the pairs",
                             "Depth rate used along the line", "Odometer drift", "By remaining life"})
        EXPECT_NE(page.find(part), std::string::npos) << part;

    const Outcome jsonl = run("$P compare" + kExample + " --format jsonl");
    // One object a line and no header line, so the count equals the records of the worked example:
    // 26 + 27 - 11 = 42.
    EXPECT_EQ(lineCount(jsonl.out), 42u);
    EXPECT_NE(jsonl.out.find("\"below_floor\":true"), std::string::npos);
    const Outcome xlsx = run("$P compare" + kExample + " --format xlsx -o " + sheet.path() + ".xlsx");
    EXPECT_EQ(xlsx.status, 0) << xlsx.err;
    EXPECT_GT(fileText(sheet.path() + ".xlsx").size(), 1000u);
    // The suffix makes this a separate file beside the Scratch one, so the test removes it itself.
    std::remove((sheet.path() + ".xlsx").c_str());

    // A list that cannot be compared leaves -o as it was.
    Scratch noDistance("Depth,Length,WT\n.1,2,.375\n");
    // The output path still holds the result of the first run, which is what the check after this
    // one relies on.
    const Outcome bad = run("$P compare " + noDistance.path() + " " + PIPEVAL_EXAMPLES + "/run-2024.csv" + kPipe +
                            " --years 5 -o " + out.path());
    EXPECT_EQ(bad.status, 2);
    EXPECT_NE(bad.err.find("compare needs the distance of each anomaly"), std::string::npos) << bad.err;
    EXPECT_EQ(fileText(out.path()).substr(0, 6), "status");  // the earlier run's output, untouched
}

TEST(CompareCommand, UsageErrors) {
    const std::string lists = std::string(" ") + PIPEVAL_EXAMPLES + "/run-2019.csv " + PIPEVAL_EXAMPLES +
                              "/run-2024.csv" + kPipe;
    // Each case adds its options to a command whose lists and pipe values are valid, so the
    // refusal can come only from those options. The first adds nothing and leaves the time between
    // the runs unknown.
    const std::pair<const char*, const char*> cases[] = {
        {"", "give --old-date and --new-date, or --years"},
        {" --old-date 2019-06-12", "--new-date is missing"},
        {" --old-date 2024-06-12 --new-date 2019-05-28", "is not after --old-date"},
        {" --old-date 2019-02-30 --new-date 2024-05-28", "is not a date"},
        {" --years 5 --new-date 2024-05-28", "not both"},
        {" --years 5 --conservative", "--conservative needs --tool-tolerance"},
        {" --years 5 --growth-rate 0.2mm/y --growth percentile:90", "one rate or the other"},
        {" --years 5 --match-distance 0.3", "with its unit"},
        {" --years 5 --old-tool-tolerance 10%@80%", "needs --tool-tolerance"},
        {" --years 5 --install-date 1980-01-01", "needs the dates"},
        {" --years 5 --tool-tolerance 10%", "10%@80%"},
    };
    for (const auto& [options, message] : cases) {
        const Outcome r = run("$P compare" + lists + options);
        EXPECT_EQ(r.status, 2) << options;
        // A refused command must not have written part of a result first.
        EXPECT_EQ(r.out, "") << options;
        EXPECT_NE(r.err.find(message), std::string::npos) << options << ": " << r.err;
        EXPECT_NE(r.err.find("Try 'pipeval compare --help'"), std::string::npos) << options;
    }
    // A copy stands in for the new list, so that a --welds wrongly accepted would overwrite the
    // copy and not the example.
    Scratch copy(fileText(std::string(PIPEVAL_EXAMPLES) + "/run-2024.csv"));
    const Outcome replaces = run("$P compare " + std::string(PIPEVAL_EXAMPLES) + "/run-2019.csv " + copy.path() + kPipe +
                                 " --years 5 --welds " + copy.path());
    EXPECT_EQ(replaces.status, 2);
    EXPECT_NE(replaces.err.find("--welds " + copy.path() + ": the same file as NEW " + copy.path()), std::string::npos)
        << replaces.err;
    EXPECT_EQ(fileText(copy.path()), fileText(std::string(PIPEVAL_EXAMPLES) + "/run-2024.csv"));
    // Standard input can be read only once, so it cannot serve as both lists.
    const Outcome both = run("$P compare - -" + kPipe + " --years 5");
    EXPECT_EQ(both.status, 2);
    EXPECT_NE(both.err.find("only one of OLD and NEW"), std::string::npos);
}

// Depths in % of the wall convert with each run's own wall for the joint;
// a bad record of either run is kept, and the exit status says so.
TEST(CompareCommand, PercentOfWallsThatDifferAndBadRecords) {
    // The wall stands only on the weld records; the anomalies leave it blank and take it from
    // their joint.
    Scratch oldList("Feature ID,Distance [m],Type,WT [mm],Depth [%t],Length [in],Clock\n"
                    "W1,0,Girth weld,9.525,,,\nA1,5,Metal loss,,40,2,3:00\nW2,12,Girth weld,9.525,,,\n"
                    "A2,15,Metal loss,,3o,2,3:00\nW3,24,Girth weld,9.525,,,\n");
    // The wall is now .5 in, given in another unit. Compared as percentages the pair would seem to
    // shrink from 40 to 32, though the depth grew from .15 to .16 in.
    Scratch newList("Feature ID,Distance [m],Type,WT [in],Depth [%t],Length [in],Clock\n"
                    "V1,0,Girth weld,.5,,,\nB1,5.02,Metal loss,,32,2,3:10\nV2,12,Girth weld,.5,,,\n"
                    "V3,24,Girth weld,.5,,,\n");
    const Outcome r = run("$P compare " + oldList.path() + " " + newList.path() + kPipe + " --years 5");
    // Status 1 means the comparison was made but a record was bad; the refused commands above give
    // 2.
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find(":5: column \"Depth [%t]\": \"3o\" is not a number"), std::string::npos) << r.err;
    const Records records = recordsOf(r.out);
    const auto b1 = byId(records, "B1");
    EXPECT_EQ(b1.at("old_d"), ".15");  // 40 % of 9.525 mm
    EXPECT_EQ(b1.at("new_d"), ".16");  // 32 % of .5 in
    EXPECT_EQ(b1.at("depth_rate"), ".0020000000000000018");  // (.16 - .15) / 5 in doubles
    EXPECT_EQ(byId(records, "A2").at("status"), "invalid");
    // Only A1 and B1 share a record. The welds of the two runs stay separate records here, even
    // where they match.
    EXPECT_EQ(records.size(), 5u + 4u - 1u);
}

// With --interaction the groups are compared as their box defects, their
// members as themselves.
TEST(CompareCommand, GroupsComparedAsBoxDefectsAndMembers) {
    const std::string header = "Feature ID,Log distance [m],Feature type,Clock position,Depth,Length,Width\n";
    // A and B lie 0.04 m apart, or 1.57 in. Less their 1 in length that leaves a gap of .57 in,
    // within the 3t limit of 3 * .375 = 1.125 in, so they form a group. The new list keeps the
    // same spacing, with its odometer 0.5 m further on.
    Scratch oldList(header + "GW-1,0,Girth weld,,,,\nA,5.00,Metal loss,3:00,.10,1,1\nB,5.04,Metal loss,3:00,.12,1,1\n"
                             "GW-2,12,Girth weld,,,,\n");
    Scratch newList(header + "GW-1,0.5,Girth weld,,,,\nA2,5.51,Metal loss,3:00,.11,1,1\nB2,5.55,Metal loss,3:00,.14,1,1\n"
                             "GW-2,12.5,Girth weld,,,,\n");
    const Outcome r = run("$P compare " + oldList.path() + " " + newList.path() + kPipe +
                          " --wall .375 --years 5 --interaction 3t");
    ASSERT_EQ(r.status, 0) << r.err;
    const Records records = recordsOf(r.out);
    std::size_t groups = 0;
    for (const auto& rec : records) {
        if (rec.at("record_kind") != "group") continue;
        ++groups;
        EXPECT_EQ(rec.at("status"), "matched");
        EXPECT_EQ(rec.at("old_members"), "3:A;4:B");
        EXPECT_EQ(rec.at("new_members"), "3:A2;4:B2");
        // The group takes the depth of its deepest member: .14 of .11 and .14.
        EXPECT_EQ(rec.at("new_d"), ".14");
    }
    // Without this count the loop would also pass if no group had been written.
    EXPECT_EQ(groups, 1u);
    EXPECT_EQ(byId(records, "A2").at("old_id"), "A");
    EXPECT_EQ(byId(records, "B2").at("old_id"), "B");
}

// Every record of either input in exactly one output record, on random
// lists of 10 000 anomalies a run with welds, other features, bad records,
// and anomalies cut, added and moved.
TEST(CompareCommand, EveryRecordOfRandomListsAccountedFor) {
    // A fixed seed gives the same lists on each run, so a failure can be repeated.
    std::mt19937 random(23);
    std::uniform_real_distribution<double> unit(0, 1);
    const std::string header = "Feature ID,Distance [m],Type,WT [mm],Depth [%t],Length [mm],Clock,Surface\n";
    std::string oldText = header, newText = header;
    std::size_t oldRecords = 0, newRecords = 0;
    double at = 0;
    int anomalies = 0;
    char line[160];
    // With 20 anomalies a joint, 10000 of them fill 500 joints.
    for (int joint = 0; anomalies < 10000; ++joint) {
        const double length = 11 + 2 * unit(random);
        std::snprintf(line, sizeof line, "W%d,%.3f,Girth weld,9.525,,,,\n", joint, at);
        oldText += line;
        // The new odometer reads 0.4 % long and starts 1 m further on; the anomalies below are
        // moved by the same rule.
        std::snprintf(line, sizeof line, "W%d,%.3f,Girth weld,9.525,,,,\n", joint, at * 1.004 + 1);
        // The comma keeps the text and its count under one condition. They must change together,
        // since the counts are checked against the output at the end.
        if (joint % 50 != 7) newText += line, ++newRecords;  // a weld not reported now and then
        ++oldRecords;
        for (int k = 0; k < 20 && anomalies < 10000; ++k, ++anomalies) {
            // Drawn at random within the joint, so the records of a joint are not in order of
            // distance.
            const double x = at + length * unit(random);
            const int depth = 10 + static_cast<int>(50 * unit(random));
            const char* type = k % 37 == 5 ? "Valve" : "Metal loss";
            // Added after the digits, as in "35x", and only in the old list; the new record is
            // written without it.
            const char* bad = anomalies % 997 == 3 ? "x" : "";
            std::snprintf(line, sizeof line, "A%d,%.3f,%s,,%d%s,%d,%d:%02d,%s\n", anomalies, x, type, depth, bad,
                          10 + k, k % 12 + 1, 5 * (k % 12), k % 3 == 0 ? "INT" : "EXT");
            if (anomalies % 101 != 0) oldText += line, ++oldRecords;  // some only in the new run
            // Reuses the buffer, so the old record must have been appended before this. The new
            // anomaly is 2 points deeper and up to 5 cm further on than the odometer rule gives.
            std::snprintf(line, sizeof line, "A%d,%.3f,%s,,%d,%d,%d:%02d,%s\n", anomalies, x * 1.004 + 1 + 0.05 * unit(random),
                          type, depth + 2, 10 + k, k % 12 + 1, 5 * (k % 12), k % 3 == 0 ? "INT" : "EXT");
            if (anomalies % 89 != 0) newText += line, ++newRecords;  // some only in the old run
        }
        at += length;
    }
    Scratch oldList(oldText), newList(newText);
    const Outcome r = run("$P compare " + oldList.path() + " " + newList.path() + kPipe + " --years 5 -q");
    ASSERT_EQ(r.status, 1) << r.err;  // the bad depths
    const Records records = recordsOf(r.out);
    // Multisets, as a plain set would hide a line reported twice.
    std::multiset<std::string> oldLines, newLines;
    for (const auto& rec : records) {
        if (!rec.at("old_line").empty()) oldLines.insert(rec.at("old_line"));
        if (!rec.at("new_line").empty()) newLines.insert(rec.at("new_line"));
        ASSERT_FALSE(rec.at("old_line").empty() && rec.at("new_line").empty());
    }
    EXPECT_EQ(oldLines.size(), oldRecords);
    EXPECT_EQ(newLines.size(), newRecords);
    // Data lines run from 2, after the header, to the record count plus 1. Finding each once, with
    // the totals above equal, leaves no room for a lost, repeated or foreign line.
    for (std::size_t l = 2; l < oldRecords + 2; ++l) ASSERT_EQ(oldLines.count(std::to_string(l)), 1u) << l;
    for (std::size_t l = 2; l < newRecords + 2; ++l) ASSERT_EQ(newLines.count(std::to_string(l)), 1u) << l;
}

}  // namespace
