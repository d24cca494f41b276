/*
 * Gives each assessed record the results of the extra methods and the one figure that governs.
 * Before the records, matchMethodColumns finds the SMTS, grade and ID columns in the header and
 * reads the pipe-wide SMTS; the record step reads all this back from the column map. assessMethods
 * then resolves a record's SMTS, runs the chosen methods into the record's result slots, with
 * stations from the anomaly's profile or spans from the group's members, and lets chooseGoverning
 * pick from the filled slots last.
 */
#include "batch/methods_step.h"

#include <cmath>
#include <set>

#include "batch/columns.h"
#include "batch/profiles.h"
#include "batch/record.h"
#include "batch/text.h"
#include "engine/methods/evaluate.h"
#include "engine/methods/grades.h"

namespace pipeval::batch {

using methods::Method;
using methods::MethodResult;

namespace {

const std::set<std::string> kSmtsNames = {"smts", "specifiedminimumtensilestrength", "tensilestrength",
                                          "minimumtensilestrength", "uts", "ultimatetensilestrength"};
const std::set<std::string> kGradeNames = {"grade", "pipegrade", "steelgrade", "materialgrade"};

// The column --column NAME=HEADER names (as written, else by its normalized
// name), else the first of the header with one of the names.
std::optional<std::size_t> columnFor(const std::vector<std::string>& header, const BatchOptions& options,
                                     std::string_view name, const std::set<std::string>& names,
                                     std::vector<std::string>& errors) {
    // The first override with this name settles the matter: if its header is missing, that is an
    // error, and the search by known names below is not tried as a substitute.
    for (const auto& [n, wanted] : options.placeColumns) {
        if (n != name) continue;
        // The exact pass runs over the whole header before the looser one, so that a header typed
        // as written wins over an earlier column that merely normalizes to the same name.
        for (std::size_t i = 0; i < header.size(); ++i)
            if (trimmed(header[i]) == trimmed(wanted)) return i;
        // A wanted name that normalizes to nothing must not match here, or it would pick the first
        // header that also normalizes to nothing.
        for (std::size_t i = 0; i < header.size(); ++i)
            if (!normalizedName(wanted).empty() && normalizedName(header[i]) == normalizedName(wanted)) return i;
        errors.push_back("--column " + std::string(name) + "=" + quoted(wanted) + ": no such column");
        return std::nullopt;
    }
    // With several matching headers the leftmost column wins.
    for (std::size_t i = 0; i < header.size(); ++i)
        if (names.count(normalizedName(header[i]))) return i;
    return std::nullopt;
}

std::size_t slot(Method m) { return static_cast<std::size_t>(m); }

const std::string& fieldOf(const AssessedRecord& r, std::size_t i) {
    // A row shorter than the header reads as having empty fields. The string is static because a
    // reference to it is returned.
    static const std::string kEmpty;
    return i < r.input.fields.size() ? r.input.fields[i] : kEmpty;
}

// An SMTS field given as a number (a float column), when there is one.
std::optional<double> givenNumber(const AssessedRecord& r, std::size_t i) {
    // The numbers may be fewer than the fields; a column beyond them has only its text.
    if (i >= r.input.numbers.size()) return std::nullopt;
    return r.input.numbers[i];
}

SmtsReading fromGrade(std::string_view text, std::string_view where) {
    if (const auto g = methods::gradeNamed(text)) return {g->SMTS, {}};
    return {std::nullopt, std::string(where) + quoted(text) + " is not an API 5L PSL1 grade"};
}

// The profile's stations of an anomaly (in inches, the depth tolerance
// added), or the result that says why there are none.
MethodResult profileArea(const AssessedRecord& r, const ColumnMap& map, const BatchOptions& options,
                         const methods::MethodInputs& inputs, std::string& problem) {
    // No profiles, no ID column or an ID without a profile makes the method not applicable, while
    // a profile that exists but cannot be used makes it invalid. In the second case the reason
    // goes to `problem` and the result's own stays empty.
    const Profiles* profiles = options.methods.profiles.get();
    const auto& id = map.methodColumns.id;
    if (profiles == nullptr || !id) return methods::notApplicable("no profile");
    const Profiles::Profile* profile = profiles->find(fieldOf(r, *id));
    if (profile == nullptr) return methods::notApplicable("no profile");
    if (!profile->fault.empty()) {
        problem = profile->fault;
        return methods::invalid({});
    }
    // The depth unit is taken from the profiles, else from the unit of the list's d column, else
    // from the options.
    Unit depthUnit = profiles->depthUnit;
    if (depthUnit == Unit::none) {
        const auto& d = map.column(Quantity::d);
        depthUnit = d && d->unit != Unit::none ? d->unit : optionUnit(Quantity::d, options);
    }
    auto stations = stationsInInches(*profile, depthUnit, r.inputs.t);
    if (stations)
        for (methods::Station& s : *stations) {
            // One depth that yields no value discards the whole profile. reset() destroys the
            // vector being looped over, so the break below must come before the loop advances or
            // touches `s` again.
            const auto d = depthWithTolerance(s.depth, r.inputs.t, options);
            if (!d) stations.reset();
            else s.depth = *d;
            if (!stations) break;
        }
    if (!stations) {
        problem = profiles->fileName + ": a depth of the profile is too large";
        return methods::invalid({});
    }
    return methods::effectiveAreaMethod(inputs, *stations);
}

// The members with the tolerances added, as the group's own d and L have them.
std::vector<methods::ProfileMember> toleratedMembers(std::span<const methods::ProfileMember> members, double t,
                                                     const BatchOptions& options) {
    // The members are only viewed through a const span, so the tolerances go into a copy.
    std::vector<methods::ProfileMember> out(members.begin(), members.end());
    for (methods::ProfileMember& m : out) {
        // Where adding the tolerance yields no value, the member keeps its reported figure, unlike
        // a profile's station, which makes the method invalid.
        m.depth = depthWithTolerance(m.depth, t, options).value_or(m.depth);
        m.length = lengthWithTolerance(m.length, options).value_or(m.length);
    }
    return out;
}

// Psafe of the classic outcome is used only once the calculation has reached this stage.
bool classicShown(const AssessedRecord& r) { return r.assessed() && r.outcome.reached(Stage::shownA); }

// The method the policy takes, with its safe pressure; the least: of the
// methods within their limits (the classic one's is 80 % of the wall).
void chooseGoverning(AssessedRecord& r, const MethodOptions& options) {
    MethodFields& f = r.methods;
    // If `take` is not called, `governing` stays empty and governingPsafe has no meaning.
    auto take = [&](Method m, double Psafe) {
        f.governing = m;
        f.governingPsafe = Psafe;
    };
    const Governing& g = options.governing;
    // Naming the classic method and the classic policy come to the same. Its figure is taken even
    // for a depth over 80 % of the wall; only the least policy leaves it out then.
    if (g.policy == GoverningPolicy::classic || (g.policy == GoverningPolicy::method && g.method == Method::classic)) {
        if (classicShown(r)) take(Method::classic, r.outcome.Psafe.value);
        return;
    }
    if (g.policy == GoverningPolicy::method) {
        // A method named by the user governs whenever it has a figure, within its limits or not.
        if (f.of(g.method).computed()) take(g.method, f.of(g.method).Psafe);
        return;
    }
    // The classic figure goes first and a later one must be strictly smaller, so a tie keeps the
    // earlier: with classic 1000 and then two methods at 950, the first of the two governs.
    if (classicShown(r) && !r.outcome.depthOver80) take(Method::classic, r.outcome.Psafe.value);
    for (Method m : options.methods) {
        const MethodResult& res = f.of(m);
        // The test for an empty `governing` lets the first eligible method in; governingPsafe is
        // still 0 then, and no positive pressure would be below it.
        if (res.computed() && res.withinLimits && (!f.governing || res.Psafe < f.governingPsafe)) take(m, res.Psafe);
    }
}

}  // namespace

MethodColumns matchMethodColumns(const std::vector<std::string>& header, const BatchOptions& options,
                                 std::vector<std::string>& errors) {
    MethodColumns c;
    c.smts = columnFor(header, options, "SMTS", kSmtsNames, errors);
    if (c.smts) {
        const std::string unitText = splitUnit(header[*c.smts]).second;
        if (!unitText.empty()) {
            // A unit that is unknown or does not fit SMYS is an error for the run, and smtsUnit
            // stays none.
            const auto unit = unitNamed(unitText);
            if (unit && unitFits(Quantity::SMYS, *unit)) c.smtsUnit = *unit;
            else errors.push_back("column " + quoted(header[*c.smts]) + ": " + quoted(unitText) + " is not a unit of SMTS");
        }
    }
    c.grade = columnFor(header, options, "grade", kGradeNames, errors);
    // The pipe-wide SMTS wins over the pipe-wide grade. A failed reading is not pushed to `errors`
    // but kept, and shows up as the problem of the records that fall back on it.
    if (options.methods.smts) {
        const Reading reading = valueIn(trimmed(*options.methods.smts), optionUnit(Quantity::SMYS, options), options);
        c.pipeWideSmts = reading.ok ? SmtsReading{reading.value, {}} : SmtsReading{std::nullopt, "--smts: " + reading.message};
    } else if (options.methods.grade) {
        c.pipeWideSmts = fromGrade(*options.methods.grade, "--grade: ");
    }
    if (options.methods.profiles) {
        c.id = columnFor(header, options, "id", featureIdNames(), errors);
        if (!c.id)
            errors.push_back("--profile needs the ID of each anomaly: no column named like feature id, anomaly id; "
                             "use --column id=HEADER");
    }
    return c;
}

SmtsReading smtsOf(const AssessedRecord& r, const ColumnMap& map, const BatchOptions& options) {
    const MethodColumns& c = map.methodColumns;
    // The sources are tried in order, and only an empty one passes the turn on: a field that is
    // filled but unreadable returns its problem instead of falling back to the grade.
    if (c.smts) {
        const Unit unit = c.smtsUnit == Unit::none ? optionUnit(Quantity::SMYS, options) : c.smtsUnit;
        const std::string where = "column " + quoted(map.header[*c.smts]) + ": ";
        if (const auto number = givenNumber(r, *c.smts)) {
            // NaN in a float column stands for an empty field, so the search goes on with the
            // grade; the field's text is not consulted.
            if (!std::isnan(*number)) {
                const Reading reading = numberIn(*number, unit);
                return reading.ok ? SmtsReading{reading.value, {}} : SmtsReading{std::nullopt, where + reading.message};
            }
        } else if (const std::string_view text = trimmed(fieldOf(r, *c.smts)); !text.empty()) {
            const Reading reading = valueIn(text, unit, options);
            return reading.ok ? SmtsReading{reading.value, {}} : SmtsReading{std::nullopt, where + reading.message};
        }
    }
    if (c.grade) {
        const std::string_view text = trimmed(fieldOf(r, *c.grade));
        if (!text.empty()) return fromGrade(text, "column " + quoted(map.header[*c.grade]) + ": ");
    }
    // Without any pipe-wide option both members are empty, which means no SMTS rather than a
    // fault.
    return c.pipeWideSmts;
}

void assessMethods(AssessedRecord& r, const ColumnMap& map, const BatchOptions& options, const GroupInputs* group) {
    const MethodOptions& chosen = options.methods;
    MethodFields& f = r.methods;
    // Cleared before the status check, so a record that is not assessed carries no results from an
    // earlier pass.
    f = MethodFields{};
    if (!r.assessed()) return;
    methods::MethodInputs inputs;
    inputs.in = r.inputs;
    inputs.dnvModelFactor = chosen.dnvModelFactor;
    // SMTS is looked up only for the two methods that use it; a bad SMTS field therefore does not
    // disturb a run without them.
    const bool needsSmts = chosen.chosen(Method::dnv) || chosen.chosen(Method::pcorrc);
    // A group brings its SMTS ready in psi, so its record's own fields are not read and no problem
    // can arise here.
    const SmtsReading smts = !needsSmts ? SmtsReading{} : group ? SmtsReading{group->SMTS, {}} : smtsOf(r, map, options);
    inputs.SMTS = f.SMTS = smts.psi;
    for (Method m : chosen.methods) {
        MethodResult& result = f.results[slot(m)];
        if (m == Method::effectiveArea) {
            if (group)
                result = methods::groupEffectiveArea(inputs, toleratedMembers(group->members, r.inputs.t, options));
            else
                result = profileArea(r, map, options, inputs, f.profileProblem);
        } else if ((m == Method::dnv || m == Method::pcorrc) && !smts.problem.empty()) {
            // The text is stored once on the record for both methods, and their results are left
            // without a reason.
            f.smtsProblem = smts.problem;
            result = methods::invalid({});
        } else {
            result = methods::evaluateMethod(m, inputs);
        }
    }
    // Must follow the loop, since it compares the results just stored.
    chooseGoverning(r, chosen);
}

}  // namespace pipeval::batch
