// A tally as inspection exports give it (girth welds and anomalies mixed, the
// wall once per joint in mm, depth in %t, lengths in mm, units in brackets)
// gives the same figures as the same defects typed in inches.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "batch/csv_reader.h"
#include "batch/output.h"
#include "batch/run.h"

namespace pipeval::batch {
namespace {

// Runs two inputs through runBatch into memory, parses each CSV output back into a header and
// rows, and compares the two cell by cell as text. assessFile produces the output and parseCsv
// splits it. Cells are looked up by column name, so the column order does not matter.
struct Table {
    std::vector<std::string> names;
    std::vector<std::vector<std::string>> rows;
    int column(const std::string& name) const {
        for (std::size_t i = 0; i < names.size(); ++i)
            if (names[i] == name) return static_cast<int>(i);
        return -1;
    }
};

Table parseCsv(const std::string& text) {
    Table t;
    // An empty names marks that no header has been read yet: the first record fills it, the later
    // ones become rows.
    CsvReader reader(',', [&](InputRecord&& r) {
        if (t.names.empty()) t.names = r.fields;
        else t.rows.push_back(r.fields);
    });
    EXPECT_TRUE(reader.feed(text) && reader.finish());
    return t;
}

Table assessFile(const std::string& path, const BatchOptions& options) {
    std::FILE* in = std::fopen(path.c_str(), "rb");
    EXPECT_NE(in, nullptr) << path;
    char* buffer = nullptr;
    std::size_t size = 0;
    std::FILE* out = open_memstream(&buffer, &size);
    TextSink sink(out, options);
    Diagnostics diagnostics;
    diagnostics.inputName = path;
    const RunResult run = runBatch(in, sink, options, diagnostics);
    std::fclose(in);
    // The memory stream sets buffer and size finally only when it is closed, so this comes before
    // the copy. The buffer belongs to the caller, hence the free below.
    std::fclose(out);
    EXPECT_EQ(run.fatal, "");
    std::string text(buffer, size);
    std::free(buffer);
    return parseCsv(text);
}

const std::vector<std::string> kResults = {"P", "A", "P_safe", "verdict", "ERF", "depth_over_80", "depth_under_10",
                                          "maop_above_P", "depth_allowed", "depth_allowed_A", "length_allowed",
                                          "length_allowed_A", "status", "error", "error_in"};

TEST(Tally, SameFiguresAsTheDefectsTypedInInches) {
    BatchOptions pipe;
    // Only the tally gets pipe-wide values; the inch file runs with default options.
    pipe.pipeWide = {"1000", "24", std::nullopt, "52000", ".72", std::nullopt, std::nullopt};
    const Table tally = assessFile(PIPEVAL_BATCH_DATA "/tally.csv", pipe);
    const Table inches = assessFile(PIPEVAL_BATCH_DATA "/tally_inches.csv", BatchOptions{});

    const int status = tally.column("status");
    std::vector<std::string> statuses;
    for (const auto& row : tally.rows) statuses.push_back(row[status]);
    const std::vector<std::string> expected = {"skipped", "ok", "skipped", "ok", "skipped", "skipped",
                                               "ok",      "ok", "skipped", "ok", "ok"};
    ASSERT_EQ(statuses, expected);

    std::size_t next = 0;
    for (const auto& row : tally.rows) {
        if (row[status] == "skipped") continue;
        // Skipped tally rows have no row in the inch file, so next advances on assessed rows only.
        ASSERT_LT(next, inches.rows.size());
        const auto& typed = inches.rows[next++];
        SCOPED_TRACE("feature " + row[0]);
        // The assessed values, as the output gives them, are the values typed in inches.
        for (const char* letter : {"t", "d", "L"})
            EXPECT_EQ(row[tally.column(letter)], typed[inches.column(letter)]) << letter;
        for (const auto& name : kResults) EXPECT_EQ(row[tally.column(name)], typed[inches.column(name)]) << name;
    }
    // Catches inch rows left over: the six "ok" rows above must use up exactly six.
    EXPECT_EQ(next, inches.rows.size());
}

}  // namespace
}  // namespace pipeval::batch
