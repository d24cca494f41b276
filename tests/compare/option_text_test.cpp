/*
 * Checks how typed options become numbers and how bad ones are refused. The single parsers return
 * an optional and put the reason for a refusal into the string passed in, while settingsOf takes a
 * whole set of texts and throws an OptionError. Lengths come out in inches and rates in inches per
 * year, whatever unit was typed.
 */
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
    // Minutes need two digits, and 7:00 exceeds the 6 hours that two clock positions can be apart.
    EXPECT_FALSE(parseClockSpan("1:5", e));
    EXPECT_FALSE(parseClockSpan("7:00", e));

    // The result is a fraction, but a bare number is still read as a percentage: 2.5 gives 0.025.
    EXPECT_DOUBLE_EQ(*parseJointTolerance("5%", e), 0.05);
    EXPECT_DOUBLE_EQ(*parseJointTolerance("2.5", e), 0.025);
    EXPECT_FALSE(parseJointTolerance("5mm", e));

    EXPECT_DOUBLE_EQ(*parseRate("0.1mm/y", false, e), 0.1 / 25.4);
    EXPECT_DOUBLE_EQ(*parseRate("0.004 in/yr", false, e), 0.004);
    EXPECT_DOUBLE_EQ(*parseRate("4mpy", false, e), 0.004);
    // The flag decides the unit of a bare number: mm/y if true, in/y if false.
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
    // Two optionals are nested: an empty outer one is a refusal, an empty inner one is the
    // measured mode, which has no percentile.
    EXPECT_EQ(*parseGrowthMode("measured", e), std::nullopt);
    EXPECT_EQ(**parseGrowthMode("percentile:90", e), 90);
    EXPECT_FALSE(parseGrowthMode("percentile:101", e));
    EXPECT_FALSE(parseGrowthMode("median", e));
    EXPECT_EQ(*parseYears("4.96", e), 4.96);
    EXPECT_FALSE(parseYears("0", e));
}

}  // namespace
}  // namespace pipeval::compare

namespace pipeval::compare {
namespace {

TEST(Settings, DatesAndTheNamesOfTheMessages) {
    SettingsText t;
    t.oldDate = "2019-06-12";
    t.newDate = "2024-05-28";
    t.installDate = "1984-05-28";
    const Settings s = settingsOf(t, false, OptionNames::commandLine);
    // From 2019-06-12 to 2024-06-12 is 1827 days; ending 15 days earlier gives 1812. The service
    // years run from installation to the new date, 14610 days or 40 years.
    EXPECT_DOUBLE_EQ(s.dates.years, 1812 / 365.25);
    EXPECT_DOUBLE_EQ(*s.options.growth.yearsInService, 14610 / 365.25);
    EXPECT_DOUBLE_EQ(s.options.growth.floor, 0.1 / 25.4);
    EXPECT_EQ(s.schedule.safetyFactor, 0.5);

    auto message = [](SettingsText t, OptionNames names) {
        try {
            settingsOf(t, false, names);
        } catch (const OptionError& e) {
            return e.message;
        }
        return std::string("(none)");
    };
    SettingsText reversed;
    reversed.oldDate = "2024-05-28";
    reversed.newDate = "2019-06-12";
    EXPECT_EQ(message(reversed, OptionNames::commandLine), "--new-date 2019-06-12 is not after --old-date 2024-05-28");
    EXPECT_EQ(message(reversed, OptionNames::keywords), "new_date 2019-06-12 is not after old_date 2024-05-28");
    SettingsText conservative;
    conservative.years = "5";
    conservative.conservative = true;
    EXPECT_EQ(message(conservative, OptionNames::keywords), "conservative needs tool_tolerance");
    // The tolerance is still missing, yet the bad distance is reported first. The 20 characters
    // compared cover just the name and the quoted text.
    conservative.matchDistance = "1";
    EXPECT_EQ(message(conservative, OptionNames::keywords).substr(0, 20), "match_distance: \"1\":");
}

}  // namespace
}  // namespace pipeval::compare
