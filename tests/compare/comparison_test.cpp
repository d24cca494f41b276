#include "compare/comparison.h"

#include <gtest/gtest.h>

#include <random>
#include <utility>

#include "compare/sort_on_threads.h"

namespace pipeval::compare {
namespace {

TEST(OutputOrder, OldRecordsAtTheirPlaceAmongTheNewOnes) {
    // New rows: a weld at 0, an anomaly at 2.5, a row without a distance, 7.3, a weld at 11.9, 13.
    const std::vector<double> newRows{0, 2.5, kNone, 7.3, 11.9, 13};
    const std::vector<OldRecordPlace> oldRows{
        {0, -1, kNoIndex},     // before every new row
        {1, 2.0, kNoIndex},    // after the weld at 0
        {2, 2.5, kNoIndex},    // after the last row at 2.5: the one without a distance
        {3, kNone, 1},         // merged beside new row 1
        {4, 8, kNoIndex},      // after 7.3
        {5, kNone, kNoIndex},  // no place: after the old row before it
        {6, 100, kNoIndex},    // after them all
        {7, 7.5, kNoIndex},    // after 7.3 too, before row 4 at 8
    };
    using R = OrderedRecord;
    const std::vector<R> expected{{true, 0},  {false, 0}, {true, 1},  {false, 1}, {true, 3},
                                  {false, 2}, {true, 2},  {false, 3}, {true, 7},  {true, 4},
                                  {true, 5},  {false, 4}, {false, 5}, {true, 6}};
    EXPECT_EQ(outputOrder(newRows, oldRows), expected);
    EXPECT_EQ(outputOrder({}, {{0, 5, kNoIndex}}), (std::vector<R>{{true, 0}}));
}

// On any number of threads, pieces of any count merged in pairs: what
// std::sort gives (under ThreadSanitizer: compare.threads).
TEST(SortOnThreads, ManyThreadsSortAsOne) {
    std::mt19937 random(5);
    std::vector<std::pair<int, int>> values;
    for (int i = 0; i < 300000; ++i) values.emplace_back(static_cast<int>(random() % 1000), i);  // total: i differs
    std::shuffle(values.begin(), values.end(), random);
    auto expected = values;
    std::sort(expected.begin(), expected.end());
    for (const unsigned jobs : {1u, 2u, 3u, 5u, 8u}) {
        auto sorted = values;
        sortOnThreads(sorted.begin(), sorted.end(), std::less<>(), jobs);
        EXPECT_EQ(sorted, expected) << jobs;
    }
}

}  // namespace
}  // namespace pipeval::compare
