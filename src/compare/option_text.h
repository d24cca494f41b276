#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "batch/exceedance.h"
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

// "0.5in@80%", "12mm@80%" or "0.5@80%" (in the length unit): within 0.5 in
// with 80 % certainty; the sigma of a normal error, in inches.
std::optional<double> parseLengthTolerance(std::string_view text, bool millimetres, std::string& error);

// "2%", "-1.5" (% of the wall), above -100 and below 100.
std::optional<double> parseBias(std::string_view text, std::string& error);

// A rate in % of the wall a year ("1%/y", "1%") or as parseRate reads it; at least 0.
std::optional<batch::WallShare> parseWallRate(std::string_view text, bool millimetres, std::string& error);

// A whole number written in digits: above 0, or at least 0 with `zero`.
std::optional<std::uint64_t> parseCount(std::string_view text, bool zero, std::string& error);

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
    bool poe = false;        // the probabilities of exceedance (with toolTolerance)
    std::string poeHorizon;  // their years of growth; "": to the next inspection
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

// The options of the probabilities of exceedance as typed ("" for not given).
struct ExceedanceText {
    std::string toolTolerance, lengthToleranceSpec, toolBias;
    std::string growthRate, growthSigma, horizon;  // read with ownGrowth
    std::string method = "closed", samples, seed;
};
// The options checked; nullopt without a tool tolerance (any other of them
// is then an error). With `ownGrowth` (assess) the growth and the horizon
// are read from their options; else (compare) the comparison gives them.
std::optional<batch::ExceedanceOptions> exceedanceOptionsOf(const ExceedanceText& text, bool millimetres,
                                                           OptionNames names, bool ownGrowth);

// The settings checked: a missing or reversed date, settings that exclude
// each other or need another one are errors too. Bare rates are in the
// length unit (`millimetres`) a year.
// With text.poe the probabilities' options are the shared ones of
// `exceedance` (its bias, length tolerance and method) with the tool
// tolerance of the comparison; without it none of them may be given.
Settings settingsOf(const SettingsText& text, bool millimetres, OptionNames names,
                    const ExceedanceText& exceedance = {});

}  // namespace pipeval::compare
