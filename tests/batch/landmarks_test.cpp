// The welds and fittings about an anomaly, and the exact distances to them.
#include <gtest/gtest.h>

#include "batch/landmarks.h"

namespace pipeval::batch {
namespace {

// A difference keeps the larger number of decimals of its two texts, so 7 less 7.000 is "0.000"
// and 3.5 less 1.5 is "2.0". Results are compared as text, since a comparison of doubles would
// miss a lost or added zero.
TEST(DecimalDifference, ExactAsTheListWritesTheDistances) {
    struct Case {
        const char *later, *earlier, *difference;
        bool comma;
    };
    const Case cases[] = {
        {"13.020", "11.954", "1.066", false},  // 1.0660000000000007 in doubles
        {"12.400", "11.954", "0.446", false},  {"50.21", "48.807", "1.403", false},
        {"7", "7.000", "0.000", false},        {"0.5", "1.25", "-0.75", false},
        {"-0.5", "-1", "0.5", false},          {"1000", "999.9", "0.1", false},
        {"13,020", "11,954", "1,066", true},   {" 3.5 ", "+1.5", "2.0", false},
        {"123456789012345678901234567890.5", "0.25", "123456789012345678901234567890.25", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(decimalDifference(c.later, c.earlier, c.comma).value_or("none"), c.difference) << c.later << " - " << c.earlier;
    // A text that is not wholly a plain decimal gives no value rather than a partly read one. The
    // last has 37 digits, whereas the 30 digits and a decimal in the table above are still
    // accepted.
    for (const char* bad : {"", "1e3", "1.2.3", "12a", "-", "1234567890123456789012345678901234567"})
        EXPECT_FALSE(decimalDifference(bad, "1", false)) << bad;
}

struct Tally {
    ColumnMap map;
    std::vector<InputRecord> rows;
};

Tally tally(std::vector<std::vector<std::string>> rows) {
    Tally t;
    t.map.header = {"Feature ID", "Log distance [m]", "GW no", "Feature type", "Seam position"};
    t.map.featureType = 3;
    std::size_t line = 2;
    for (auto& r : rows) t.rows.push_back({std::move(r), line++});
    return t;
}

TEST(Landmarks, WeldsAndFittingsEitherSideInAnyOrder) {
    // Not sorted by distance: found all the same.
    Tally t = tally({{"GW-2", "12.804", "20", "Girth weld", "10:00"},
                     {"V-1", "0.000", "", "Valve", ""},
                     {"GW-1", "0.800", "10", "Girth Weld", "02:00"},
                     {"T-1", "25.5", "", "Off-take tee", ""},
                     {"A-1", "13.020", "20", "Metal loss", ""},
                     {"M-1", "30", "", "AGM", ""},
                     {"GW-3", "24.810", "", "GW", ""},
                     {"X", "", "", "Girth weld", ""}});  // no distance: not kept
    const LocationColumns columns = findLocationColumns(t.map, BatchOptions{});
    ASSERT_TRUE(columns.place.distance && columns.weldNumber && columns.seam);
    LandmarkIndex index;
    std::size_t kept = 0;
    // Summing the results of add counts the rows kept: eight, less the metal loss and the weld
    // without a distance, is 6. The lookups come after finish, once the last row is in.
    for (const InputRecord& r : t.rows) kept += index.add(r, t.map, columns);
    EXPECT_EQ(kept, 6u);
    index.finish();
    auto welds = index.welds(13.020);
    // These must be assertions that stop the test, as the pointers are dereferenced next.
    ASSERT_TRUE(welds.upstream && welds.downstream);
    EXPECT_EQ(welds.upstream->label, "20");       // the weld number column
    EXPECT_EQ(welds.upstream->seam, "10:00");
    EXPECT_EQ(welds.downstream->label, "GW-3");   // no number: its ID
    auto fittings = index.fittings(13.020);
    ASSERT_TRUE(fittings.upstream && fittings.downstream);
    EXPECT_EQ(fittings.upstream->kind, LandmarkKind::valve);
    EXPECT_EQ(fittings.downstream->kind, LandmarkKind::tee);
    // The upstream side includes the distance asked for: 0.8 finds the weld at 0.800, while 0.5
    // lies before the first weld and gives a null pointer.
    EXPECT_EQ(index.welds(0.8).upstream->label, "10");  // at a weld: that weld is upstream
    EXPECT_EQ(index.welds(0.5).upstream, nullptr);
    EXPECT_EQ(index.fittings(40).downstream, nullptr);
    EXPECT_EQ(index.fittings(40).upstream->kind, LandmarkKind::marker);
}

TEST(Landmarks, KindsByFeatureType) {
    ColumnMap map;
    map.header = {"Event", "Feature identification"};
    map.featureType = 0;
    map.identification = 1;
    // "Fitting" says too little by itself, so "Block valve" in the identification column decides.
    // "Steel sleeve" holds the letters "tee" without being a tee, and a seam weld is no girth
    // weld.
    const std::pair<std::vector<std::string>, std::optional<LandmarkKind>> cases[] = {
        {{"Girth weld", ""}, LandmarkKind::girthWeld}, {{"GWLD", ""}, LandmarkKind::girthWeld},
        {{"Valve", ""}, LandmarkKind::valve},          {{"Fitting", "Block valve"}, LandmarkKind::valve},
        {{"Tee", ""}, LandmarkKind::tee},              {{"Off-take", ""}, LandmarkKind::tee},
        {{"Flange", ""}, LandmarkKind::flange},        {{"Above ground marker", ""}, LandmarkKind::marker},
        {{"Metal loss", "Corrosion"}, std::nullopt},   {{"Dent", ""}, std::nullopt},
        {{"Steel sleeve", ""}, std::nullopt},          {{"Seam weld", ""}, std::nullopt},
    };
    for (const auto& [fields, kind] : cases)
        EXPECT_EQ(landmarkKindOf(InputRecord{fields, 2}, map), kind) << fields[0] << " " << fields[1];
}

}  // namespace
}  // namespace pipeval::batch
