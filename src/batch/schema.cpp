/*
 * Holds the tables of quantities and output columns, and makes the text of each added field. A run
 * builds an OutputLayout from the column groups, keeping those whose shown tests pass for its
 * header and options; putFields then calls each kept column's function on every record. The groups
 * live in one static deque, which AddedColumns changes and layouts point into, so it must not
 * change while a layout made from it is in use. The rest is number text: the MAOP/Psafe quotient
 * is rounded in integer arithmetic, so that its three decimals don't depend on a printing routine.
 */
#include "batch/schema.h"

#include "batch/action.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>

#include "batch/method_columns.h"
#include "batch/record.h"
#include "batch/shortest_text.h"
#include "batch/units.h"

namespace pipeval::batch {

namespace {

// The entries must stand in the order of the Quantity enum, because quantityInfo picks them by
// index without comparing the quantity. Depth and length have null option texts, so code that
// walks the table must test for null before using them.
const std::array<QuantityInfo, kQuantityCount> kQuantityTable = {{
    {Quantity::MAOP, "MAOP", "--maop", "maop", "MAOP of every record without one",
     "maximum allowable operating pressure", Dimension::pressure, &Inputs::MAOP,
     {"maop", "maximumallowableoperatingpressure"}},
    {Quantity::D, "D", "--diameter", "diameter", "Outside diameter D of every record without one", "outside diameter",
     Dimension::length, &Inputs::D,
     {"diameter", "od", "outsidediameter", "outerdiameter", "pipediameter", "nominaldiameter"}},
    {Quantity::t, "t", "--wall", "wall", "Wall thickness t of every record without one", "wall thickness",
     Dimension::length, &Inputs::t,
     {"wt", "wallthickness", "nominalthickness", "nominalwallthickness", "nominalwt", "thickness", "wall"}},
    {Quantity::SMYS, "SMYS", "--smys", "smys", "SMYS of every record without one",
     "specified minimum yield strength", Dimension::pressure, &Inputs::SMYS,
     {"smys", "specifiedminimumyieldstrength"}},
    {Quantity::F, "F", "--factor", "factor", "Design factor F of every record without one", "design factor",
     Dimension::factor, &Inputs::F, {"designfactor"}},
    {Quantity::d, "d", nullptr, nullptr, nullptr, "corrosion depth", Dimension::length, &Inputs::d,
     {"depth", "maxdepth", "maximumdepth", "peakdepth", "depthpeak", "corrosiondepth", "maxcorrosiondepth"}},
    {Quantity::L, "L", nullptr, nullptr, nullptr, "corrosion length", Dimension::length, &Inputs::L,
     {"length", "axiallength", "defectlength", "featurelength", "corrosionlength"}},
}};

// ---- how the fields are made ---------------------------------------------

const char* boolText(bool b) { return b ? "true" : "false"; }

// The result screen's figures were printed.
bool screenShown(const AssessedRecord& r) { return r.assessed() && r.outcome.reached(Stage::shownA); }
// The depth and length lines have stages of their own, so their fields can be empty in a record
// whose pressures are filled.
bool depthLineShown(const AssessedRecord& r) { return r.assessed() && r.outcome.reached(Stage::shownDepthA); }
// An infinite length counts as shown from the allowableLength stage on, since it has no figure
// that must first reach shownLengthA.
bool lengthLineShown(const AssessedRecord& r) {
    const Outcome& o = r.outcome;
    return r.assessed() &&
           (o.reached(Stage::shownLengthA) || (o.lengthInfinite && o.reached(Stage::allowableLength)));
}

std::string_view designPressure(const AssessedRecord& r, const OutputColumn&, std::string&) {
    return screenShown(r) ? r.outcome.P.text.view() : std::string_view();
}
std::string_view factorA(const AssessedRecord& r, const OutputColumn&, std::string&) {
    return screenShown(r) ? r.outcome.A.text.view() : std::string_view();
}
std::string_view safePressure(const AssessedRecord& r, const OutputColumn&, std::string&) {
    return screenShown(r) ? r.outcome.Psafe.text.view() : std::string_view();
}
std::string_view verdict(const AssessedRecord& r, const OutputColumn&, std::string&) {
    if (!screenShown(r)) return {};
    return r.outcome.reduce ? "reduce" : "safe";
}
// Unlike the verdict, the action is asked for even when the record was not assessed; actionOf
// receives that fact and decides the name.
std::string_view action(const AssessedRecord& r, const OutputColumn&, std::string&) {
    return actionName(actionOf(r.outcome, r.assessed()));
}
std::string_view repairFactor(const AssessedRecord& r, const OutputColumn&, std::string& scratch) {
    if (!screenShown(r)) return {};
    // The text is made on the spot, so it must be kept in scratch: a view of the temporary string
    // would dangle. The view holds until the next field is written to scratch.
    scratch = erfText(r.outcome);
    return scratch;
}
// The two depth flags need only an assessed record, while maop_above_P also waits for the result
// screen.
std::string_view depthOver80(const AssessedRecord& r, const OutputColumn&, std::string&) {
    return r.assessed() ? boolText(r.outcome.depthOver80) : std::string_view();
}
std::string_view depthUnder10(const AssessedRecord& r, const OutputColumn&, std::string&) {
    return r.assessed() ? boolText(r.outcome.depthUnder10) : std::string_view();
}
std::string_view maopAboveP(const AssessedRecord& r, const OutputColumn&, std::string&) {
    return screenShown(r) ? boolText(r.outcome.maopAboveP) : std::string_view();
}
std::string_view depthAllowed(const AssessedRecord& r, const OutputColumn&, std::string&) {
    return depthLineShown(r) ? r.outcome.depthAllowed.text.view() : std::string_view();
}
std::string_view depthAllowedA(const AssessedRecord& r, const OutputColumn&, std::string&) {
    return depthLineShown(r) ? r.outcome.depthAllowedA.text.view() : std::string_view();
}
std::string_view lengthAllowed(const AssessedRecord& r, const OutputColumn&, std::string&) {
    if (!lengthLineShown(r)) return {};
    return r.outcome.lengthInfinite ? std::string_view("infinite") : r.outcome.lengthAllowed.text.view();
}
std::string_view lengthAllowedA(const AssessedRecord& r, const OutputColumn&, std::string&) {
    return lengthLineShown(r) ? r.outcome.lengthAllowedA.text.view() : std::string_view();
}
std::string_view statusText(const AssessedRecord& r, const OutputColumn&, std::string&) { return statusName(r.status); }
std::string_view errorText(const AssessedRecord& r, const OutputColumn&, std::string&) {
    return r.status == RecordStatus::ok ? std::string_view() : std::string_view(r.reason);
}
// Filled only for a runtime error, as failedAt is read for that status alone; other failures leave
// their reason in the error column.
std::string_view errorIn(const AssessedRecord& r, const OutputColumn&, std::string&) {
    if (r.status != RecordStatus::runtimeError) return {};
    return calculationName(calculationOf(r.outcome.failedAt));
}

// The assessed value as the shortest text the reader reads back to it.
std::string_view assessedValue(const AssessedRecord& r, const OutputColumn& column, std::string& scratch) {
    // The quantity is read without a test, so a column that uses this function must have one set,
    // as valueColumns does.
    const Quantity q = *column.quantity;
    if (!r.known[index(q)]) return {};
    scratch.assign(ShortestText(valueOf(r.inputs, q)).view());  // into the record's buffer: no allocation
    return scratch;
}
bool valueShown(const OutputColumn& column, const ColumnMap& map, const BatchOptions& options) {
    return mayBeDerived(*column.quantity, map, options);
}

std::string_view recordKind(const AssessedRecord& r, const OutputColumn&, std::string&) {
    return kindName(r.group.kind);
}
std::string_view groupId(const AssessedRecord& r, const OutputColumn&, std::string& scratch) {
    // Group number 0 stands for no group and gives an empty field.
    if (r.group.groupId == 0) return {};
    scratch = std::to_string(r.group.groupId);
    return scratch;
}
std::string_view members(const AssessedRecord& r, const OutputColumn&, std::string&) { return r.group.members; }
std::string_view groupNote(const AssessedRecord& r, const OutputColumn&, std::string&) { return r.group.note; }
bool withInteraction(const ColumnMap&, const BatchOptions& options) { return options.interaction.has_value(); }

// The probabilities of exceedance, with --tool-tolerance.
bool exceedanceShown(const AssessedRecord& r) { return r.assessed() && r.exceedance.computed; }
// The member is a template argument because FieldOf is a plain function pointer and can't carry
// captured state; each probability thus gets a function of its own.
template <double Exceedance::*member>
std::string_view probability(const AssessedRecord& r, const OutputColumn&, std::string& scratch) {
    if (!exceedanceShown(r)) return {};
    scratch = probabilityText(r.exceedance.*member);
    return scratch;
}
std::string_view exceedanceNote(const AssessedRecord& r, const OutputColumn&, std::string&) {
    return exceedanceShown(r) ? std::string_view(r.exceedance.note) : std::string_view();
}
bool withExceedance(const ColumnMap&, const BatchOptions& options) { return options.exceedance.has_value(); }
// Reads options.exceedance without a test. OutputLayout asks withExceedance for the whole group
// before it asks its columns, and a column using this test elsewhere needs the same guard.
bool atHorizon(const OutputColumn&, const ColumnMap&, const BatchOptions& options) {
    return options.exceedance->atHorizon();
}
bool sampled(const OutputColumn&, const ColumnMap&, const BatchOptions& options) {
    return options.exceedance->method == PoeMethod::montecarlo;
}
bool sampledAtHorizon(const OutputColumn& c, const ColumnMap& map, const BatchOptions& options) {
    return sampled(c, map, options) && atHorizon(c, map, options);
}

// Every quantity gets a column here, in table order; valueShown decides for each run which of them
// appear.
std::vector<OutputColumn> valueColumns() {
    std::vector<OutputColumn> columns;
    for (const QuantityInfo& q : kQuantityTable)
        columns.push_back({q.letter, ColumnKind::value, assessedValue, false, q.quantity, valueShown});
    return columns;
}

// Built on the first call and then shared by the whole process. A deque keeps its elements in
// place when a group is added or removed at the end, so pointers to the other groups' columns stay
// valid, which a vector would not promise.
ColumnGroups& groups() {
    using K = ColumnKind;
    // The order of the entries is the order of the columns in the output. The last member of a
    // group is emptyIsNull.
    static ColumnGroups all = {
        {"interaction",
         {{"record_kind", K::text, recordKind},
          {"group_id", K::text, groupId},
          {"members", K::text, members},
          {"group_note", K::text, groupNote}},
         withInteraction,
         false},
        {"values", valueColumns(), nullptr, false},
        {"results",
         {{"P", K::figure, designPressure},
          {"A", K::figure, factorA},
          {"P_safe", K::figure, safePressure},
          {"verdict", K::text, verdict, true},
          {"action", K::text, action, true},
          {"ERF", K::figure, repairFactor},
          {"depth_over_80", K::flag, depthOver80, true},
          {"depth_under_10", K::flag, depthUnder10},
          {"maop_above_P", K::flag, maopAboveP},
          {"depth_allowed", K::figure, depthAllowed},
          {"depth_allowed_A", K::figure, depthAllowedA},
          {"length_allowed", K::figure, lengthAllowed},
          {"length_allowed_A", K::figure, lengthAllowedA},
          {"status", K::text, statusText},
          {"error", K::text, errorText},
          {"error_in", K::text, errorIn}},
         nullptr,
         true},
        methodColumnGroup(),
        {"exceedance",
         {{"POE_80", K::figure, probability<&Exceedance::poe80>},
          {"POE_MAOP", K::figure, probability<&Exceedance::poeMAOP>},
          {"POE_MAOP_SE", K::figure, probability<&Exceedance::errorMAOP>, false, {}, sampled},
          {"POE_80_T", K::figure, probability<&Exceedance::poe80T>, false, {}, atHorizon},
          {"POE_MAOP_T", K::figure, probability<&Exceedance::poeMAOPT>, false, {}, atHorizon},
          {"POE_MAOP_T_SE", K::figure, probability<&Exceedance::errorMAOPT>, false, {}, sampledAtHorizon},
          {"POE_note", K::text, exceedanceNote}},
         withExceedance,
         true},
    };
    return all;
}

}  // namespace

const std::array<QuantityInfo, kQuantityCount>& quantityTable() { return kQuantityTable; }

const QuantityInfo& quantityInfo(Quantity q) { return kQuantityTable[index(q)]; }

const char* letterOf(Quantity q) { return quantityInfo(q).letter; }

// The comparison is case-sensitive and has to be: "D" is the outside diameter and "d" the
// corrosion depth.
std::optional<Quantity> quantityOfLetter(std::string_view letter) {
    for (const QuantityInfo& q : kQuantityTable)
        if (letter == q.letter) return q.quantity;
    return std::nullopt;
}

std::string letterList() {
    std::string list;
    for (const QuantityInfo& q : kQuantityTable) list += (list.empty() ? "" : ", ") + std::string(q.letter);
    return list;
}

const char* columnKindName(ColumnKind kind) {
    switch (kind) {
        case ColumnKind::value: return "value";
        case ColumnKind::figure: return "figure";
        case ColumnKind::flag: return "flag";
        case ColumnKind::text: return "text";
    }
    // Reached only by a value outside the enum, such as one cast from a number.
    return "";
}

std::optional<ColumnKind> columnKindNamed(std::string_view name) {
    for (ColumnKind k : {ColumnKind::value, ColumnKind::figure, ColumnKind::flag, ColumnKind::text})
        if (name == columnKindName(k)) return k;
    return std::nullopt;
}

const ColumnGroups& columnGroups() { return groups(); }

// The name is copied in the initializer list, before the body moves the group away; the destructor
// needs it to find the group again.
AddedColumns::AddedColumns(ColumnGroup group) : name_(group.name) { groups().push_back(std::move(group)); }

AddedColumns::~AddedColumns() {
    auto& all = groups();
    // Searching from the back finds the latest group of that name, so one that shares its name
    // with a built-in group removes itself and not the built-in one.
    const auto it = std::find_if(all.rbegin(), all.rend(), [&](const ColumnGroup& g) { return g.name == name_; });
    // A reverse iterator's base is one place after the element it refers to, so it is advanced
    // first. For the last group, next(rbegin).base() is end() - 1, the element to erase.
    if (it != all.rend()) all.erase(std::next(it).base());
}

std::optional<OutputColumn> columnLike(std::string name, ColumnKind kind, std::string_view like) {
    for (const ColumnGroup& g : groups())
        for (const OutputColumn& c : g.columns)
            if (c.name == like) {
                // The whole column is copied, so the new one also keeps the quantity, the
                // colouring and the shown test of the original.
                OutputColumn column = c;
                column.name = std::move(name);
                column.kind = kind;
                return column;
            }
    return std::nullopt;
}

bool mayBeDerived(Quantity q, const ColumnMap& map, const BatchOptions& options) {
    const std::size_t i = index(q);
    const auto& column = map.values[i];
    // Without a column the value must come from elsewhere. With a pipe-wide option a column may
    // still have gaps that the option fills, so its text alone doesn't tell what was assessed.
    bool derived = !column || options.pipeWide[i].has_value() || options.decimalComma;
    if (column) {
        const Unit unit = column->unit;
        derived = derived || unit == Unit::mm || unit == Unit::kPa || unit == Unit::MPa || unit == Unit::bar ||
                  unit == Unit::percent;
        const Dimension dimension = quantityInfo(q).dimension;
        // A column that names no unit is read in the unit of the run. With lengthUnit set to
        // something other than inches, a bare "D" column is converted and so counts as derived; a
        // factor has no such setting.
        if (unit == Unit::none && dimension != Dimension::factor)
            derived = derived || (dimension == Dimension::pressure ? options.pressureUnit != PressureUnit::psi
                                                                   : options.lengthUnit != LengthUnit::in);
    }
    // A carried wall thickness comes from another record, so the row's own cell may not hold it.
    if (q == Quantity::t) derived = derived || (options.carryWall && map.hasTypeColumn());
    // The values the tolerances add to.
    if (q == Quantity::d) derived = derived || options.depthTolerance != 0;
    if (q == Quantity::L) derived = derived || options.lengthTolerance != 0;
    return derived;
}

// The layout stores pointers to the columns, not copies, so the groups passed in must outlive it.
// The group's test runs before those of its columns, which may rely on it.
OutputLayout::OutputLayout(const ColumnMap& map, const BatchOptions& options, const ColumnGroups& groups) {
    for (const ColumnGroup& g : groups) {
        if (g.shown != nullptr && !g.shown(map, options)) continue;
        for (const OutputColumn& c : g.columns)
            if (c.shown == nullptr || c.shown(c, map, options)) columns_.push_back({&c, g.emptyIsNull});
    }
}

std::vector<std::string> OutputLayout::names() const {
    std::vector<std::string> names;
    names.reserve(columns_.size());
    for (const Shown& c : columns_) names.push_back(c.column->name);
    return names;
}

std::vector<Quantity> OutputLayout::values() const {
    std::vector<Quantity> qs;
    for (const Shown& c : columns_)
        if (c.column->kind == ColumnKind::value && c.column->quantity) qs.push_back(*c.column->quantity);
    return qs;
}

// Before the shownA stage the safe pressure is not taken as a result, so the text is empty, not a
// quotient of an unfinished value.
std::string erfText(const Outcome& o) {
    if (!o.reached(Stage::shownA)) return "";
    return erfText(o.inputs.MAOP, o.Psafe.value);
}

namespace {

// Below this limit the result has at most 18 digits, which bounds the buffer used in erfText.
constexpr std::uint64_t kThousandthsLimit = 1'000'000'000'000'000'000ULL;  // 10^18

// |x| x 1000 rounded half away from zero, from the integer significand of x:
// |x| = m / 2^shift, and m x 1000 stays below 2^63. nullopt from 10^18 up.
std::optional<std::uint64_t> thousandthsOf(double x) {
    const auto bits = std::bit_cast<std::uint64_t>(x);
    const auto biased = static_cast<int>((bits >> 52) & 0x7FF);
    const std::uint64_t fraction = bits & ((std::uint64_t{1} << 52) - 1);
    // Normal doubles have an implied leading 1 bit, which is added here; a biased exponent of 0
    // marks zero or a subnormal, which has none. The value is m x 2^(biased - 1075), with
    // subnormals using exponent 1.
    const std::uint64_t m = biased == 0 ? fraction : fraction | (std::uint64_t{1} << 52);
    const int shift = 1075 - (biased == 0 ? 1 : biased);
    // The shifts below need a count from 1 to 63, and shift - 1 would go negative here.
    if (shift <= 0) return std::nullopt;  // |x| of 2^52 or more
    // The scaled value is below 2^63, so dividing it by 2^64 or more gives less than a half and
    // rounds to 0. Shifting a 64-bit integer by 64 or more would be undefined.
    if (shift >= 64) return 0;            // below a two-thousandth
    const std::uint64_t scaled = m * 1000;
    const std::uint64_t whole = scaled >> shift;
    const std::uint64_t rest = scaled & ((std::uint64_t{1} << shift) - 1);
    // A remainder of exactly half rounds up. For 1.0625 the shift is 52, whole is 1062 and rest is
    // 2^51, just half of 2^52, so the result is 1063 and prints as 1.063.
    const std::uint64_t rounded = whole + (rest >= (std::uint64_t{1} << (shift - 1)) ? 1 : 0);
    if (rounded >= kThousandthsLimit) return std::nullopt;
    return rounded;
}

// The text of a huge quotient: as many digits before the point as it has.
std::string hugeErfText(double erf) {
    const long double scaled = static_cast<long double>(erf) * 1000.0L;  // exact: 53 + 10 bits
    const long double value = std::round(scaled) / 1000.0L;
    // The first snprintf call only measures the length. The second is told size + 1, since the
    // terminating null falls on the one the string already keeps after its text.
    std::string text(static_cast<std::size_t>(std::snprintf(nullptr, 0, "%.3Lf", value)), '\0');
    std::snprintf(text.data(), text.size() + 1, "%.3Lf", value);
    return text;
}

}  // namespace

// The quotient of the doubles, rounded to the nearest double, then to three
// decimals by its exact binary value, half away from zero.
std::string erfText(double MAOP, double Psafe) {
    // The comparison also holds for negative zero. The test of the quotient below catches what is
    // left: NaN operands, an infinite pressure, or an overflow from a tiny divisor.
    if (Psafe == 0) return "";
    const double erf = MAOP / Psafe;
    if (!std::isfinite(erf)) return "";
    const std::optional<std::uint64_t> thousandths = thousandthsOf(erf);
    if (!thousandths) return hugeErfText(erf);
    // Digits from the right: three decimals, the point, then the whole part.
    std::uint64_t rest = *thousandths;
    // The longest text is 20 characters: 15 digits, the point, three decimals and a sign.
    char buffer[32];
    char* end = buffer + sizeof buffer;
    char* p = end;
    for (int digit = 0; digit < 3; ++digit, rest /= 10) *--p = static_cast<char>('0' + rest % 10);
    *--p = '.';
    // The loop runs at least once, so that a quotient below 1 still gets its leading zero: 63
    // thousandths become 0.063.
    do {
        *--p = static_cast<char>('0' + rest % 10);
        rest /= 10;
    } while (rest != 0);
    // The sign is dropped when the value rounds to zero, so -0.0001 gives 0.000 and not -0.000.
    if (std::signbit(erf) && *thousandths != 0) *--p = '-';
    return std::string(p, end);
}

}  // namespace pipeval::batch
