/*
 * Puts the settings of a run into words, as label and text pairs or as the answer for one option
 * name. effectiveBatchOption tries its own names and the quantities' options first, then
 * effectiveMethodOption, then effectiveExceedanceOption; an empty string from a helper passes the
 * question on, and at the end it means that nobody knew the name. placeSources and appliedRules
 * build their rows in a fixed order from the columns, tolerances and ranking already settled for
 * the run. Nothing here changes state.
 */
#include "report/traceability.h"

#include "batch/units.h"
#include "report/readable.h"

namespace pipeval::report {

namespace {

using batch::Quantity;

std::string yesNo(bool b) { return b ? "yes" : "no"; }

// The separator goes in once s holds something, so empty items at the front leave no separator
// behind: {"", "a"} gives "a".
std::string joined(const std::vector<std::string>& items, const char* separator) {
    std::string s;
    for (const auto& i : items) s += (s.empty() ? "" : separator) + i;
    return s;
}

// Takes inches whatever unit the list is in; the text is made for the run's length unit.
std::string lengthText(double inches, const batch::BatchOptions& o) {
    return listValue(inches, batch::unitOf(o.lengthUnit));
}

std::string ruleText(const batch::InteractionRule& r, const batch::BatchOptions& o) {
    // A wall multiple above 0 decides the rule alone, and the two fixed spacings are then not
    // shown. A multiple of 3 reads "3t: 3 times the wall, ...".
    if (r.wallMultiple > 0)
        return readableNumber(r.wallMultiple, 6) + "t: " + readableNumber(r.wallMultiple, 6) +
               " times the wall, axially and around the circumference";
    return "axially " + lengthText(r.axial, o) + ", around the circumference " + lengthText(r.circumferential, o);
}

// An unset column and an index beyond the header read alike; the bounds test comes before the
// header is indexed.
std::string columnText(const std::optional<std::size_t>& column, const batch::ColumnMap& map) {
    return column && *column < map.header.size() ? "column \"" + map.header[*column] + "\"" : "no such column";
}

std::string shareText(const batch::WallShare& s, const batch::BatchOptions& o, const char* per) {
    return s.percentOfWall ? readableNumber(s.value, 6) + " % of the wall" + per : lengthText(s.value, o) + per;
}

// The options of the probabilities of exceedance; "" for another option.
std::string effectiveExceedanceOption(std::string_view option, const batch::BatchOptions& o) {
    // Without exceedance options even the names below answer "", just as an unknown name does.
    if (!o.exceedance) return "";
    const batch::ExceedanceOptions& e = *o.exceedance;
    if (option == "--tool-tolerance")
        return "normal sizing error, sigma " + readableNumber(e.sigma, 4) + " % of the wall";
    if (option == "--tool-bias") return readableNumber(e.bias, 6) + " % of the wall, added to the reported depth";
    if (option == "--length-tolerance-spec")
        return e.lengthSigma > 0 ? "normal length error, sigma " + lengthText(e.lengthSigma, o)
                                 : "none: the length as reported";
    // Rate, sigma and horizon hang on the growth model: without one all three read "none", even
    // though the horizon is stored outside it.
    if (option == "--growth-rate") return e.growth ? shareText(e.growth->rate, o, " a year") : "none";
    if (option == "--growth-sigma") return e.growth ? shareText(e.growth->sigma, o, " a year") : "none";
    if (option == "--horizon") return e.growth ? readableNumber(e.horizon, 6) + " years" : "none";
    if (option == "--poe-method")
        return e.method == batch::PoeMethod::closed ? "closed" : "montecarlo, " + std::to_string(e.samples) + " samples";
    // The closed method draws no samples, so the sample count and the seed are shown as unused
    // rather than as numbers that had no effect.
    if (option == "--samples") return e.method == batch::PoeMethod::closed ? "none (closed)" : std::to_string(e.samples);
    if (option == "--seed") return e.method == batch::PoeMethod::closed ? "none (closed)" : std::to_string(e.seed);
    return "";
}

// The options of the methods beside the classic one.
std::string effectiveMethodOption(std::string_view option, const batch::BatchOptions& o) {
    const batch::MethodOptions& m = o.methods;
    if (option == "--methods") {
        // The classic method is not held in m.methods, so it is put in front here and the list is
        // never empty.
        std::vector<std::string> names = {"classic"};
        for (methods::Method method : m.methods) names.emplace_back(methods::methodName(method));
        return joined(names, ", ");
    }
    if (option == "--governing") {
        switch (m.governing.policy) {
            case batch::GoverningPolicy::classic: return "classic";
            case batch::GoverningPolicy::least: return "least: the least safe pressure of the methods within their limits";
            case batch::GoverningPolicy::method: return std::string(methods::methodName(m.governing.method));
        }
    }
    // SMTS is a strength like SMYS and has no unit of its own here, so it is shown in the unit
    // that SMYS has as an option.
    const char* pressure = batch::unitName(batch::optionUnit(Quantity::SMYS, o));
    if (option == "--smts") return m.smts ? *m.smts + " " + pressure + " where the list gives none" : "none";
    if (option == "--grade") return m.grade ? *m.grade + " where the list gives neither SMTS nor a grade" : "none";
    if (option == "--dnv-model-factor") return readableNumber(m.dnvModelFactor, 6);
    if (option == "--profile") return m.profileFile.empty() ? "none" : m.profileFile;
    return "";
}

}  // namespace

std::vector<std::string> exceedanceOptionNames() {
    return {"--tool-tolerance", "--tool-bias", "--length-tolerance-spec", "--growth-rate", "--growth-sigma",
            "--horizon",        "--poe-method", "--samples",             "--seed",        "--segments",
            "--segment",        "--poe-threshold"};
}

std::string effectiveBatchOption(std::string_view option, const batch::BatchOptions& o) {
    static const char* const kPressures[] = {"psi", "kPa", "MPa", "bar"};
    if (option == "--length-unit") return batch::unitName(batch::unitOf(o.lengthUnit));
    // Indexed by the enum's value: kPressures must keep the order of the pressure units'
    // enumerators and grow with them, or this reads the wrong name or past the end.
    if (option == "--pressure-unit") return kPressures[static_cast<int>(o.pressureUnit)];
    for (Quantity q : batch::kQuantities) {
        const batch::QuantityInfo& info = batch::quantityInfo(q);
        // A quantity that has no option of its own carries a null name; that test must come first,
        // since the comparison would read through the pointer.
        if (!info.option || option != info.option) continue;
        const auto& value = o.pipeWide[static_cast<std::size_t>(q)];
        if (!value) return "none: the list's column";
        // A quantity without a unit has an empty unit name, and then no space is added: "0.72
        // where the list gives none", but "12.7 mm where the list gives none".
        const char* unit = batch::unitName(batch::optionUnit(q, o));
        return *value + (*unit ? std::string(" ") + unit : "") + " where the list gives none";
    }
    if (option == "--column") {
        // Gathers the overrides from four places in a fixed order: quantities by letter, the type
        // column, the identification column, the place columns. Two of them read, for example,
        // "type=Event; identification=Kind".
        std::vector<std::string> overrides;
        for (const auto& [q, header] : o.columnOverrides) overrides.push_back(std::string(batch::letterOf(q)) + "=" + header);
        if (o.typeColumn) overrides.push_back("type=" + *o.typeColumn);
        if (o.identificationColumn) overrides.push_back("identification=" + *o.identificationColumn);
        for (const auto& [name, header] : o.placeColumns) overrides.push_back(name + "=" + header);
        return overrides.empty() ? "none: every column found by its name" : joined(overrides, "; ");
    }
    // An empty list stands for the default types; these are spelled out and marked, so that the
    // reader need not know them.
    if (option == "--assess-type")
        return joined(o.assessTypes.empty() ? batch::defaultAssessTypes() : o.assessTypes, ", ") +
               (o.assessTypes.empty() ? " (the default list)" : "");
    // The option is a negative and the field a positive, so carryWall set reads "no".
    if (option == "--no-carry")
        return o.carryWall ? "no: a girth weld's wall carries to the rows after it" : "yes: no wall carries";
    // A tab is named in words, as it would not be seen on a page.
    if (option == "--delimiter") return o.delimiter == '\t' ? "tab" : std::string(1, o.delimiter);
    if (option == "--decimal-comma") return yesNo(o.decimalComma);
    if (option == "--interaction")
        return o.interaction ? ruleText(*o.interaction, o) : "none: every record is assessed alone";
    if (option == "--interaction-any-surface")
        return o.interaction ? yesNo(o.interactionAnySurface) : "no (without --interaction)";
    if (option == "--distance-unit")
        return o.distanceUnit ? batch::distanceUnitName(*o.distanceUnit)
                              : std::string("the length unit, ") + batch::unitName(batch::unitOf(o.lengthUnit)) +
                                    ", for a distance column without a unit";
    if (option == "--depth-tolerance") return readableNumber(o.depthTolerance, 6) + " % of the wall";
    if (option == "--length-tolerance") return lengthText(o.lengthTolerance, o);
    if (option == "--jobs") return o.jobs == 0 ? "every core" : std::to_string(o.jobs);
    // An option that is known but unset answers "none", not "", so an empty answer here can only
    // mean that the name belongs to no method option and the last helper is to be asked.
    if (std::string method = effectiveMethodOption(option, o); !method.empty()) return method;
    return effectiveExceedanceOption(option, o);
}

std::vector<std::pair<std::string, std::string>> placeSources(const DigContext& c, const batch::ColumnMap& map) {
    const batch::LocationColumns& l = c.columns;
    std::vector<std::pair<std::string, std::string>> rows;
    std::string distance = columnText(l.place.distance, map);
    // The unit is added only when there is a column, or the row would read "no such column [m]".
    // Clock and width below follow the same rule.
    if (l.place.distance) distance += " [" + c.units.distance + "]";
    rows.emplace_back("log distance", distance);
    rows.emplace_back("clock", columnText(l.place.clock, map) +
                                   (l.place.clock ? (l.place.clockUnit == batch::ClockUnit::degrees ? " (degrees)" : " (hours)") : ""));
    rows.emplace_back("width", columnText(l.place.width, map) +
                                   (l.place.width ? std::string(" [") + batch::unitName(c.units.width) + "]" : ""));
    rows.emplace_back("surface", columnText(l.place.surface, map));
    rows.emplace_back("ID", columnText(l.place.id, map));
    rows.emplace_back("girth weld number", columnText(l.weldNumber, map));
    // This column is a fallback: a weld row earlier in the list takes precedence over it, and the
    // added note says so.
    rows.emplace_back("distance to the upstream weld", columnText(l.weldDistance, map) +
                                                           (l.weldDistance ? " (used where no weld row precedes)" : ""));
    rows.emplace_back("joint length", columnText(l.jointLength, map));
    rows.emplace_back("seam position", columnText(l.seam, map));
    rows.emplace_back("latitude, longitude", columnText(l.latitude, map) + ", " + columnText(l.longitude, map));
    // Not a column but the rule by which welds and fittings are found, hence fixed text.
    rows.emplace_back("welds and fittings", "rows whose feature type names a girth weld, valve, tee, flange or marker");
    return rows;
}

std::vector<std::pair<std::string, std::string>> appliedRules(const batch::BatchOptions& o, const RankingKey& ranking) {
    std::vector<std::pair<std::string, std::string>> rows;
    // Exactly 0 reads "none". A tolerance of 10 reads "d = reported depth + 10 % of the wall t,
    // before the assessment".
    rows.emplace_back("depth tolerance", o.depthTolerance == 0 ? "none"
                                                                : "d = reported depth + " + readableNumber(o.depthTolerance, 6) +
                                                                      " % of the wall t, before the assessment");
    rows.emplace_back("length tolerance", o.lengthTolerance == 0 ? "none"
                                                                  : "L = reported length + " + lengthText(o.lengthTolerance, o) +
                                                                        ", before the assessment");
    // The spacing is worded by ruleText, as for --interaction, so both places agree. The
    // any-surface setting only changes whether the surface is listed among the things two
    // anomalies must share.
    if (o.interaction)
        rows.emplace_back("interaction",
                          ruleText(*o.interaction, o) + ". Two anomalies interact on the same pipe (MAOP, D, t, SMYS, F)" +
                              (o.interactionAnySurface ? ", on any surface," : " and surface") +
                              " when both gaps are at most the spacing; transitively. A group is assessed as its box: "
                              "from the first upstream end to the last downstream end, the deepest member's depth.");
    else
        rows.emplace_back("interaction", "none: every anomaly is assessed alone");
    // Fixed wording, not drawn from the options: the 80 % here has to be kept in step with the
    // limit the assessment applies.
    rows.emplace_back("action", "repair when the depth is above 80 % of the wall, else reduce or safe as the verdict");
    // The sentence comes with the ranking key itself, so a new ranking needs no change here.
    rows.emplace_back("dig list", ranking.rule);
    return rows;
}

}  // namespace pipeval::report
