/*
 * Turns the text of options into typed settings, with lengths in inches and spans in years, and
 * refuses values or combinations that do not fit. The parsers share leadingNumber; on bad input
 * they fill an error string and return nullopt, which the reader classes turn into a thrown
 * OptionError that names the option in the caller's style. settingsOf runs the steps in order: the
 * dates first, because growth needs the years between the runs, then the comparison options and
 * the schedule, and last the exceedance options, which are added to the options already built.
 */
#include "compare/option_text.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "numeric/number_reader.h"

namespace pipeval::compare {

namespace {

// The result is a view into the caller's text, which must stay alive while it is used.
std::string_view trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// Changes ASCII letters only, whatever the locale, and drops spaces inside the text too, so "MM /
// Y" becomes "mm/y".
std::string lower(std::string_view s) {
    std::string out;
    for (char c : s)
        if (c != ' ') out.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
    return out;
}

// A finite number at the start of the text, and the rest of it after the number.
struct Leading {
    // While this is false, value and unit carry no meaning.
    bool ok = false;
    double value = 0;
    std::string unit;  // lower case, no spaces
};
// The number is a plain decimal ("-0.25", "5", ".3"), read by the program's number reader.
Leading leadingNumber(std::string_view text) {
    text = trimmed(text);
    std::size_t i = 0;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) ++i;
    // Marks where the digits begin, so that a sign with nothing after it can be told from a
    // number.
    const std::size_t digitsFrom = i;
    while (i < text.size() && ((text[i] >= '0' && text[i] <= '9') || text[i] == '.')) ++i;
    Leading r;
    const std::string_view digits = text.substr(0, i);
    // Refuses text without a number, a lone sign, and more than one point, as in "1.2.3".
    if (i == digitsFrom || std::count(digits.begin(), digits.end(), '.') > 1) return r;
    const NumberReading n = readNumber(digits);
    if (n.outcome != NumberReading::Outcome::accepted || !std::isfinite(n.value)) return r;
    // Whatever follows the digits becomes the unit, unchecked, so each parser must test it. An
    // exponent is not read: "5e3" gives 5 with the unit "e3", which the parsers refuse.
    r = {true, n.value, lower(text.substr(i))};
    return r;
}

// Replaces the error with the quoted input and what would be accepted. T appears only in the
// return type, so each call has to name it.
template <typename T>
std::optional<T> fail(std::string& error, std::string_view text, const char* takes) {
    error.assign(1, '"').append(text).append("\": ").append(takes);
    return std::nullopt;
}

}  // namespace

std::optional<double> parseDistance(std::string_view text, std::string& error) {
    const char* takes = "a distance above 0 with its unit: m, mm, ft or in (0.3m)";
    const Leading n = leadingNumber(text);
    if (!n.ok || n.value <= 0) return fail<double>(error, text, takes);
    // 0.3m becomes 0.3 * 1000 / 25.4, about 11.81 in. A bare number matches none of these units
    // and is refused.
    if (n.unit == "m") return n.value * 1000 / 25.4;
    if (n.unit == "mm") return n.value / 25.4;
    if (n.unit == "ft") return n.value * 12;
    if (n.unit == "in") return n.value;
    return fail<double>(error, text, takes);
}

std::optional<double> parseClockSpan(std::string_view text, std::string& error) {
    const char* takes = "a clock span from 0:00 to 6:00 (h:mm) or in hours (1.5)";
    const std::string_view t = trimmed(text);
    const auto colon = t.find(':');
    double hours = 0;
    if (colon != std::string_view::npos) {
        const Leading h = leadingNumber(t.substr(0, colon));
        const std::string_view m = t.substr(colon + 1);
        const Leading minutes = leadingNumber(m);
        // Hours must be whole and the minutes two characters long, so "1.5:30" and "1:5" are
        // refused. "1:30" gives 1 + 30 / 60 = 1.5.
        if (!h.ok || !h.unit.empty() || h.value != std::floor(h.value) || m.size() != 2 || !minutes.ok ||
            !minutes.unit.empty() || minutes.value >= 60 || minutes.value != std::floor(minutes.value))
            return fail<double>(error, text, takes);
        hours = h.value + minutes.value / 60;
    } else {
        const Leading h = leadingNumber(t);
        if (!h.ok || !(h.unit.empty() || h.unit == "h")) return fail<double>(error, text, takes);
        hours = h.value;
    }
    // One range check serves both forms. Six hours is the largest offset the short way round a
    // clock, so a wider span would limit nothing.
    if (hours < 0 || hours > 6) return fail<double>(error, text, takes);
    return hours;
}

std::optional<double> parseJointTolerance(std::string_view text, std::string& error) {
    const Leading n = leadingNumber(text);
    if (!n.ok || !(n.unit.empty() || n.unit == "%") || n.value < 0 || n.value >= 100)
        return fail<double>(error, text, "a percentage of the longer joint from 0 to 100 (5%)");
    // Returned as a fraction: "5" and "5%" both give 0.05.
    return n.value / 100;
}

// A negative rate passes here; parseWallRate refuses it after the call.
std::optional<double> parseRate(std::string_view text, bool millimetres, std::string& error) {
    const char* takes = "a rate with its unit: mm/y, in/y or mpy (0.1mm/y), or a number in the length unit a year";
    const Leading n = leadingNumber(text);
    if (!n.ok) return fail<double>(error, text, takes);
    std::string unit = n.unit;
    // Folds the spellings of "a year" into "/y", so "mm/year" becomes "mm/y". The result matches
    // none of the endings, so at most one replacement happens. The size test leaves a bare "/yr"
    // as it is, to be refused below.
    for (const char* year : {"/yr", "/year", "/a"})
        if (unit.size() > 3 && unit.ends_with(year)) unit = unit.substr(0, unit.size() - std::string_view(year).size()) + "/y";
    // A bare number is taken in the length unit in use: with millimetres, "0.254" is 0.01 in a
    // year.
    if (unit == "mm/y" || (unit.empty() && millimetres)) return n.value / 25.4;
    if (unit == "in/y" || unit.empty()) return n.value;
    // A mil is a thousandth of an inch, so 5 mpy is 0.005 in a year.
    if (unit == "mpy" || unit == "mil/y" || unit == "mils/y") return n.value / 1000;
    return fail<double>(error, text, takes);
}

namespace {

// "A@C": the tolerance's text and its certainty (0 < C < 100 %, as a fraction).
struct AtCertainty {
    // Its unit is left unchecked here because the callers accept different ones: % for depth, in
    // or mm for length.
    Leading tolerance;
    double certainty = 0;
};
// Gives no message of its own; the callers word the error for the kind of tolerance they read.
std::optional<AtCertainty> atCertainty(std::string_view text) {
    const std::string_view t = trimmed(text);
    const auto at = t.find('@');
    if (at == std::string_view::npos) return std::nullopt;
    const Leading a = leadingNumber(t.substr(0, at)), c = leadingNumber(t.substr(at + 1));
    // The certainty must lie strictly between the ends: parseLengthTolerance divides by a normal
    // quantile that is 0 at 0 % and infinite at 100 %.
    if (!a.ok || !c.ok || !(c.unit == "%" || c.unit.empty()) || a.value <= 0 || c.value <= 0 || c.value >= 100)
        return std::nullopt;
    return AtCertainty{a, c.value / 100};
}

}  // namespace

std::optional<ToolTolerance> parseToolTolerance(std::string_view text, std::string& error) {
    const auto a = atCertainty(text);
    if (!a || a->tolerance.unit != "%")
        return fail<ToolTolerance>(error, text, "a sizing tolerance in % of the wall and its certainty (10%@80%)");
    // The tolerance stays in percent while the certainty is a fraction: "10%@80%" gives 10 and
    // 0.8.
    return ToolTolerance{a->tolerance.value, a->certainty};
}

std::optional<double> parseLengthTolerance(std::string_view text, bool millimetres, std::string& error) {
    const auto a = atCertainty(text);
    // Without a reading the unit is empty, which would pass as a bare number, so the test below
    // checks the reading first.
    const std::string unit = a ? a->tolerance.unit : "";
    if (!a || !(unit.empty() || unit == "in" || unit == "mm"))
        return fail<double>(error, text, "a length tolerance with its unit (in or mm) and its certainty (0.5in@80%)");
    const double inches = unit == "mm" || (unit.empty() && millimetres) ? a->tolerance.value / 25.4 : a->tolerance.value;
    // The certainty covers both sides of the mean, so 80 % ends at the 90th percentile, about
    // 1.2816 standard deviations. "0.5in@80%" therefore gives a standard deviation of about 0.39
    // in.
    return inches / normalQuantile((1 + a->certainty) / 2);
}

std::optional<double> parseBias(std::string_view text, std::string& error) {
    const Leading n = leadingNumber(text);
    if (!n.ok || !(n.unit.empty() || n.unit == "%") || std::fabs(n.value) >= 100)
        return fail<double>(error, text, "a bias in % of the wall, above -100 and below 100 (2%)");
    // Keeps its sign and stays in percent, unlike the joint tolerance.
    return n.value;
}

std::optional<batch::WallShare> parseWallRate(std::string_view text, bool millimetres, std::string& error) {
    const Leading n = leadingNumber(text);
    // Shares of the wall are picked out first, because parseRate knows no % unit and would refuse
    // them. The flag in the result tells a share from inches.
    if (n.ok && (n.unit == "%" || n.unit == "%/y" || n.unit == "%/yr" || n.unit == "%/year")) {
        if (n.value < 0) return fail<batch::WallShare>(error, text, "a rate of at least 0");
        return batch::WallShare{n.value, true};
    }
    const auto inches = parseRate(text, millimetres, error);
    if (!inches) {
        // parseRate has already written its message, so the form that only this parser takes is
        // added to it.
        error += ", or in % of the wall a year (1%/y)";
        return std::nullopt;
    }
    if (*inches < 0) return fail<batch::WallShare>(error, text, "a rate of at least 0");
    return batch::WallShare{*inches, false};
}

std::optional<std::uint64_t> parseCount(std::string_view text, bool zero, std::string& error) {
    const std::string_view t = trimmed(text);
    std::uint64_t n = 0;
    // Nineteen digits reach at most 9,999,999,999,999,999,999, which fits in 64 bits unsigned.
    // Longer text may wrap in the loop, but it is already marked as refused.
    bool ok = !t.empty() && t.size() <= 19;
    for (char c : t) {
        if (c < '0' || c > '9') ok = false;
        else n = n * 10 + static_cast<std::uint64_t>(c - '0');
    }
    if (!ok || (!zero && n == 0))
        return fail<std::uint64_t>(error, text, zero ? "a whole number of at least 0" : "a whole number above 0");
    return n;
}

std::optional<double> parsePercentage(std::string_view text, std::string& error) {
    const Leading n = leadingNumber(text);
    if (!n.ok || !(n.unit.empty() || n.unit == "%") || n.value <= 0 || n.value >= 100)
        return fail<double>(error, text, "a percentage above 0 and below 100 (80%)");
    // Stays in percent; a caller that needs a fraction divides it.
    return n.value;
}

// Two levels of optional: the outer is empty on an error, the inner is empty for "measured" and
// holds P for a percentile.
std::optional<std::optional<double>> parseGrowthMode(std::string_view text, std::string& error) {
    const std::string t = lower(trimmed(text));
    if (t == "measured") return std::optional<double>{};
    if (t.starts_with("percentile:")) {
        // Skips the 11 characters of "percentile:". Spaces went in lower(), so "Percentile: 95" is
        // read as 95.
        const Leading p = leadingNumber(std::string_view(t).substr(11));
        if (p.ok && p.unit.empty() && p.value >= 0 && p.value <= 100) return std::optional<double>{p.value};
    }
    return fail<std::optional<double>>(error, text, "measured, or percentile:P with P from 0 to 100");
}

std::optional<double> parseYears(std::string_view text, std::string& error) {
    const Leading n = leadingNumber(text);
    if (!n.ok || !(n.unit.empty() || n.unit == "y" || n.unit == "years") || n.value <= 0)
        return fail<double>(error, text, "a number of years above 0");
    return n.value;
}

namespace {

// Names the options in messages as `names_` says.
class OptionReader {
public:
    explicit OptionReader(OptionNames names) : names_(names) {}

    // "--old-date" as given, or "old_date".
    std::string name(std::string_view option) const {
        if (names_ == OptionNames::commandLine) return std::string(option);
        // Drops the two leading dashes, so an option name must be given with them: "--old-date"
        // becomes "old_date".
        std::string keyword(option.substr(2));
        for (char& c : keyword)
            if (c == '-') c = '_';
        return keyword;
    }
    // A message with the options in it named ("{--old-date}").
    std::string say(std::string_view message) const {
        std::string out;
        for (std::size_t i = 0; i < message.size(); ++i) {
            if (message[i] != '{') {
                out += message[i];
                continue;
            }
            // Each opening brace in a message needs its closing one, because the scan goes on from
            // there.
            const auto end = message.find('}', i);
            out += name(message.substr(i + 1, end - i - 1));
            i = end;
        }
        return out;
    }
    // Does not return, so code after a failed check may use the value it tested for.
    [[noreturn]] void fail(std::string_view message) const { throw OptionError{say(message)}; }

    // The option's value read by its parser, or the parser's message.
    template <typename T>
    T checked(std::string_view option, std::optional<T> value, const std::string& error) const {
        // The error comes by reference and the parser runs while the arguments are evaluated, so
        // its message is in place by the time it is read here.
        if (!value) throw OptionError{name(option) + ": " + error};
        return *value;
    }

private:
    OptionNames names_;
};

// Reads the settings, naming them in its messages as `names_` says.
class SettingsReader : public OptionReader {
public:
    SettingsReader(const SettingsText& text, OptionNames names) : OptionReader(names), a_(text) {}

// The dates, or the years alone; a missing or reversed date is a usage error.
RunDates datesOf() const {
    const SettingsText& a = a_;
    std::string error;
    RunDates d;
    // One date is enough to choose the dates, so a single date together with the years is a
    // conflict, not a missing date.
    const bool dates = !a.oldDate.empty() || !a.newDate.empty();
    if (dates && !a.years.empty()) fail("{--years} or the dates ({--old-date}, {--new-date}), not both");
    if (!dates && a.years.empty()) fail("the years between the runs: give {--old-date} and {--new-date}, or {--years}");
    if (!a.years.empty()) {
        // The dates stay empty on this path, which is how compareOptionsOf knows that it cannot
        // place an installation date.
        d.years = checked("--years", parseYears(a.years, error), error);
        return d;
    }
    // At least one date is given by now, so exactly one is missing if this holds.
    if (a.oldDate.empty() || a.newDate.empty())
        fail(a.oldDate.empty() ? "{--old-date} is missing: give both dates" : "{--new-date} is missing: give both dates");
    auto date = [&](const char* option, const std::string& text) {
        const auto days = parseDate(text);
        if (!days) throw OptionError{name(option) + ": \"" + text + "\" is not a date (YYYY-MM-DD)"};
        return *days;
    };
    d.oldDate = date("--old-date", a.oldDate);
    d.newDate = date("--new-date", a.newDate);
    // Equal dates are refused as well, which keeps the years between the runs above 0.
    if (*d.newDate <= *d.oldDate)
        throw OptionError{name("--new-date") + " " + a.newDate + " is not after " + name("--old-date") + " " + a.oldDate};
    d.years = yearsBetween(*d.oldDate, *d.newDate);
    return d;
}

CompareOptions compareOptionsOf(const RunDates& dates, bool millimetres) const {
    const SettingsText& a = a_;
    // One string serves all the parsers: the first failure throws, so a message is not overwritten
    // before it is used.
    std::string e;
    CompareOptions o;
    o.joints.relative = checked("--joint-tolerance", parseJointTolerance(a.jointTolerance, e), e);
    o.match.distance = checked("--match-distance", parseDistance(a.matchDistance, e), e);
    o.match.clock = checked("--match-clock", parseClockSpan(a.matchClock, e), e);
    o.match.ignoreClock = a.ignoreClock;
    o.match.anySurface = a.anySurface;
    GrowthOptions& g = o.growth;
    g.years = dates.years;
    g.floor = checked("--growth-floor", parseRate(a.growthFloor, millimetres, e), e);
    if (!a.growthRate.empty()) g.fixedRate = checked("--growth-rate", parseRate(a.growthRate, millimetres, e), e);
    g.percentile = checked("--growth", parseGrowthMode(a.growth, e), e);
    // "measured" leaves the percentile empty and so goes with a fixed rate; only a percentile
    // conflicts with one.
    if (g.fixedRate && g.percentile) fail("{--growth-rate} and {--growth} percentile: one rate or the other");
    g.lengthMeasured = a.lengthGrowth == "measured";
    g.detectionThreshold = checked("--detection-threshold", parsePercentage(a.detectionThreshold, e), e);
    if (!a.installDate.empty()) {
        const auto installed = parseDate(a.installDate);
        if (!installed) throw OptionError{name("--install-date") + ": \"" + a.installDate + "\" is not a date (YYYY-MM-DD)"};
        // Years alone do not say when the newer run took place, so the time in service could not
        // be counted.
        if (!dates.newDate) fail("{--install-date} needs the dates of the runs ({--old-date}, {--new-date})");
        if (*installed >= *dates.newDate)
            throw OptionError{name("--install-date") + " " + a.installDate + " is not before " + name("--new-date")};
        g.yearsInService = yearsBetween(*installed, *dates.newDate);
    }
    // One tolerance stands for both tools unless the old tool's own replaces it below. It has to
    // be set before the checks on newTool that follow.
    if (!a.toolTolerance.empty()) g.newTool = g.oldTool = checked("--tool-tolerance", parseToolTolerance(a.toolTolerance, e), e);
    if (!a.oldToolTolerance.empty()) {
        if (!g.newTool) fail("{--old-tool-tolerance} needs {--tool-tolerance} (the new tool's)");
        g.oldTool = checked("--old-tool-tolerance", parseToolTolerance(a.oldToolTolerance, e), e);
    }
    // Turned into a fraction here, while the detection threshold above stays in percent.
    g.rateConfidence = checked("--rate-confidence", parsePercentage(a.rateConfidence, e), e) / 100;
    g.conservative = a.conservative;
    if (g.conservative && !g.newTool) fail("{--conservative} needs {--tool-tolerance}");
    if (g.conservative && (g.fixedRate || g.percentile))
        fail("{--conservative} bounds the measured rates: not with {--growth-rate} or {--growth} percentile");
    o.life.horizon = checked("--horizon", parseYears(a.horizon, e), e);
    o.jobs = a.jobs;
    return o;
}

Schedule scheduleOf() const {
    const SettingsText& a = a_;
    std::string e;
    Schedule s;
    // Read by the years parser, which also holds the factor above 0.
    s.safetyFactor = checked("--safety-factor", parseYears(a.safetyFactor, e), e);
    if (!a.maxInterval.empty()) s.maxInterval = checked("--max-interval", parseYears(a.maxInterval, e), e);
    return s;
}


private:
    // A reference, so the settings text must outlive the reader.
    const SettingsText& a_;
};

}  // namespace

// An empty result means that no tool tolerance was given and nothing depends on it. With ownGrowth
// false, the growth and horizon texts are ignored, not refused.
std::optional<batch::ExceedanceOptions> exceedanceOptionsOf(const ExceedanceText& a, bool millimetres,
                                                           OptionNames names, bool ownGrowth) {
    const OptionReader r(names);
    std::string e;
    if (a.toolTolerance.empty()) {
        const std::pair<const char*, bool> needing[] = {
            {"--length-tolerance-spec", !a.lengthToleranceSpec.empty()}, {"--tool-bias", !a.toolBias.empty()},
            {"--growth-rate", !a.growthRate.empty()}, {"--growth-sigma", !a.growthSigma.empty()},
            {"--poe-method", a.method != "closed"}, {"--samples", !a.samples.empty()}, {"--seed", !a.seed.empty()}};
        // The eight characters compared are "--growth", which covers both the rate and its sigma.
        // They count as stray only when this call reads its own growth.
        for (const auto& [option, given] : needing)
            if (given && (ownGrowth || std::string_view(option).substr(0, 8) != "--growth"))
                r.fail(std::string("{") + option + "} needs {--tool-tolerance}");
        if (ownGrowth && !a.horizon.empty()) r.fail("{--horizon} needs {--tool-tolerance}");
        return std::nullopt;
    }
    batch::ExceedanceOptions o;
    o.sigma = r.checked("--tool-tolerance", parseToolTolerance(a.toolTolerance, e), e).sigma();
    if (!a.lengthToleranceSpec.empty())
        o.lengthSigma = r.checked("--length-tolerance-spec", parseLengthTolerance(a.lengthToleranceSpec, millimetres, e), e);
    if (!a.toolBias.empty()) o.bias = r.checked("--tool-bias", parseBias(a.toolBias, e), e);
    if (a.method == "montecarlo") o.method = batch::PoeMethod::montecarlo;
    else if (a.method != "closed") r.fail("{--poe-method}: \"" + a.method + "\": closed or montecarlo");
    // Both settings act only on the simulation. If both are given without it, the message names
    // the samples.
    if ((!a.samples.empty() || !a.seed.empty()) && o.method != batch::PoeMethod::montecarlo)
        r.fail(std::string(a.samples.empty() ? "{--seed}" : "{--samples}") + " needs {--poe-method} montecarlo");
    if (!a.samples.empty()) o.samples = r.checked("--samples", parseCount(a.samples, false, e), e);
    // Zero is a valid seed but not a valid number of samples.
    if (!a.seed.empty()) o.seed = r.checked("--seed", parseCount(a.seed, true, e), e);
    if (!ownGrowth) return o;
    // The rate and the horizon need each other, and a sigma needs the rate. Without any of them
    // the result describes the present state only.
    if (a.growthRate.empty()) {
        if (!a.growthSigma.empty()) r.fail("{--growth-sigma} needs {--growth-rate}");
        if (!a.horizon.empty()) r.fail("{--horizon} needs {--growth-rate}");
        return o;
    }
    if (a.horizon.empty()) r.fail("{--growth-rate} needs {--horizon} (years)");
    batch::GrowthSpread g;
    g.rate = r.checked("--growth-rate", parseWallRate(a.growthRate, millimetres, e), e);
    // Read apart from the rate, so one may be in % of the wall and the other in inches.
    if (!a.growthSigma.empty()) g.sigma = r.checked("--growth-sigma", parseWallRate(a.growthSigma, millimetres, e), e);
    o.growth = g;
    o.horizon = r.checked("--horizon", parseYears(a.horizon, e), e);
    return o;
}

namespace {

// Takes the exceedance text by value because it puts the comparison's tool tolerance into it
// before passing it on.
void setExceedance(const SettingsText& a, ExceedanceText shared, bool millimetres, OptionNames names,
                   CompareOptions& o) {
    const OptionReader r(names);
    // Without the switch, a setting that depends on it is an error, so that it is not silently
    // ignored. The method counts as given once it differs from "closed".
    if (!a.poe) {
        const std::pair<const char*, bool> needing[] = {
            {"--length-tolerance-spec", !shared.lengthToleranceSpec.empty()}, {"--tool-bias", !shared.toolBias.empty()},
            {"--poe-method", shared.method != "closed"}, {"--samples", !shared.samples.empty()},
            {"--seed", !shared.seed.empty()}, {"--poe-horizon", !a.poeHorizon.empty()}};
        for (const auto& [option, given] : needing)
            if (given) r.fail(std::string("{") + option + "} needs {--poe}");
        return;
    }
    // With this checked, exceedanceOptionsOf takes its full path and cannot return an empty
    // result.
    if (a.toolTolerance.empty()) r.fail("{--poe} needs {--tool-tolerance}");
    shared.toolTolerance = a.toolTolerance;
    // The last argument is false because a comparison has growth settings of its own.
    o.exceedance = exceedanceOptionsOf(shared, millimetres, names, false);
    std::string e;
    if (!a.poeHorizon.empty()) o.poeHorizon = r.checked("--poe-horizon", parseYears(a.poeHorizon, e), e);
}

}  // namespace

Settings settingsOf(const SettingsText& text, bool millimetres, OptionNames names, const ExceedanceText& exceedance) {
    const SettingsReader reader(text, names);
    Settings s;
    // Must come first: the comparison options use its years, and its new date when an installation
    // date is given.
    s.dates = reader.datesOf();
    s.options = reader.compareOptionsOf(s.dates, millimetres);
    s.schedule = reader.scheduleOf();
    setExceedance(text, exceedance, millimetres, names, s.options);
    return s;
}

}  // namespace pipeval::compare
