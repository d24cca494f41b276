// `pipeval assess --interaction` through the real binary: where the group
// records go, what they carry, and that a group's figures are the dialogue's
// for the box defect typed by hand.
#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/shell_runs.h"

namespace {

using namespace pipeval::testing;

const char* const kPipe = "--maop 1000 --diameter 24 --wall .375 --smys 52000 --factor .72";

// IDs, distances in feet, clock in each form; not sorted by distance. With
// 3t = 1.125 in: A1 ends 1 in before A3 begins, at 3:00 and 3:15 (0.57 in
// apart round the pipe); A4 begins where A3 ends, 2.5 in past A1 (a chain);
// A2 is far away; A5 lies on the inside at A1's place; A6 has no clock.
const char* const kList =
    "Feature ID,Odometer (ft),Orientation,Surface,Depth,Length,Width\n"
    "A1,100,3:00,EXT,.1,2,1\n"
    "A2,300,90\xC2\xB0,EXT,.2,1,1\n"
    "A3,100.25,3.25,EXT,.15,1.5,1\n"
    "A5,100,3:00,INT,.05,1,1\n"
    "A6,300.5,,EXT,.1,1,1\n"
    "A4,100.375,97.5deg,EXT,.12,3,1\n";

TEST(InteractionCommand, GroupRecordFollowsItsLastMemberAndEveryRecordIsKept) {
    Scratch list(kList);
    const Outcome r = run("$P assess " + std::string(kPipe) + " --interaction 3t " + list.path());
    ASSERT_EQ(r.status, 0) << r.err;
    const auto records = recordsOf(r.out);
    ASSERT_EQ(records.size(), 7u);
    const std::vector<std::string> ids = {"A1", "A2", "A3", "A5", "A6", "A4", ""};
    const std::vector<std::string> kinds = {"anomaly", "anomaly", "anomaly", "anomaly", "anomaly", "anomaly", "group"};
    const std::vector<std::string> groups = {"1", "", "1", "", "", "1", "1"};
    for (std::size_t i = 0; i < records.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(records[i].at("Feature ID"), ids[i]);
        EXPECT_EQ(records[i].at("record_kind"), kinds[i]);
        EXPECT_EQ(records[i].at("group_id"), groups[i]);
    }
    const auto& group = records[6];
    EXPECT_EQ(group.at("members"), "2:A1;4:A3;7:A4");
    EXPECT_EQ(group.at("Odometer (ft)"), "100");          // the first member's upstream end
    // d and L in inches as they stand: the group's own in the input's columns.
    EXPECT_EQ(group.at("Depth"), ".15");                    // the deepest member, A3
    EXPECT_EQ(group.at("Length"), "7.5");                   // 1200 in to A4's end at 1207.5 in
    EXPECT_EQ(group.count("d"), 0u);
    EXPECT_EQ(group.at("status"), "ok");
    EXPECT_EQ(records[4].at("group_note"), "not grouped: no clock position (column \"Orientation\" is empty)");
    EXPECT_EQ(records[1].at("group_note"), "");
}

TEST(InteractionCommand, AnySurfaceJoinsTheInsideAnomaly) {
    Scratch list(kList);
    const Outcome r = run("$P assess " + std::string(kPipe) + " --interaction 3t --interaction-any-surface " + list.path());
    ASSERT_EQ(r.status, 0) << r.err;
    const auto records = recordsOf(r.out);
    ASSERT_EQ(records.size(), 7u);
    EXPECT_EQ(records[3].at("group_id"), "1");
    EXPECT_EQ(records[6].at("members"), "2:A1;4:A3;5:A5;7:A4");
}

TEST(InteractionCommand, StandardInputGivesTheSameOutputAsTheFile) {
    Scratch list(kList);
    const std::string args = "$P assess " + std::string(kPipe) + " --interaction 3t -j 2";
    const Outcome fromFile = run(args + " " + list.path());
    const Outcome fromPipe = run("cat " + list.path() + " | " + args);
    const Outcome fromRedirect = run(args + " < " + list.path());
    ASSERT_EQ(fromFile.status, 0) << fromFile.err;
    EXPECT_EQ(fromPipe.out, fromFile.out);
    EXPECT_EQ(fromRedirect.out, fromFile.out);
    EXPECT_EQ(fromPipe.status, 0) << fromPipe.err;
}

TEST(InteractionCommand, FixedSpacings) {
    Scratch list(kList);
    struct Case {
        const char* rule;
        const char* members;
    };
    for (const Case& c : {Case{"1,.6", "2:A1;4:A3;7:A4"}, Case{"1,.5", "4:A3;7:A4"}}) {
        SCOPED_TRACE(c.rule);
        const Outcome r = run("$P assess " + std::string(kPipe) + " --interaction " + c.rule + " " + list.path());
        ASSERT_EQ(r.status, 0) << r.err;
        const auto records = recordsOf(r.out);
        ASSERT_EQ(records.size(), 7u);
        EXPECT_EQ(records[6].at("members"), c.members);
    }
}

TEST(InteractionCommand, FixedSpacingsInMillimetresOnDistancesInMetres) {
    // Rows 2 and 3 are 25.4 mm apart (10.050 m to 10.0754 m); row 4 is 74.6 mm further.
    Scratch list("Log distance [m],Clock position,Width [mm],Max. depth [mm],Length [mm]\n"
                 "10.000,6:00,20,2,50\n10.0754,6:00,20,3,50\n10.2,6:00,20,3,50\n");
    const std::string pipe = " --maop 70 --pressure-unit bar --diameter 610 --wall 9.5 --smys 359 --factor .72 ";
    const Outcome at = run("$P assess --length-unit mm" + pipe + "--interaction 25.4,25.4 " + list.path());
    ASSERT_EQ(at.status, 0) << at.err;
    const auto records = recordsOf(at.out);
    ASSERT_EQ(records.size(), 4u);
    EXPECT_EQ(records[2].at("members"), "2;3");
    EXPECT_EQ(records[3].at("group_id"), "");
    const Outcome under = run("$P assess --length-unit mm" + pipe + "--interaction 25.3,25.4 " + list.path());
    EXPECT_EQ(recordsOf(under.out).size(), 3u) << under.err;
    // 10.020 m to 10.0454 m is 25.4 mm, but 1.0000000000000568 in once the metres are converted.
    Scratch inexact("Log distance [m],Clock position,Width [mm],Max. depth [mm],Length [mm]\n"
                    "10.000,6:00,20,2,20\n10.0454,6:00,20,3,20\n");
    const Outcome slack = run("$P assess --length-unit mm" + pipe + "--interaction 25.4,25.4 " + inexact.path());
    ASSERT_EQ(slack.status, 0) << slack.err;
    const auto grouped = recordsOf(slack.out);
    ASSERT_EQ(grouped.size(), 3u) << slack.out;
    EXPECT_EQ(grouped[2].at("members"), "2;3");
}

TEST(InteractionCommand, ClockPositionsWithSecondsAreRead) {
    // An export's clock as h:mm:ss: A1 and A2 interact at 4:30 and 4:45.
    Scratch list("Feature ID,Log distance [m],Clock position,Width [in],Depth,Length\n"
                 "A1,10.000,4:30:00,1,.1,2\nA2,10.060,04:45:00,1,.12,2\nA3,50.000,10:00:00,1,.1,2\n");
    const Outcome r = run("$P assess " + std::string(kPipe) + " --interaction 3t " + list.path());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const auto records = recordsOf(r.out);
    ASSERT_EQ(records.size(), 4u);
    EXPECT_EQ(records[2].at("members"), "2:A1;3:A2");
    EXPECT_EQ(records[2].at("Clock position"), "4:38");  // the covering arc's centre
    for (const auto& record : records) EXPECT_EQ(record.at("group_note"), "");
}

TEST(InteractionCommand, AnomaliesThatCannotBePlacedAreNamedOnStandardError) {
    // 23 anomalies whose clock is not read, one without a width, one placed;
    // the first 20 named as the bad numbers are, then how many in all.
    std::string text = "Feature ID,Log distance [m],Clock position,Width [in],Depth,Length\n";
    for (int i = 0; i < 23; ++i) text += "B" + std::to_string(i) + "," + std::to_string(10 * i) + ",4h30,1,.1,2\n";
    text += "C1,300,3:00,,.1,2\nC2,400,3:00,1,.1,2\n";
    Scratch list(text);
    const Outcome r = run("$P assess " + std::string(kPipe) + " --interaction 3t " + list.path());
    EXPECT_EQ(r.status, 0) << r.err;
    std::istringstream lines(r.err);
    std::vector<std::string> err;
    for (std::string line; std::getline(lines, line);) err.push_back(line);
    ASSERT_EQ(err.size(), 21u) << r.err;
    EXPECT_EQ(err[0], list.path() + ":2: not grouped: clock \"4h30\" is not a clock position");
    EXPECT_EQ(err[19], list.path() + ":21: not grouped: clock \"4h30\" is not a clock position");
    EXPECT_EQ(err[20], list.path() + ": 24 assessed anomalies not grouped: where they lie could not be read "
                                     "(the first 20 shown)");
    const auto records = recordsOf(r.out);
    ASSERT_EQ(records.size(), 25u);
    EXPECT_EQ(records[23].at("group_note"), "not grouped: no width (column \"Width [in]\" is empty)");

    // A few: each named, and the count.
    Scratch few("Log distance [m],Clock position,Width [in],Depth,Length\n5,4h30,1,.1,2\n6,3:00,1,.1,2\n");
    const Outcome one = run("$P assess " + std::string(kPipe) + " --interaction 3t " + few.path());
    EXPECT_EQ(one.status, 0) << one.err;
    EXPECT_EQ(one.err, few.path() + ":2: not grouped: clock \"4h30\" is not a clock position\n" + few.path() +
                           ": 1 assessed anomaly not grouped: where it lies could not be read\n");
}

TEST(InteractionCommand, ListWithoutPlacesIsRefused) {
    Scratch list("MAOP,D,t,SMYS,F,d,L,Log distance [m]\n1000,24,.375,52000,.72,.1,6,10\n");
    const Outcome r = run("$P assess --interaction 6t " + list.path());
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("--interaction needs the clock of each anomaly"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("--interaction needs the width of each anomaly"), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
    const Outcome badRule = run("$P assess --interaction 3x " + list.path());
    EXPECT_EQ(badRule.status, 2);
    EXPECT_NE(badRule.err.find("3t, 6t"), std::string::npos) << badRule.err;
}

TEST(InteractionCommand, PlaceColumnsNamedOnTheCommandLineOrInAColumnsFile) {
    Scratch list("Dist,Oclock,W,Tag,d,L\n0,3:00,1,X1,.1,1\n1.5,3:00,1,X2,.1,1\n");
    Scratch columns("distance = Dist\n# the vendor's names\nwidth=\"W\"\nid=Tag\nd=d\n");
    const std::string pipe = std::string(kPipe) + " --interaction 3t ";
    const Outcome options = run("$P assess " + pipe + "--column distance=Dist --column width=W --column id=Tag " +
                                list.path());
    const Outcome file = run("$P assess " + pipe + "--columns " + columns.path() + " " + list.path());
    ASSERT_EQ(options.status, 0) << options.err;
    EXPECT_EQ(file.out, options.out) << file.err;
    const auto records = recordsOf(options.out);
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[2].at("members"), "2:X1;3:X2");
    const Outcome wrong = run("$P assess " + pipe + "--column distance=Distance " + list.path());
    EXPECT_EQ(wrong.status, 2);
    EXPECT_NE(wrong.err.find("--column distance=\"Distance\": no such column"), std::string::npos) << wrong.err;
}

TEST(InteractionCommand, TolerancesKeepTheReportedValuesAndAddTheAssessed) {
    Scratch list("MAOP,D,t,SMYS,F,d,L\n1000,24,.375,52000,.72,.1,6\n");
    const Outcome r = run("$P assess --depth-tolerance 10 --length-tolerance .5 " + list.path());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.substr(0, r.out.find(",P,")), "MAOP,D,t,SMYS,F,d,L,d,L");
    // .1 + 10 % of .375, and 6 + .5, after the reported .1 and 6.
    EXPECT_NE(r.out.find("\n1000,24,.375,52000,.72,.1,6,.1375,6.5,"), std::string::npos) << r.out;
    const Outcome json = run("$P assess --format jsonl --depth-tolerance 10 " + list.path());
    EXPECT_NE(json.out.find("\"d\":\".1\",\"L\":\"6\",\"d_2\":\".1375\""), std::string::npos) << json.out;
    const Outcome negative = run("$P assess --depth-tolerance -10 " + list.path());
    EXPECT_EQ(negative.status, 2);
    // With --length-unit mm the length tolerance is in mm: 25.4 mm adds 1 in to 6 in.
    Scratch metric("MAOP,D [mm],t [mm],SMYS,F,d [mm],L [mm]\n1000,609.6,9.525,52000,.72,2.54,152.4\n");
    const Outcome mm = run("$P assess --length-unit mm --length-tolerance 25.4 " + metric.path());
    ASSERT_EQ(mm.status, 0) << mm.err;
    EXPECT_NE(mm.out.find("\n1000,609.6,9.525,52000,.72,2.54,152.4,24,.375,.1,7,"), std::string::npos) << mm.out;
}

TEST(InteractionCommand, TheExampleOfTheReadme) {
    const Outcome r = run("$P assess --length-unit mm --maop 1000 --diameter 610 --wall 9.525 --smys 52000 "
                          "--factor .72 --interaction 3t " PIPEVAL_EXAMPLES "/interacting.csv");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, fileText(PIPEVAL_EXAMPLES "/interacting.assessed.csv"));
}

// The result screen's figures from a transcript of the dialogue.
std::map<std::string, std::string> screenFigures(const std::string& transcript) {
    std::map<std::string, std::string> f;
    std::smatch m;
    if (std::regex_search(transcript, m, std::regex(R"(INTERMEDIATE FACTOR  \(A\)= +([-0-9.]+))"))) f["A"] = m[1];
    if (std::regex_search(transcript, m, std::regex(R"(DESIGN PRESS.\(P\)= (\S+) PSI SAFE PRESS.\(P'\) = (\S+) PSI)"))) {
        f["P"] = m[1];
        f["P_safe"] = m[2];
    }
    if (std::regex_search(transcript, m, std::regex(R"(MAXIMUM DEPTH IS (\S+) In\. +A = +(\S+))"))) {
        f["depth_allowed"] = m[1];
        f["depth_allowed_A"] = m[2];
    }
    if (std::regex_search(transcript, m, std::regex(R"(MAX\. LENGTH IS +(\S+) In\. A = +(\S+))"))) {
        f["length_allowed"] = m[1];
        f["length_allowed_A"] = m[2];
    }
    return f;
}

TEST(InteractionCommand, GroupFiguresAreTheDialoguesForTheBoxDefect) {
    // A1, A3 and A4 make a box 7.5 in long, .15 in deep; the tolerances add
    // 10 % of .375 and 0.5 in. The dialogue is typed the group's own d and L
    // (texts that read back to the same doubles).
    Scratch list(kList);
    const Outcome batch = run("$P assess " + std::string(kPipe) +
                          " --interaction 3t --depth-tolerance 10 --length-tolerance .5 " + list.path());
    ASSERT_EQ(batch.status, 0) << batch.err;
    const auto group = recordsOf(batch.out).at(6);
    ASSERT_EQ(group.at("record_kind"), "group");
    EXPECT_NEAR(std::stod(group.at("d")), .1875, 1e-15);
    EXPECT_EQ(group.at("L"), "8");

    Scratch typed("1000\n24\n.375\n52000\n.72\n" + group.at("d") + "\n" + group.at("L") + "\n");
    const Outcome dialogue = run("$P < " + typed.path());
    const auto screen = screenFigures(dialogue.out);
    ASSERT_EQ(screen.size(), 7u) << dialogue.out;
    for (const auto& [name, value] : screen) EXPECT_EQ(group.at(name), value) << name;
}

}  // namespace
