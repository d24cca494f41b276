/*
 * Checks the values typed for the pipe-wide options, the sizing tolerances and the interaction
 * rule, stores them in BatchOptions, and spells option names for messages. The setters depend on
 * settings made before them: the decimal comma decides how numbers read, the length unit how
 * spacings and the length tolerance convert to inches, and the spelling how some faults are
 * worded. They write as they go, so after a returned message the options may be partly set. Two
 * fixed lists of feature-type names close the code.
 */
#include "batch/options.h"

#include <cmath>

#include "batch/text.h"
#include "batch/units.h"
#include "numeric/number_reader.h"

namespace pipeval::batch {

namespace {

// A tolerance as typed: a number of at least 0; nullopt with the message.
std::optional<double> toleranceOf(const std::string& text, const char* name, bool decimalComma, std::string& error) {
    // Infinity and NaN are refused along with text that is no number; 0 is accepted and adds
    // nothing.
    const NumberReading r = readNumber(numberLine(text, decimalComma));
    if (r.outcome != NumberReading::Outcome::accepted || !std::isfinite(r.value))
        error = std::string(name) + ": " + quoted(text) + " is not a number";
    else if (r.value < 0)
        error = std::string(name) + ": " + quoted(text) +
                ": a tolerance is added to the reported value; give it without a sign";
    else
        return r.value;
    return std::nullopt;
}

}  // namespace

std::string pipeWideOption(Quantity q, OptionSpelling spelling) {
    const QuantityInfo& info = quantityInfo(q);
    if (info.option == nullptr) return "";
    return spelling == OptionSpelling::flags ? info.option : std::string(info.keyword) + "=";
}

std::string columnOption(std::string_view name, std::string_view header, OptionSpelling spelling) {
    if (spelling == OptionSpelling::flags) return "--column " + std::string(name) + "=" + std::string(header);
    return "columns={" + quoted(name) + ": " + std::string(header) + "}";
}

const char* interactionOption(OptionSpelling spelling) {
    return spelling == OptionSpelling::flags ? "--interaction" : "interaction=";
}

std::string setPipeWideValues(const std::array<std::string, kQuantityCount>& texts, BatchOptions& o) {
    for (const QuantityInfo& q : quantityTable()) {
        // The texts are indexed by the quantity's enum value, not by its row in the table.
        const std::string& text = texts[static_cast<std::size_t>(q.quantity)];
        // A text for a quantity without an option is passed over silently.
        if (text.empty() || q.option == nullptr) continue;
        const NumberReading r = readNumber(numberLine(text, o.decimalComma));
        if (r.outcome != NumberReading::Outcome::accepted) {
            const char* name = o.spelling == OptionSpelling::flags ? q.option : q.keyword;
            return std::string(name) + ": " + quoted(text) + " is not a number";
        }
        // The text is stored as typed, not the number just read, so its unit is still to be
        // applied by whoever uses it.
        o.pipeWide[static_cast<std::size_t>(q.quantity)] = text;
    }
    return "";
}

std::string setInteractionOptions(const InteractionTexts& t, const InteractionNames& names, BatchOptions& o) {
    const Unit lengthUnit = unitOf(o.lengthUnit);
    std::string error;
    if (!t.depthTolerance.empty()) {
        // The depth tolerance is a percentage of the wall and needs no conversion, unlike the
        // length tolerance below: 2.54 typed in mm is stored as 0.1 inch.
        const auto tolerance = toleranceOf(t.depthTolerance, names.depthTolerance, o.decimalComma, error);
        if (!tolerance) return error;
        o.depthTolerance = *tolerance;
    }
    if (!t.lengthTolerance.empty()) {
        const auto tolerance = toleranceOf(t.lengthTolerance, names.lengthTolerance, o.decimalComma, error);
        if (!tolerance) return error;
        o.lengthTolerance = toMethodUnit(*tolerance, lengthUnit);
    }
    if (!t.distanceUnit.empty()) {
        const std::pair<const char*, DistanceUnit> units[] = {
            {"m", DistanceUnit::m}, {"ft", DistanceUnit::ft}, {"mm", DistanceUnit::mm}, {"in", DistanceUnit::in}};
        // The match is exact, capitals included. The test after the loop takes an unset unit as no
        // match, so it relies on the options arriving without one.
        for (const auto& [name, unit] : units)
            if (t.distanceUnit == name) o.distanceUnit = unit;
        if (!o.distanceUnit)
            return std::string(names.distanceUnit) + ": " + quoted(t.distanceUnit) + " is not one of m, ft, mm, in";
    }
    o.interactionAnySurface = t.anySurface;
    // The tolerances above also apply to records assessed alone, so they are handled before this
    // return. The surface and distance options mean something only with a rule and are refused
    // without one.
    if (t.rule.empty()) {
        if (t.anySurface) return std::string(names.anySurface) + " needs " + names.rule;
        if (!t.distanceUnit.empty()) return std::string(names.distanceUnit) + " needs " + names.rule;
        return "";
    }
    std::optional<InteractionRule> rule = parseInteractionRule(t.rule, error);
    if (!rule) return std::string(names.rule) + " " + quoted(t.rule) + ": " + error;
    // Fixed spacings are typed in the length unit: with mm, "50.8,25.4" becomes 2 and 1 inches.
    // They are converted before the rule is stored, because BatchOptions holds them in inches.
    rule->axial = toMethodUnit(rule->axial, lengthUnit);
    rule->circumferential = toMethodUnit(rule->circumferential, lengthUnit);
    o.interaction = rule;
    return "";
}

const std::vector<std::string>& defaultAssessTypes() {
    // Built once, at the first call, and kept until the program ends, so callers may hold on to
    // the reference.
    static const std::vector<std::string> types = {
        "metal loss", "ML", "corrosion", "corrosion cluster", "metal loss cluster",
        "external metal loss", "internal metal loss", "external corrosion", "internal corrosion",
        "general corrosion", "pitting", "pitting corrosion"};
    return types;
}

const std::vector<std::string>& girthWeldTypes() {
    static const std::vector<std::string> types = {"girth weld", "GW", "GWLD", "weld", "circumferential weld"};
    return types;
}

}  // namespace pipeval::batch
