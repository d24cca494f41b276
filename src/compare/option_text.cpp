#include "compare/option_text.h"

#include <algorithm>
#include <cmath>

#include "numeric/number_reader.h"

namespace pipeval::compare {

namespace {

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

std::string lower(std::string_view s) {
    std::string out;
    for (char c : s)
        if (c != ' ') out.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
    return out;
}

// A finite number at the start of the text, and the rest of it after the number.
struct Leading {
    bool ok = false;
    double value = 0;
    std::string unit;  // lower case, no spaces
};
// The number is a plain decimal ("-0.25", "5", ".3"), read by the program's number reader.
Leading leadingNumber(std::string_view text) {
    text = trimmed(text);
    std::size_t i = 0;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) ++i;
    const std::size_t digitsFrom = i;
    while (i < text.size() && ((text[i] >= '0' && text[i] <= '9') || text[i] == '.')) ++i;
    Leading r;
    const std::string_view digits = text.substr(0, i);
    if (i == digitsFrom || std::count(digits.begin(), digits.end(), '.') > 1) return r;
    const NumberReading n = readNumber(digits);
    if (n.outcome != NumberReading::Outcome::accepted || !std::isfinite(n.value)) return r;
    r = {true, n.value, lower(text.substr(i))};
    return r;
}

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
        if (!h.ok || !h.unit.empty() || h.value != std::floor(h.value) || m.size() != 2 || !minutes.ok ||
            !minutes.unit.empty() || minutes.value >= 60 || minutes.value != std::floor(minutes.value))
            return fail<double>(error, text, takes);
        hours = h.value + minutes.value / 60;
    } else {
        const Leading h = leadingNumber(t);
        if (!h.ok || !(h.unit.empty() || h.unit == "h")) return fail<double>(error, text, takes);
        hours = h.value;
    }
    if (hours < 0 || hours > 6) return fail<double>(error, text, takes);
    return hours;
}

std::optional<double> parseJointTolerance(std::string_view text, std::string& error) {
    const Leading n = leadingNumber(text);
    if (!n.ok || !(n.unit.empty() || n.unit == "%") || n.value < 0 || n.value >= 100)
        return fail<double>(error, text, "a percentage of the longer joint from 0 to 100 (5%)");
    return n.value / 100;
}

std::optional<double> parseRate(std::string_view text, bool millimetres, std::string& error) {
    const char* takes = "a rate with its unit: mm/y, in/y or mpy (0.1mm/y), or a number in the length unit a year";
    const Leading n = leadingNumber(text);
    if (!n.ok) return fail<double>(error, text, takes);
    std::string unit = n.unit;
    for (const char* year : {"/yr", "/year", "/a"})
        if (unit.size() > 3 && unit.ends_with(year)) unit = unit.substr(0, unit.size() - std::string_view(year).size()) + "/y";
    if (unit == "mm/y" || (unit.empty() && millimetres)) return n.value / 25.4;
    if (unit == "in/y" || unit.empty()) return n.value;
    if (unit == "mpy" || unit == "mil/y" || unit == "mils/y") return n.value / 1000;
    return fail<double>(error, text, takes);
}

std::optional<ToolTolerance> parseToolTolerance(std::string_view text, std::string& error) {
    const char* takes = "a sizing tolerance in % of the wall and its certainty (10%@80%)";
    const std::string_view t = trimmed(text);
    const auto at = t.find('@');
    if (at == std::string_view::npos) return fail<ToolTolerance>(error, text, takes);
    const Leading a = leadingNumber(t.substr(0, at)), c = leadingNumber(t.substr(at + 1));
    if (!a.ok || !c.ok || a.unit != "%" || !(c.unit == "%" || c.unit.empty()) || a.value <= 0 || c.value <= 0 ||
        c.value >= 100)
        return fail<ToolTolerance>(error, text, takes);
    return ToolTolerance{a.value, c.value / 100};
}

std::optional<double> parsePercentage(std::string_view text, std::string& error) {
    const Leading n = leadingNumber(text);
    if (!n.ok || !(n.unit.empty() || n.unit == "%") || n.value <= 0 || n.value >= 100)
        return fail<double>(error, text, "a percentage above 0 and below 100 (80%)");
    return n.value;
}

std::optional<std::optional<double>> parseGrowthMode(std::string_view text, std::string& error) {
    const std::string t = lower(trimmed(text));
    if (t == "measured") return std::optional<double>{};
    if (t.starts_with("percentile:")) {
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

}  // namespace pipeval::compare
