/*
 * Compares two inspection runs and turns the result into texts: table rows, weld rows and a
 * summary. compareLists fills one ListComparison in a fixed order: the runs' comparison, the old
 * records' places, the output rows, the inspection intervals, and last the probabilities, which
 * need the growth and the next inspection. The column table reads a row through its record and
 * anomaly indices. Field texts are views into the lists or into one shared scratch string, so each
 * has to be copied before the next is made, as fillRowFields does. kNoIndex stands for an absent
 * index and NaN for an absent number.
 */
#include "compare/output.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>



namespace pipeval::compare {

namespace {

using batch::ColumnKind;
using batch::RecordStatus;

// A record whose calculation failed at run time still counts as assessed. compareLists uses the
// anomaly index of such records without testing it for kNoIndex, so a status accepted here must
// come with an anomaly.
bool assessed(RecordStatus s) { return s == RecordStatus::ok || s == RecordStatus::runtimeError; }

// Called for records that assessed() turns down, so whatever is not skipped can be reported as
// invalid.
RowStatus plainStatus(RecordStatus s) { return s == RecordStatus::skipped ? RowStatus::skipped : RowStatus::invalid; }

// The records and anomalies a row shows.
struct Sides {
    // Null when the row has no record of that run. The pointers lead into the ListComparison's own
    // vectors and hold only while those stay unchanged.
    const RunRecord* o = nullptr;
    const RunRecord* n = nullptr;
    // A record can be there without an anomaly: then o or n is set while its anomaly index stays
    // kNoIndex and oa or na stays null. Fields that need inputs or a clock test the anomaly, those
    // that need only texts test the record.
    std::uint32_t oldAnomaly = kNoIndex, newAnomaly = kNoIndex;
    const Anomaly* oa = nullptr;
    const Anomaly* na = nullptr;
};

// Goes from row to record to anomaly. Records and anomalies are numbered separately: a record's
// `anomaly` leads to the anomaly, and the anomaly's `row` leads back to the record.
Sides sidesOf(const ListComparison& c, const OutputRow& row) {
    Sides s;
    if (row.oldRecord != kNoIndex) {
        s.o = &c.oldList.records[row.oldRecord];
        s.oldAnomaly = s.o->anomaly;
        if (s.oldAnomaly != kNoIndex) s.oa = &c.oldList.run.anomalies[s.oldAnomaly];
    }
    if (row.newRecord != kNoIndex) {
        s.n = &c.newList.records[row.newRecord];
        s.newAnomaly = s.n->anomaly;
        if (s.newAnomaly != kNoIndex) s.na = &c.newList.run.anomalies[s.newAnomaly];
    }
    return s;
}

// A field's text in the row's scratch, which keeps its room from field to
// field and row to row.
std::string_view kept(std::string& scratch, std::string_view text) {
    // The returned view lasts only until scratch is written again, so a field can keep one result
    // in it, not two.
    scratch.assign(text);
    return scratch;
}

// An absent value (NaN) becomes an empty field here, so callers can do arithmetic on it without
// testing first. The digits are copied to scratch because the NumberText is gone when the return
// statement ends.
std::string_view number(std::string& scratch, double v) {
    if (!std::isfinite(v)) return {};
    return kept(scratch, NumberText(v).view());
}

std::string_view lineOf(std::string& scratch, const RunRecord* r) {
    if (r == nullptr || r->line == 0) return {};
    char text[24];
    return kept(scratch, std::string_view(text, static_cast<std::size_t>(std::to_chars(text, text + sizeof text, r->line).ptr - text)));
}

// Distances are kept in inches; dividing by this gives the list's own unit. An old distance
// already moved onto the new run is divided by the new unit, a raw one by the old unit.
double newUnit(const ListComparison& c) { return c.newList.inchesPerDistanceUnit(); }
double oldUnit(const ListComparison& c) { return c.oldList.inchesPerDistanceUnit(); }

// The old record's place on the new run (kNone: none).
double stretched(const ListComparison& c, const OutputRow& row) {
    // kNone stays NaN through the division or subtraction the columns do with it, and number()
    // then leaves the field empty.
    return row.oldRecord == kNoIndex ? kNone : c.oldRecordPlaces[row.oldRecord].distance;
}

std::string_view yearsField(std::string& scratch, const Years& y) {
    if (y.kind == Years::Kind::years) return number(scratch, y.value);
    return kept(scratch, yearsText(y));
}

// Growth and life are indexed by the new anomaly, so a row with an old record alone (missing,
// merged) has neither and its columns stay empty.
const Growth* growthOf(const ListComparison& c, const Sides& s) {
    return s.na == nullptr ? nullptr : &c.comparison.growth[s.newAnomaly];
}
const Life* lifeOf(const ListComparison& c, const Sides& s) {
    return s.na == nullptr ? nullptr : &c.comparison.life[s.newAnomaly];
}

// `i` picks one of the engine's results: the table asks for 0 to 3 as P, P_safe, verdict and ERF.
// They belong to the new record, so no anomaly is needed.
std::string_view engineField(const ListComparison& c, const OutputRow& row, std::size_t i) {
    if (row.newRecord == kNoIndex) return {};
    return c.newList.result(c.newList.records[row.newRecord], i);
}

// The line of an old or new weld (index in distance order).
std::size_t oldWeldLine(const ListComparison& c, std::uint32_t w) {
    // A weld's `row`, like an anomaly's, is an index into the list's records, not a line number.
    return c.oldList.records[c.comparison.alignment.oldWelds[w].row].line;
}

std::string lineAndId(const RunList& list, std::uint32_t record) {
    const RunRecord& r = list.records[record];
    std::string text = r.line == 0 ? std::string("a group") : "line " + std::to_string(r.line);
    const std::string_view id = list.text(r.id);
    if (!id.empty()) text.append(" (").append(id).append(")");
    return text;
}

// Both one-sided cases, before and after, name their reference weld in fromWeld; only a changed
// section uses toWeld as well.
std::string placementNote(const ListComparison& c, const Placement& p) {
    using How = Placement::How;
    switch (p.how) {
        case How::inJoint: return "";
        case How::changed:
            return "in a changed section: placed between the matched welds at old lines " +
                   std::to_string(oldWeldLine(c, p.fromWeld)) + " and " + std::to_string(oldWeldLine(c, p.toWeld));
        case How::before:
            return "before the first matched weld (old line " + std::to_string(oldWeldLine(c, p.fromWeld)) +
                   "): moved by its drift";
        case How::after:
            return "after the last matched weld (old line " + std::to_string(oldWeldLine(c, p.fromWeld)) +
                   "): moved by its drift";
        case How::asReported: return "no weld matched: placed at its old distance";
    }
    return "";
}

// Joins the parts that apply with "; " in a fixed order: placement, the lists' own notes,
// matching, life. add() drops empty parts, so no separator is left at the start or doubled.
std::string noteOf(const ListComparison& c, const OutputRow& row) {
    const Sides s = sidesOf(c, row);
    const Matching& m = c.comparison.matching;
    std::string note;
    auto add = [&note](std::string_view part) {
        if (part.empty()) return;
        if (!note.empty()) note += "; ";
        note += part;
    };
    // An old record placed within a matched joint needs no remark, and one without a distance has
    // no placement to explain.
    if (s.o != nullptr && !std::isnan(s.o->distance) && c.oldRecordPlaces[row.oldRecord].how != Placement::How::inJoint)
        add(placementNote(c, c.oldRecordPlaces[row.oldRecord]));
    if (s.o != nullptr) add(c.oldList.text(s.o->note));
    if (s.n != nullptr) add(c.newList.text(s.n->note));
    if (row.status == RowStatus::merged) {
        // The old anomaly index is valid here because compareLists gives this status only after
        // finding an entry in mergedWith. The partner is a new anomaly that must itself have an
        // old pair, since pairedOld is used as an index untested.
        const std::uint32_t partner = m.mergedWith[s.oldAnomaly];
        const std::uint32_t pairedOld = m.oldOfNew[partner];
        add("merged: within the window of new " + lineAndId(c.newList, c.newList.run.anomalies[partner].row) +
            ", which matched old " + lineAndId(c.oldList, c.oldList.run.anomalies[pairedOld].row));
    }
    // The mirror case of a merged row: a new anomaly lies near an old one that went to another new
    // anomaly. A nearOld entry therefore has to name an old anomaly with a pair, because newOfOld
    // is used untested.
    if (row.status == RowStatus::added && m.nearOld[s.newAnomaly] != kNoIndex) {
        const std::uint32_t near = m.nearOld[s.newAnomaly];
        add("within the window of old " + lineAndId(c.oldList, c.oldList.run.anomalies[near].row) +
            ", which matched new " + lineAndId(c.newList, c.newList.run.anomalies[m.newOfOld[near]].row));
    }
    // The status test has to come first: only a matched row is sure to have both anomalies, and oa
    // and na are dereferenced without a null test.
    if (row.status == RowStatus::matched && !c.options.match.ignoreClock &&
        (std::isnan(s.oa->clock) || std::isnan(s.na->clock)))
        add("matched on the distance alone: no clock position");
    if (const Life* life = lifeOf(c, s); life != nullptr) {
        if (life->holdsThroughWall) add("P_safe holds MAOP with the whole wall gone");
        if (life->tMAOP.kind == Years::Kind::failed) add("no T_MAOP: " + yearsText(life->tMAOP));
    }
    return note;
}

// ---- the columns ---------------------------------------------------------

// The probabilities of a row's new anomaly, with --poe.
const batch::Exceedance* exceedanceOf(const ListComparison& c, const OutputRow& row) {
    // c.exceedance stays empty unless the option is set; once addExceedances has run it holds one
    // entry for each new anomaly.
    const Sides s = sidesOf(c, row);
    if (s.na == nullptr || c.exceedance.empty()) return nullptr;
    return &c.exceedance[s.newAnomaly];
}
// The member pointer picks the probability, so one function serves the POE columns and their
// standard errors. The text goes to scratch because the caller receives only a view.
std::string_view probability(const ListComparison& c, const OutputRow& row, double batch::Exceedance::*member,
                             std::string& scratch) {
    const batch::Exceedance* e = exceedanceOf(c, row);
    if (e == nullptr) return {};
    scratch = batch::probabilityText(e->*member);
    return scratch;
}
bool withExceedance(const ListComparison& c) { return c.options.exceedance.has_value(); }
// Decides whether the two _SE columns appear: the closed method is not sampled, so they are left
// out for it.
bool sampled(const ListComparison& c) {
    return c.options.exceedance && c.options.exceedance->method == batch::PoeMethod::montecarlo;
}

// The lambdas capture nothing and take all they need as arguments. The stated return type lets one
// body mix literals, list texts and `{}` for an empty field. The (void) casts only quiet warnings
// about unused parameters.
#define FIELD [](const ListComparison& c, const OutputRow& row, std::string& scratch) -> std::string_view

// The order of the entries is the order of the output, since compareLayout keeps it. An entry may
// end with a test such as withExceedance, which decides for each comparison whether the column is
// shown.
const std::vector<CompareColumn>& columns() {
    using K = ColumnKind;
    // Built once and kept for the program's life, so pointers to its entries stay valid.
    // axial_offset is the new distance less the old one already moved onto the new run, so drift
    // between the runs is taken out and a positive value lies farther along. For a new anomaly
    // without an interval inspect_within says "none" while inspect_by stays empty. error prefers
    // the new record's reason and falls back on the old record's.
    static const std::vector<CompareColumn> all = {
        {"status", K::text, FIELD { return rowStatusName(row.status); (void)c; (void)scratch; }},
        {"record_kind", K::text,
         FIELD {
             const Sides s = sidesOf(c, row);
             const RunRecord* r = s.n != nullptr ? s.n : s.o;
             (void)scratch;
             return r->kind == AnomalyKind::group ? "group" : "anomaly";
         },
         false, true},
        {"old_line", K::text, FIELD { return lineOf(scratch, sidesOf(c, row).o); }},
        {"old_id", K::text, FIELD {
             (void)scratch;
             const Sides s = sidesOf(c, row);
             return s.o == nullptr ? std::string_view() : c.oldList.text(s.o->id);
         }},
        {"new_line", K::text, FIELD { return lineOf(scratch, sidesOf(c, row).n); }},
        {"new_id", K::text, FIELD {
             (void)scratch;
             const Sides s = sidesOf(c, row);
             return s.n == nullptr ? std::string_view() : c.newList.text(s.n->id);
         }},
        {"old_members", K::text,
         FIELD {
             (void)scratch;
             const Sides s = sidesOf(c, row);
             return s.o == nullptr ? std::string_view() : c.oldList.text(s.o->members);
         },
         false, true},
        {"new_members", K::text,
         FIELD {
             (void)scratch;
             const Sides s = sidesOf(c, row);
             return s.n == nullptr ? std::string_view() : c.newList.text(s.n->members);
         },
         false, true},
        {"old_distance", K::value, FIELD {
             (void)scratch;
             const Sides s = sidesOf(c, row);
             return s.o == nullptr ? std::string_view() : c.oldList.text(s.o->distanceText);
         }},
        {"stretched_distance", K::value, FIELD { return number(scratch, stretched(c, row) / newUnit(c)); }},
        {"new_distance", K::value, FIELD {
             (void)scratch;
             const Sides s = sidesOf(c, row);
             return s.n == nullptr ? std::string_view() : c.newList.text(s.n->distanceText);
         }},
        {"old_from_weld", K::value, FIELD {
             const Sides s = sidesOf(c, row);
             if (s.o == nullptr) return {};
             return number(scratch, fromUpstreamWeld(c.comparison.alignment.oldWelds, s.o->distance) / oldUnit(c));
         }},
        {"new_from_weld", K::value, FIELD {
             const Sides s = sidesOf(c, row);
             if (s.n == nullptr) return {};
             return number(scratch, fromUpstreamWeld(c.comparison.alignment.newWelds, s.n->distance) / newUnit(c));
         }},
        {"axial_offset", K::value, FIELD {
             const Sides s = sidesOf(c, row);
             if (s.n == nullptr || s.o == nullptr) return {};
             return number(scratch, (s.n->distance - stretched(c, row)) / newUnit(c));
         }},
        {"clock_offset", K::value, FIELD {
             const Sides s = sidesOf(c, row);
             if (s.na == nullptr || s.oa == nullptr) return {};
             return number(scratch, clockOffset(s.oa->clock, s.na->clock));
         }},
        {"old_t", K::value, FIELD {
             const Sides s = sidesOf(c, row);
             return s.oa == nullptr ? std::string_view() : number(scratch, s.oa->inputs.t);
         }},
        {"old_d", K::value, FIELD {
             const Sides s = sidesOf(c, row);
             return s.oa == nullptr ? std::string_view() : number(scratch, s.oa->inputs.d);
         }},
        {"old_L", K::value, FIELD {
             const Sides s = sidesOf(c, row);
             return s.oa == nullptr ? std::string_view() : number(scratch, s.oa->inputs.L);
         }},
        {"new_t", K::value, FIELD {
             const Sides s = sidesOf(c, row);
             return s.na == nullptr ? std::string_view() : number(scratch, s.na->inputs.t);
         }},
        {"new_d", K::value, FIELD {
             const Sides s = sidesOf(c, row);
             return s.na == nullptr ? std::string_view() : number(scratch, s.na->inputs.d);
         }},
        {"new_L", K::value, FIELD {
             const Sides s = sidesOf(c, row);
             return s.na == nullptr ? std::string_view() : number(scratch, s.na->inputs.L);
         }},
        {"depth_rate", K::value, FIELD {
             const Growth* g = growthOf(c, sidesOf(c, row));
             return g == nullptr ? std::string_view() : number(scratch, g->measured);
         }},
        {"depth_rate_pct", K::value, FIELD {
             const Growth* g = growthOf(c, sidesOf(c, row));
             return g == nullptr ? std::string_view() : number(scratch, g->measuredPercent);
         }},
        {"length_rate", K::value, FIELD {
             const Growth* g = growthOf(c, sidesOf(c, row));
             return g == nullptr ? std::string_view() : number(scratch, g->lengthMeasured);
         }},
        {"rate_sigma", K::value, FIELD {
             const Growth* g = growthOf(c, sidesOf(c, row));
             return g == nullptr ? std::string_view() : number(scratch, g->sigma);
         }},
        {"rate_upper", K::value, FIELD {
             const Growth* g = growthOf(c, sidesOf(c, row));
             return g == nullptr ? std::string_view() : number(scratch, g->upper);
         }},
        {"rate_used", K::value, FIELD {
             const Growth* g = growthOf(c, sidesOf(c, row));
             return g == nullptr ? std::string_view() : number(scratch, g->rate);
         }},
        {"rate_used_pct", K::value, FIELD {
             const Growth* g = growthOf(c, sidesOf(c, row));
             return g == nullptr ? std::string_view() : number(scratch, g->ratePercent);
         }},
        {"rate_basis", K::text, FIELD {
             (void)scratch;
             const Growth* g = growthOf(c, sidesOf(c, row));
             return g == nullptr ? std::string_view() : basisName(g->basis);
         }},
        {"below_floor", K::flag, FIELD {
             (void)scratch;
             const Growth* g = growthOf(c, sidesOf(c, row));
             return g == nullptr ? std::string_view() : g->belowFloor ? "true" : "false";
         }},
        {"T80", K::value, FIELD {
             const Life* l = lifeOf(c, sidesOf(c, row));
             return l == nullptr ? std::string_view() : yearsField(scratch, l->t80);
         }},
        {"T_MAOP", K::value, FIELD {
             const Life* l = lifeOf(c, sidesOf(c, row));
             return l == nullptr ? std::string_view() : yearsField(scratch, l->tMAOP);
         }},
        {"remaining_life", K::value, FIELD {
             const Life* l = lifeOf(c, sidesOf(c, row));
             return l == nullptr ? std::string_view() : yearsField(scratch, l->remaining);
         }},
        {"inspect_within", K::value, FIELD {
             const Sides s = sidesOf(c, row);
             if (s.na == nullptr) return {};
             const double years = c.inspectWithin[s.newAnomaly];
             return std::isnan(years) ? std::string_view("none") : number(scratch, years);
         }},
        {"inspect_by", K::text, FIELD {
             const Sides s = sidesOf(c, row);
             if (s.na == nullptr || !c.dates.newDate) return {};
             const double years = c.inspectWithin[s.newAnomaly];
             if (std::isnan(years)) return {};
             const auto day = daysAfter(*c.dates.newDate, years);
             return day ? kept(scratch, dateText(*day)) : std::string_view();
         }},
        {"P", K::figure, FIELD { (void)scratch; return engineField(c, row, 0); }},
        {"P_safe", K::figure, FIELD { (void)scratch; return engineField(c, row, 1); }},
        {"verdict", K::text, FIELD { (void)scratch; return engineField(c, row, 2); }, true},
        {"ERF", K::figure, FIELD { (void)scratch; return engineField(c, row, 3); }},
        {"note", K::text, FIELD { return kept(scratch, noteOf(c, row)); }},
        {"error", K::text, FIELD {
             (void)scratch;
             const Sides s = sidesOf(c, row);
             if (s.n != nullptr && s.n->reason.size > 0) return c.newList.text(s.n->reason);
             return s.o != nullptr ? c.oldList.text(s.o->reason) : std::string_view();
         }},
        {"POE_80", K::figure, FIELD { return probability(c, row, &batch::Exceedance::poe80, scratch); }, false, false,
         withExceedance},
        {"POE_MAOP", K::figure, FIELD { return probability(c, row, &batch::Exceedance::poeMAOP, scratch); }, false,
         false, withExceedance},
        {"POE_MAOP_SE", K::figure, FIELD { return probability(c, row, &batch::Exceedance::errorMAOP, scratch); },
         false, false, sampled},
        {"POE_80_T", K::figure, FIELD { return probability(c, row, &batch::Exceedance::poe80T, scratch); }, false,
         false, withExceedance},
        {"POE_MAOP_T", K::figure, FIELD { return probability(c, row, &batch::Exceedance::poeMAOPT, scratch); }, false,
         false, withExceedance},
        {"POE_MAOP_T_SE", K::figure, FIELD { return probability(c, row, &batch::Exceedance::errorMAOPT, scratch); },
         false, false, sampled},
        {"POE_note", K::text, FIELD {
             (void)scratch;
             const batch::Exceedance* e = exceedanceOf(c, row);
             return e == nullptr ? std::string_view() : std::string_view(e->note);
         }, false, false, withExceedance},
    };
    return all;
}

#undef FIELD

}  // namespace

// The enumerator `added` is written as "new"; the others keep their names.
const char* rowStatusName(RowStatus s) {
    switch (s) {
        case RowStatus::matched: return "matched";
        case RowStatus::added: return "new";
        case RowStatus::missing: return "missing";
        case RowStatus::merged: return "merged";
        case RowStatus::skipped: return "skipped";
        case RowStatus::invalid: return "invalid";
    }
    return "";
}

namespace {

// The shortest significant digits of v that read back to it, the closest of
// them to v, as "d.ddde+XX" (what std::to_chars gives), into `out`; their
// length. Where the library has no std::to_chars for doubles (the browser
// build), from the correctly rounded 15, 16 and 17 digits: a 15-digit decimal
// that reads back is the only one that does, so its digits less the trailing
// zeros are the shortest.
std::size_t scientificDigits(double v, char (&out)[40]) {
#if defined(__cpp_lib_to_chars) && __cpp_lib_to_chars >= 201611L
    // No terminator is written, so the returned length is the only mark of the end. The longest
    // result has 24 characters: sign, 17 digits, point and an exponent such as e-308.
    return static_cast<std::size_t>(std::to_chars(out, out + sizeof out, v, std::chars_format::scientific).ptr - out);
#else
    // Tries 15 and then 16 digits; 17 always read back to the same double, so that case needs no
    // test and follows the loop. The precision of %e counts digits after the point, hence digits -
    // 1.
    for (int digits = 15; digits < 17; ++digits) {
        std::snprintf(out, sizeof out, "%.*e", digits - 1, v);
        if (std::strtod(out, nullptr) != v) continue;
        const std::string_view text(out);
        const std::size_t e = text.find('e');
        // Walks back from the exponent over trailing zeros, and over the point too if no decimals
        // are left: "2.50000000000000e-03" ends at the 5, "3.00000000000000e+00" at the 3. The
        // point stops the walk at the latest.
        std::size_t last = e - 1;
        while (out[last] == '0') --last;
        if (out[last] == '.') --last;
        // Moves the exponent and the terminator up behind the last digit kept. The two ranges can
        // overlap, so memcpy would not do.
        std::memmove(out + last + 1, out + e, text.size() - e + 1);
        // text.size() is still the length before the move. For "2.50000000000000e-03" it is 20,
        // with e = 16 and last = 2, which gives 3 + 4 = 7, the length of "2.5e-03".
        return last + 1 + text.size() - e;
    }
    // No zeros to strip here: had the 17th digit been 0, the 16-digit text would have read back
    // and been returned above.
    return static_cast<std::size_t>(std::snprintf(out, sizeof out, "%.16e", v));
#endif
}

}  // namespace

// The shortest digits, written as the batch writes its values: fixed from
// 1E-5 to 1E16 (".0025", "-12.5"), else with an exponent ("1.5E-20").
NumberText::NumberText(double v) {
    // NaN and infinity return before any character is written.
    if (!std::isfinite(v)) return;
    // Minus zero compares equal to 0 as well, so it is written as "0" without a sign.
    if (v == 0) {
        text_[size_++] = '0';
        return;
    }
    char scientific[40];
    const std::string_view text(scientific, scientificDigits(v, scientific));
    const bool negative = text.front() == '-';
    const std::size_t e = text.find('e');
    char digits[24];
    int n = 0;
    // Collects the significant digits without sign and point: "-1.25e+01" leaves "125" and n = 3.
    // At most 17 arrive, so the array has room.
    for (char c : text.substr(negative ? 1 : 0, e - (negative ? 1 : 0)))
        if (c != '.') digits[n++] = c;
    int exponent = 0;
    // std::from_chars takes a minus sign but refuses a plus, so a '+' is stepped over.
    std::from_chars(text.data() + e + (text[e + 1] == '+' ? 2 : 1), text.data() + text.size(), exponent);
    // For 12.5 the exponent is 1 and point is 2. For .0025, which is 2.5e-03, point is -2: two
    // zeros stand between the decimal point and the first digit.
    const int point = exponent + 1;  // digits before the decimal point
    auto put = [this](char c) { text_[size_++] = c; };
    auto putDigits = [&](int from, int to) {
        for (int k = from; k < to; ++k) put(digits[k]);
    };
    if (negative) put('-');
    // 1E-5 has point -4 and is still written out as ".00001". 1E16 has point 17 and is the first
    // power of ten to take an exponent.
    if (point >= -4 && point <= 16) {
        // Values below 1 get no zero before the decimal point, then -point zeros, then the digits.
        if (point <= 0) {
            put('.');
            for (int k = 0; k < -point; ++k) put('0');
            putDigits(0, n);
        } else if (point >= n) {
            // A whole number whose digits may stop short of the units: 1500 has the digits "15"
            // and point 4, so two zeros are added.
            putDigits(0, n);
            for (int k = n; k < point; ++k) put('0');
        } else {
            // The point falls inside the digits: "125" with point 2 gives "12.5".
            putDigits(0, point);
            put('.');
            putDigits(point, n);
        }
    } else {
        putDigits(0, 1);
        // A single digit takes no decimal point: "2E-20", not "2.E-20".
        if (n > 1) {
            put('.');
            putDigits(1, n);
        }
        put('E');
        // point - 1 is the decimal exponent again. std::to_chars writes it without a plus sign or
        // padding, so 1e+20 becomes "1E20". It appends at size_, so the characters put so far must
        // already be counted there.
        size_ = static_cast<std::size_t>(std::to_chars(text_.data() + size_, text_.data() + text_.size(), point - 1).ptr -
                                         text_.data());
    }
}

std::string numberText(double v) { return std::string(NumberText(v).view()); }

// A failure becomes "<error> in <calculation>", the calculation being found from the step that
// failed through its stage. yearsField puts the same words in a life column, so those columns can
// hold text as well as numbers.
std::string yearsText(const Years& y) {
    switch (y.kind) {
        case Years::Kind::years: return numberText(y.value);
        case Years::Kind::none: return "none";
        case Years::Kind::failed:
            return std::string(errorMessage(y.failure.errorNumber)) + " in " +
                   std::string(calculationName(calculationOf(stageOf(y.failure.step))));
    }
    return "";
}

const std::vector<CompareColumn>& compareColumns() { return columns(); }

// The pointers lead into the static table, so a layout may outlive the comparison it was made for.
// It fits only comparisons with the same interaction setting and options, though, and header and
// rows should be written from one layout.
std::vector<const CompareColumn*> compareLayout(const ListComparison& c) {
    std::vector<const CompareColumn*> layout;
    for (const CompareColumn& column : columns())
        if ((!column.interaction || c.interaction) && (column.shown == nullptr || column.shown(c)))
            layout.push_back(&column);
    return layout;
}

// Makes a fresh vector at each call; for many rows fillRowFields reuses the caller's.
std::vector<std::string> rowFields(const ListComparison& c, const std::vector<const CompareColumn*>& layout,
                                   const OutputRow& row) {
    std::vector<std::string> fields;
    fillRowFields(c, layout, row, fields);
    return fields;
}

void fillRowFields(const ListComparison& c, const std::vector<const CompareColumn*>& layout, const OutputRow& row,
                   std::vector<std::string>& fields) {
    // Keeping the vector between calls lets the strings reuse their memory. assign() copies each
    // field before the next column overwrites the shared scratch.
    fields.resize(layout.size());
    std::string scratch;
    for (std::size_t i = 0; i < layout.size(); ++i) fields[i].assign(layout[i]->field(c, row, scratch));
}

namespace {

// Every new anomaly's probabilities, growing at the rate used for its
// remaining life (its sigma, where the tools' tolerances give one) over
// --poe-horizon, or the years to the line's next inspection, or the horizon.
void addExceedances(ListComparison& c) {
    // Dereferenced without a test: the caller has to check that the option is set.
    const batch::ExceedanceOptions& o = *c.options.exceedance;
    // A given horizon comes first, then the next inspection, then the life horizon. With no
    // horizon given and the next inspection at 6 years, growth runs over 6 years. nextInspection
    // must be final by now, its cap included.
    c.poeYears = c.options.poeHorizon       ? *c.options.poeHorizon
                 : std::isnan(c.nextInspection) ? c.options.life.horizon
                                                : c.nextInspection;
    const std::vector<Anomaly>& anomalies = c.newList.run.anomalies;
    // Sized before the chunks start, so each of them writes only its own elements and the vector
    // never moves under them.
    c.exceedance.assign(anomalies.size(), {});
    inChunks(anomalies.size(), c.options.jobs, [&](std::size_t from, std::size_t to) {
        for (std::size_t i = from; i != to; ++i) {
            const Growth& g = c.comparison.growth[i];
            // Without a sigma the growth rate is taken as exact, with a spread of 0, as a NaN
            // would otherwise go into the calculation.
            const batch::RecordGrowth growth{g.rate, std::isnan(g.sigma) ? 0 : g.sigma, g.lengthRate, c.poeYears};
            c.exceedance[i] = batch::exceedanceOf(anomalies[i].inputs, o, anomalies[i].row, growth);
        }
    });
}

}  // namespace

// Takes the lists by value and moves them into the result, so later steps must use c.oldList and
// c.newList and not the emptied parameters. A matched pair shares one row, placed by its new
// record; an old record without a pair gets a row of its own.
ListComparison compareLists(RunList oldList, RunList newList, const CompareOptions& options, const RunDates& dates,
                            const Schedule& schedule, const Surfaces& surfaces, bool interaction) {
    ListComparison c;
    c.interaction = interaction;
    c.surfaceNames = surfaces.names();
    c.oldList = std::move(oldList);
    c.newList = std::move(newList);
    c.options = options;
    // The years between the dates replace whatever the options held. This has to happen before
    // compareRuns, which is given these options.
    c.options.growth.years = dates.years;
    c.dates = dates;
    c.schedule = schedule;
    c.comparison = compareRuns(c.oldList.run, c.newList.run, c.options);
    const Comparison& cmp = c.comparison;
    const Matching& m = cmp.matching;

    // Every old record on the new line.
    const Stretch stretch(cmp.alignment);
    // Indexed by record, not by anomaly. An old record with an anomaly takes the place the
    // comparison worked out for it; the others are placed from their distance with the same
    // alignment, so they too can be sorted among the new records.
    c.oldRecordPlaces.reserve(c.oldList.records.size());
    for (const RunRecord& r : c.oldList.records)
        c.oldRecordPlaces.push_back(r.anomaly != kNoIndex ? cmp.oldPlaces[r.anomaly] : stretch.place(r.distance));

    // The order: the new run's records, the old ones without a pair among them.
    std::vector<double> newDistances;
    newDistances.reserve(c.newList.records.size());
    for (const RunRecord& r : c.newList.records) newDistances.push_back(r.distance);
    std::vector<OldRecordPlace> oldPlaces;
    for (std::uint32_t j = 0; j < c.oldList.records.size(); ++j) {
        const RunRecord& r = c.oldList.records[j];
        // A matched old record appears in its partner's row; listing it here would show it twice.
        if (r.anomaly != kNoIndex && m.newOfOld[r.anomaly] != kNoIndex) continue;
        const std::uint32_t merged = r.anomaly == kNoIndex ? kNoIndex : m.mergedWith[r.anomaly];
        // For a merged old record the third value is the record index of the new anomaly it merged
        // with, for any other kNoIndex. mergedWith holds an anomaly index, hence the step through
        // `row`.
        oldPlaces.push_back({j, c.oldRecordPlaces[j].distance,
                             merged == kNoIndex ? kNoIndex : c.newList.run.anomalies[merged].row});
    }
    // `e.row` is an index into the old or the new list's records, depending on `e.old`.
    for (const OrderedRecord& e : outputOrder(newDistances, oldPlaces, c.options.jobs)) {
        if (!e.old) {
            const RunRecord& r = c.newList.records[e.row];
            // Has to come before oldOfNew is read: a record that was not assessed may have no
            // anomaly to use as an index.
            if (!assessed(r.status)) {
                c.rows.push_back({plainStatus(r.status), kNoIndex, e.row});
                continue;
            }
            // The partner is an anomaly index, while an OutputRow holds record indices, so it is
            // converted through `row` below.
            const std::uint32_t o = m.oldOfNew[r.anomaly];
            if (o == kNoIndex) c.rows.push_back({RowStatus::added, kNoIndex, e.row});
            else c.rows.push_back({RowStatus::matched, c.oldList.run.anomalies[o].row, e.row});
        } else {
            const RunRecord& r = c.oldList.records[e.row];
            // Matched old records were left out above, so an assessed one here is either merged or
            // missing.
            if (!assessed(r.status)) c.rows.push_back({plainStatus(r.status), e.row, kNoIndex});
            else c.rows.push_back({m.mergedWith[r.anomaly] != kNoIndex ? RowStatus::merged : RowStatus::missing, e.row,
                                   kNoIndex});
        }
    }

    // The next inspection: the least safety factor x remaining life, capped.
    c.inspectWithin.assign(c.newList.run.anomalies.size(), kNone);
    for (std::uint32_t n = 0; n < cmp.life.size(); ++n) {
        const Years& life = cmp.life[n].remaining;
        // A failed calculation sets no interval; it is only counted, so that summaryText can say
        // it was left out.
        if (life.kind == Years::Kind::failed) ++c.noLife;
        if (life.kind != Years::Kind::years) continue;
        // With a safety factor of 0.5, a remaining life of 12 years asks for an inspection within
        // 6.
        c.inspectWithin[n] = schedule.safetyFactor * life.value;
        // A comparison with NaN is false, so the first interval has to be let in by the isnan
        // test. The strict < keeps the first anomaly as the governing one when two are equal.
        if (std::isnan(c.nextInspection) || c.inspectWithin[n] < c.nextInspection) {
            c.nextInspection = c.inspectWithin[n];
            c.governing = n;
        }
    }
    // The longest interval allowed also applies when no anomaly sets one. If the least interval is
    // 6 years, a limit of 5 replaces it and a limit of 10 changes nothing. governing goes back to
    // kNoIndex, by which summaryText knows that the limit decided.
    if (schedule.maxInterval && (std::isnan(c.nextInspection) || *schedule.maxInterval < c.nextInspection)) {
        c.nextInspection = *schedule.maxInterval;
        c.governing = kNoIndex;
    }
    // Comes last because the years of growth may be taken from nextInspection, after the limit
    // above.
    if (c.options.exceedance) addExceedances(c);
    return c;
}

// ---- the welds -------------------------------------------------------------

namespace {

// The flag is tested before the kind: beyond the matched welds a stretch seen by one run alone
// tells of coverage, not of pipe cut out or put in. summaryText counts such changes apart for the
// same reason.
const char* changeText(const JointChange& ch) {
    if (ch.beyondMatchedWelds) return "beyond the matched welds: one run covers more of the line";
    switch (ch.kind) {
        case JointChange::Kind::removed: return "old joints alone: cut out, or not inspected this time";
        case JointChange::Kind::inserted: return "new joints alone: a pup or a replacement put in";
        case JointChange::Kind::replaced: return "joints replaced: no joint of either run matches one of the other";
        case JointChange::Kind::joined: return "a weld the new run did not report: its joint matches old ones joined";
        case JointChange::Kind::split: return "a joint split, or a weld the old run did not report";
    }
    return "";
}

// The change a weld of one run alone belongs to: the first that spans it.
// The changes lie along the line, their ends in order in both runs.
const char* changeOf(const Alignment& a, const WeldEntry& w) {
    if (w.status == WeldEntry::Status::matched) return "";
    const bool old = w.status == WeldEntry::Status::oldOnly;
    // Weld numbers of the two runs are separate, so the weld and both ends of a change must be
    // taken from the same run; `old` picks all three.
    const std::uint32_t weld = old ? w.oldWeld : w.newWeld;
    auto from = [old](const JointChange& ch) { return old ? ch.oldFrom : ch.newFrom; };
    auto to = [old](const JointChange& ch) { return old ? ch.oldTo : ch.newTo; };
    // A binary search past the changes that end before the weld; it is right only while the ends
    // never decrease along the list.
    auto ch = std::partition_point(a.changes.begin(), a.changes.end(),
                                   [&](const JointChange& c) { return to(c) < weld; });
    // Both ends count as inside. With changes over welds 4 to 6 and 9 to 10, weld 6 belongs to the
    // first; weld 8 reaches the second, which starts after it, so the text is empty.
    for (; ch != a.changes.end() && from(*ch) <= weld; ++ch)
        if (weld <= to(*ch)) return changeText(*ch);
    return "";
}

}  // namespace

// The order is fixed in three places: these names, the kinds in weldColumnKinds and the indices
// weldFields writes to. A column added or moved here has to change in all of them.
std::vector<std::string> weldColumnNames() {
    return {"status",     "old_line",  "old_id",    "old_distance", "new_line", "new_id",
            "new_distance", "old_joint", "new_joint", "drift",        "change"};
}

std::vector<ColumnKind> weldColumnKinds() {
    using K = ColumnKind;
    return {K::text, K::text, K::text, K::value, K::text, K::text, K::value, K::value, K::value, K::value, K::text};
}

std::vector<std::string> weldFields(const ListComparison& c, const WeldEntry& w) {
    const Alignment& a = c.comparison.alignment;
    // Sized from the names, so fields that do not apply, such as the new side of an old-only weld,
    // stay empty.
    std::vector<std::string> f(weldColumnNames().size());
    f[0] = w.status == WeldEntry::Status::matched ? "matched" : w.status == WeldEntry::Status::oldOnly ? "old only"
                                                                                                     : "new only";
    // `at` is the first of the side's three columns, 1 for the old run and 4 for the new. It also
    // picks the joint length's column, 7 or 8.
    auto side = [&](const RunList& list, const std::vector<Weld>& welds, std::uint32_t i, double unit, std::size_t at) {
        if (i == kNoIndex) return;
        const RunRecord& r = list.records[welds[i].row];
        f[at] = std::to_string(r.line);
        f[at + 1] = std::string(list.text(r.id));
        f[at + 2] = std::string(list.text(r.distanceText));
        // A joint's length is the distance to the next weld of the same run, so the last weld of a
        // run has none.
        if (i + 1 < welds.size()) f[at == 1 ? 7 : 8] = numberText((welds[i + 1].distance - welds[i].distance) / unit);
    };
    side(c.oldList, a.oldWelds, w.oldWeld, oldUnit(c), 1);
    side(c.newList, a.newWelds, w.newWeld, newUnit(c), 4);
    // The drift is the plain difference of the two reported distances, new less old, without the
    // odometer scale taken out. Both are in inches, so the new unit serves for the result.
    if (w.status == WeldEntry::Status::matched)
        f[9] = numberText((a.newWelds[w.newWeld].distance - a.oldWelds[w.oldWeld].distance) / newUnit(c));
    f[10] = changeOf(a, w);
    return f;
}

// ---- the summary -----------------------------------------------------------

std::string summaryText(const ListComparison& c, const std::string& oldName, const std::string& newName) {
    const Comparison& cmp = c.comparison;
    const Alignment& a = cmp.alignment;
    // snprintf cuts a text that is too long for this buffer instead of overrunning it. The runs'
    // names are joined as strings, so their length does not matter.
    char line[512];
    std::string out;
    auto say = [&](const std::string& text) { out += "compare: " + text + "\n"; };

    std::string dates = oldName + (c.dates.oldDate ? " (" + dateText(*c.dates.oldDate) + ")" : "") + " and " + newName +
                        (c.dates.newDate ? " (" + dateText(*c.dates.newDate) + ")" : "");
    std::snprintf(line, sizeof line, ", %.2f years apart", c.dates.years);
    say(dates + line);

    // The conditional below yields one of these counters itself, not a copy, and the ++ after it
    // raises that one.
    std::size_t matched = 0, oldOnly = 0, newOnly = 0;
    for (const WeldEntry& w : a.welds)
        (w.status == WeldEntry::Status::matched ? matched : w.status == WeldEntry::Status::oldOnly ? oldOnly : newOnly)++;
    std::snprintf(line, sizeof line, "welds: %zu matched, %zu old only, %zu new only; odometer scale %.5f (new over old)%s",
                  matched, oldOnly, newOnly, a.scale, a.bandLimited ? "; the runs differ too much to prove the alignment the best" : "");
    say(line);
    // Indexed by the numeric value of the kind, so the enumerators' order has to match the order
    // of the words in the format, and another kind needs a longer array. Changes beyond the
    // matched welds are left out of the total and only add the closing remark.
    std::size_t kinds[5] = {0, 0, 0, 0, 0}, beyond = 0;
    for (const JointChange& ch : a.changes) (ch.beyondMatchedWelds ? beyond : kinds[static_cast<int>(ch.kind)])++;
    std::snprintf(line, sizeof line,
                  "joints changed: %zu (%zu cut out or not inspected, %zu put in, %zu replaced, %zu welds not reported "
                  "by the new run, %zu split or not reported by the old run)%s",
                  kinds[0] + kinds[1] + kinds[2] + kinds[3] + kinds[4], kinds[0], kinds[1], kinds[2], kinds[3], kinds[4],
                  beyond > 0 ? "; one run covers more of the line than the other" : "");
    say(line);

    // Indexed by the numeric value of RowStatus in the same way: matched, added, missing, merged,
    // skipped, invalid. Each row is counted once, so a matched pair counts as one.
    std::size_t counts[6] = {0, 0, 0, 0, 0, 0};
    for (const OutputRow& r : c.rows) ++counts[static_cast<int>(r.status)];
    std::snprintf(line, sizeof line, "anomalies: %zu matched, %zu new, %zu missing, %zu merged; %zu skipped, %zu invalid",
                  counts[0], counts[1], counts[2], counts[3], counts[4], counts[5]);
    say(line);

    // The last rate is printed as the maximum, so each list must be in ascending order and hold at
    // least one rate.
    for (const auto& [surface, rates] : cmp.pairRates) {
        // Two entries mean the one for all surfaces and a single surface; their rates are the
        // same, so only the surface's own line is written.
        if (surface == GrowthModel::kAllSurfaces && cmp.pairRates.size() == 2) continue;  // one surface: the same
        const std::string name =
            surface == GrowthModel::kAllSurfaces ? "all" : surface == 0 ? "surface not given" : c.surfaceNames[surface];
        std::snprintf(line, sizeof line, "depth rates, %s (%zu pairs), in/y: P10 %.4f, P50 %.4f, P90 %.4f, max %.4f",
                      name.c_str(), rates.size(), percentileOf(rates, 10), percentileOf(rates, 50),
                      percentileOf(rates, 90), rates.back());
        say(line);
    }

    std::string next;
    // NaN here means that no anomaly set an interval and no longest interval was given.
    if (std::isnan(c.nextInspection)) {
        std::snprintf(line, sizeof line, "next inspection: none needed within the horizon (%g years)",
                      c.options.life.horizon);
        next = line;
    } else {
        std::snprintf(line, sizeof line, "%.2f years after the new run", c.nextInspection);
        // The date is added only when the new run's date is known and the day can be worked out;
        // otherwise the years stand alone.
        const auto day = c.dates.newDate ? daysAfter(*c.dates.newDate, c.nextInspection) : std::nullopt;
        next = "next inspection: " + (day ? dateText(*day) + ", " : std::string()) + line;
        // The case without any inspection is dealt with above, so kNoIndex can only mean that the
        // longest interval decided.
        if (c.governing == kNoIndex) {
            next += " (the longest interval allowed)";
        } else {
            // Only a life of kind `years` can become the governing one, so its value is a real
            // number. At a factor of 0.5 and a life of 12 years, the line reads 6.00 years and
            // then "0.5 x the remaining life of 12.00 years".
            const Years& life = cmp.life[c.governing].remaining;
            std::snprintf(line, sizeof line, " (%g x the remaining life of %.2f years of new ", c.schedule.safetyFactor,
                          life.value);
            next += line + lineAndId(c.newList, c.newList.run.anomalies[c.governing].row) + ")";
        }
    }
    say(next);
    if (c.options.exceedance) {
        // The reason in parentheses repeats the choice made in addExceedances; the conditions have
        // to stay the same in both, or the text would misstate where the years came from.
        std::snprintf(line, sizeof line, "probabilities of exceedance: POE_80_T and POE_MAOP_T after %.2f years of growth (%s)",
                      c.poeYears,
                      c.options.poeHorizon            ? "--poe-horizon"
                      : std::isnan(c.nextInspection) ? "no next inspection: the horizon"
                                                      : "to the next inspection");
        say(line);
    }
    if (c.noLife > 0) {
        std::snprintf(line, sizeof line,
                      "%zu anomalies have no remaining life: the engine failed (their T_MAOP says how); the next "
                      "inspection leaves them out",
                      c.noLife);
        say(line);
    }
    return out;
}

}  // namespace pipeval::compare
