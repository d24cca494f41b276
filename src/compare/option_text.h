#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "compare/growth.h"
#include "compare/output.h"

namespace pipeval::compare {

// The values of the comparison's options as typed, read the same way by
// every front end. Each gives nullopt with a message saying what it takes.

// "0.3m", "300mm", "1ft", "12in" (a unit is needed): inches.
std::optional<double> parseDistance(std::string_view text, std::string& error);

// "1:00", "0:30" or decimal hours ("1.5"), from 0 to 6 hours: hours.
std::optional<double> parseClockSpan(std::string_view text, std::string& error);

// "5%" or "5": a fraction of the larger length (0.05).
std::optional<double> parseJointTolerance(std::string_view text, std::string& error);

// "0.1mm/y", "0.004in/y", "4mpy" (thousandths of an inch a year), or a number
// alone in the length unit a year (inches unless `millimetres`): inches a year.
std::optional<double> parseRate(std::string_view text, bool millimetres, std::string& error);

// "10%@80%": within 10 % of the wall with 80 % certainty.
std::optional<ToolTolerance> parseToolTolerance(std::string_view text, std::string& error);

// "80%" or "80", strictly between 0 and 100: the percentage (80).
std::optional<double> parsePercentage(std::string_view text, std::string& error);

// "measured" or "percentile:P" (0 <= P <= 100): none for measured, else P.
std::optional<std::optional<double>> parseGrowthMode(std::string_view text, std::string& error);

// A number of years, above 0 ("5", "7.5").
std::optional<double> parseYears(std::string_view text, std::string& error);

// ---- All the comparison's settings -------------------------------------------

// The settings as typed, each a text as an option takes it ("" for not given).
struct SettingsText {
    std::string oldDate, newDate, years, installDate;
    std::string jointTolerance = "5%", matchDistance = "0.3m", matchClock = "1:00";
    bool ignoreClock = false, anySurface = false;
    std::string growthFloor = "0.1mm/y", growthRate, growth = "measured", lengthGrowth = "none";
    std::string detectionThreshold = "10%";
    std::string toolTolerance, oldToolTolerance, rateConfidence = "80%";
    bool conservative = false;
    std::string horizon = "100", safetyFactor = "0.5", maxInterval;
    unsigned jobs = 0;
};

struct Settings {
    CompareOptions options;
    RunDates dates;
    Schedule schedule;
};

// A setting that is not right, in a message that names it.
struct OptionError {
    std::string message;
};

// How the messages name the settings: as the command line does
// ("--old-date") or as keywords do ("old_date").
enum class OptionNames : std::uint8_t { commandLine, keywords };

// The settings checked: a missing or reversed date, settings that exclude
// each other or need another one are errors too. Bare rates are in the
// length unit (`millimetres`) a year.
Settings settingsOf(const SettingsText& text, bool millimetres, OptionNames names);

}  // namespace pipeval::compare
