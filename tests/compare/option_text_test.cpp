#include "compare/option_text.h"

#include <gtest/gtest.h>

namespace pipeval::compare {
namespace {

TEST(OptionText, ValuesAndRefusals) {
    std::string e;
    EXPECT_DOUBLE_EQ(*parseDistance("0.3m", e), 300 / 25.4);
    EXPECT_DOUBLE_EQ(*parseDistance("300 mm", e), 300 / 25.4);
    EXPECT_DOUBLE_EQ(*parseDistance("1ft", e), 12);
    EXPECT_DOUBLE_EQ(*parseDistance("12in", e), 12);
    EXPECT_FALSE(parseDistance("0.3", e));  // a unit is needed
    EXPECT_EQ(e, "\"0.3\": a distance above 0 with its unit: m, mm, ft or in (0.3m)");
    EXPECT_FALSE(parseDistance("-1m", e));

    EXPECT_DOUBLE_EQ(*parseClockSpan("1:00", e), 1);
    EXPECT_DOUBLE_EQ(*parseClockSpan("0:30", e), 0.5);
    EXPECT_DOUBLE_EQ(*parseClockSpan("1.25", e), 1.25);
    EXPECT_FALSE(parseClockSpan("1:5", e));
    EXPECT_FALSE(parseClockSpan("7:00", e));

    EXPECT_DOUBLE_EQ(*parseJointTolerance("5%", e), 0.05);
    EXPECT_DOUBLE_EQ(*parseJointTolerance("2.5", e), 0.025);
    EXPECT_FALSE(parseJointTolerance("5mm", e));

    EXPECT_DOUBLE_EQ(*parseRate("0.1mm/y", false, e), 0.1 / 25.4);
    EXPECT_DOUBLE_EQ(*parseRate("0.004 in/yr", false, e), 0.004);
    EXPECT_DOUBLE_EQ(*parseRate("4mpy", false, e), 0.004);
    EXPECT_DOUBLE_EQ(*parseRate("0.2", true, e), 0.2 / 25.4);
    EXPECT_DOUBLE_EQ(*parseRate("0.2", false, e), 0.2);
    EXPECT_FALSE(parseRate("0.2 ft/y", false, e));

    const auto tool = parseToolTolerance("10%@80%", e);
    ASSERT_TRUE(tool);
    EXPECT_EQ(tool->tolerance, 10);
    EXPECT_DOUBLE_EQ(tool->certainty, 0.8);
    EXPECT_FALSE(parseToolTolerance("10%", e));
    EXPECT_FALSE(parseToolTolerance("10@80%", e));

    EXPECT_EQ(*parsePercentage("80%", e), 80);
    EXPECT_FALSE(parsePercentage("100%", e));
    EXPECT_EQ(*parseGrowthMode("measured", e), std::nullopt);
    EXPECT_EQ(**parseGrowthMode("percentile:90", e), 90);
    EXPECT_FALSE(parseGrowthMode("percentile:101", e));
    EXPECT_FALSE(parseGrowthMode("median", e));
    EXPECT_EQ(*parseYears("4.96", e), 4.96);
    EXPECT_FALSE(parseYears("0", e));
}

}  // namespace
}  // namespace pipeval::compare
