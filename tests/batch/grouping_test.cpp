// The two passes of --interaction without the pipeline: the places kept by
// the first, the records marked and the group records written by the
// second, with the second pass's preparation on several threads at once as
// the workers do it.
#include "batch/grouping.h"

#include <gtest/gtest.h>

#include <thread>

#include "batch/columns.h"
#include "batch/record.h"
#include "batch/run.h"
#include "engine/arithmetic_setup.h"

namespace pipeval::batch {
namespace {

// Keeps a copy of each record in order of arrival, so that the tests can check by index where a
// group record landed. The column map and the totals are ignored.
class Capture : public RecordSink {
public:
    void begin(const ColumnMap&) override {}
    void write(const AssessedRecord& r) override { records.push_back(r); }
    void end(const Totals&) override {}
    std::vector<AssessedRecord> records;
};

// The fields of each record in tally() follow this order. Distances are in metres but widths and
// lengths in inches, so gaps must be converted before they are compared with 3t.
const std::vector<std::string> kHeader = {"Feature ID", "Log distance [m]", "Clock position", "Width [in]", "t", "d", "L"};

// A 0.25 in wall, an anomaly every metre, and in every fourth metre a second
// one 19 mm after the first one's end (3t is 19.05 mm) and 5 minutes round.
std::vector<InputRecord> tally(std::size_t metres) {
    std::vector<InputRecord> records;
    std::size_t line = 2;
    for (std::size_t m = 0; m < metres; ++m) {
        const std::string at = std::to_string(m) + ".000";
        records.push_back({{"A" + std::to_string(m), at, "6:00", "1", ".25", ".05", "1"}, line++});
        if (m % 4 == 0)
            records.push_back({{"B" + std::to_string(m), std::to_string(m) + ".0444", "6:05", "1", ".25", ".1", "2"},
                               line++});
    }
    // Still assessed like the others, but it cannot be placed; being last, it gives the line
    // number expected in the report.
    records.push_back({{"C", "9999", "", "1", ".25", ".05", "1"}, line++});  // no clock
    return records;
}

TEST(Grouping, SecondPassOnManyThreadsWritesEachGroupAfterItsLastMember) {
    setUpArithmetic();
    BatchOptions options;
    options.pipeWide = {"1000", "24", std::nullopt, "52000", ".72", std::nullopt, std::nullopt};
    options.interaction = InteractionRule{3, 0, 0};
    const HeaderMatch match = matchHeader(kHeader, options);
    ASSERT_TRUE(match.errors.empty());
    std::vector<std::string> errors;
    const auto columns = matchPlaceColumns(match.map, options, errors);
    ASSERT_TRUE(columns) << errors.front();

    const std::vector<InputRecord> inputs = tally(400);
    PlaceCollector collector(options, 20);
    for (const InputRecord& in : inputs) collector.write(placeRecord(in, match.map, *columns, options, std::nullopt));
    const Grouping grouping = collector.plan();
    ASSERT_EQ(grouping.groups.size(), 100u);
    EXPECT_EQ(unplacedReport(grouping, "tally.csv"),
              "tally.csv:" + std::to_string(inputs.back().line) +
                  ": not grouped: no clock position (column \"Clock position\" is empty)\n"
                  "tally.csv: 1 assessed anomaly not grouped: where it lies could not be read\n");

    std::vector<AssessedRecord> records;
    for (const InputRecord& in : inputs) records.push_back(assessRecord(in, match.map, options, std::nullopt));
    Capture capture;
    GroupingSink sink(capture, grouping, *columns, options);
    sink.begin(match.map);
    std::vector<std::thread> workers;
    // Worker k takes records k, k + 4, k + 8 and so on, so each record is prepared once and no two
    // threads touch the same one. What they share is the sink.
    for (std::size_t k = 0; k < 4; ++k)
        workers.emplace_back([&, k] {
            setUpArithmetic();
            for (std::size_t i = k; i < records.size(); i += 4) sink.prepare(records[i]);
        });
    // All preparation ends before the first write; the writes then run on one thread in input
    // order.
    for (auto& w : workers) w.join();
    for (const AssessedRecord& r : records) sink.write(r);

    ASSERT_EQ(capture.records.size(), inputs.size() + 100);
    std::size_t groups = 0;
    for (std::size_t i = 0; i < capture.records.size(); ++i) {
        const AssessedRecord& r = capture.records[i];
        if (r.group.kind != RecordKind::group) continue;
        ++groups;
        SCOPED_TRACE(i);
        // A and B of a pair are adjacent in the input and the group record comes straight after B,
        // so the two records before it are its members.
        const AssessedRecord& first = capture.records[i - 2];
        const AssessedRecord& last = capture.records[i - 1];
        // Groups are numbered from 1 in the order they are written; 0 marks a record in no group.
        EXPECT_EQ(r.group.groupId, groups);
        EXPECT_EQ(first.group.groupId, groups);
        EXPECT_EQ(last.group.groupId, groups);
        EXPECT_EQ(r.group.members, std::to_string(first.input.line) + ":" + first.input.fields[0] + ";" +
                                       std::to_string(last.input.line) + ":" + last.input.fields[0]);
        // B's depth, the deeper of the two; A has .05.
        EXPECT_EQ(r.inputs.d, .1);
        // 1 in, 19 mm, 2 in; the distances of 400 m in inches carry rounding of 2e-12 in
        EXPECT_NEAR(r.inputs.L, (44.4 + 50.8) / 25.4, 1e-9);
        EXPECT_EQ(r.input.fields[1], first.input.fields[1]);
        // The group's safe pressure must be the engine's for the group's own d and L, not one
        // taken over from a member.
        EXPECT_EQ(r.outcome.Psafe.text.str(), assess(r.inputs).Psafe.text.str());
    }
    EXPECT_EQ(groups, 100u);
    EXPECT_EQ(capture.records.back().group.note,
              "not grouped: no clock position (column \"Clock position\" is empty)");
    EXPECT_EQ(capture.records[capture.records.size() - 2].group.groupId, 0u);  // A399
}

TEST(Grouping, RunOfAStreamWithoutADescriptor) {
    // A memory stream is copied through stdio and read twice.
    std::string csv = "MAOP,D,t,SMYS,F,d,L,distance,clock,width\n";
    // This row ends at 102 in and the third starts at 103, a gap of 1 in against a 3t of 1.125.
    // Their quarter hour is 1.57 in of arc on D 24, or 0.57 in less the half widths, so they
    // interact. The second row is 96 in past the third.
    csv += "1000,24,.375,52000,.72,.1,2,100,3:00,1\n";
    csv += "1000,24,.375,52000,.72,.2,1,200,3:00,1\n";
    csv += "1000,24,.375,52000,.72,.15,1,103,3:15,1\n";
    // The stream reads from the string's own memory, so csv must outlive it and stay unchanged
    // until it is closed.
    std::FILE* in = fmemopen(csv.data(), csv.size(), "r");
    ASSERT_NE(in, nullptr);
    BatchOptions options;
    options.interaction = InteractionRule{3, 0, 0};
    options.jobs = 2;
    Capture capture;
    Diagnostics diagnostics;
    diagnostics.inputName = "memory";
    const RunResult run = runBatch(in, capture, options, diagnostics);
    std::fclose(in);
    ASSERT_EQ(run.fatal, "");
    ASSERT_EQ(capture.records.size(), 4u);
    EXPECT_EQ(run.groups, 1u);
    EXPECT_EQ(capture.records[3].group.kind, RecordKind::group);
    // There is no ID column here, so members are named by line number alone.
    EXPECT_EQ(capture.records[3].group.members, "2;4");
    EXPECT_EQ(capture.records[3].inputs.L, 4);  // 100 to 104 in
    EXPECT_EQ(capture.records[3].inputs.d, .15);
    EXPECT_EQ(capture.records[1].group.groupId, 0u);
}

}  // namespace
}  // namespace pipeval::batch
