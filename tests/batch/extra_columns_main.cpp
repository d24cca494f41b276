// pipeval with four columns made for the tests after the others, one of
// each kind, each with the fields of a column of the table: whatever reads
// the table (the writers, the spreadsheet, the report) shows them.
#include <cstdio>

#include "batch/schema.h"
#include "cli/command_line.h"

int main(int argc, char** argv) {
    using namespace pipeval::batch;
    ColumnGroup group{"test", {}};
    const struct {
        const char* name;
        ColumnKind kind;
        const char* like;
    } columns[] = {{"test_value", ColumnKind::value, "t"},
                   {"test_figure", ColumnKind::figure, "P_safe"},
                   {"test_flag", ColumnKind::flag, "depth_over_80"},
                   {"test_text", ColumnKind::text, "verdict"}};
    for (const auto& c : columns) {
        const auto column = columnLike(c.name, c.kind, c.like);
        if (!column) {
            std::fprintf(stderr, "no column %s\n", c.like);
            return 3;
        }
        group.columns.push_back(*column);
    }
    const AddedColumns added(std::move(group));
    return pipeval::runCommandLine(argc, argv);
}
