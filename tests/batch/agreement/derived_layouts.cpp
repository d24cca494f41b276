/*
 * Writes random lists in other units and layouts, runs `pipeval assess` on them and checks the
 * inch and psi columns it derives against a conversion made here in high precision.
 * assessDerivedLayouts takes the three layouts in turn; each builder fills a ListFile and, row for
 * row, a vector of Expected. runList writes and assesses the list, and collect pairs the output
 * with the expectations by position and keeps the derived texts as cases to be typed at the
 * interactive program. Expected values start from the printed text of a field, not from the random
 * number behind it, because the text is what the program reads.
 */
#include "derived_layouts.h"

#include <mpfr.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <optional>

#include "numeric/number_reader.h"
#include "support/random.h"

namespace pipeval::agreement {

namespace {

using testing_support::Random;

enum class Unit { in, mm, psi, kPa, MPa, bar };
const char* nameOf(Unit u) {
    // Indexed by the enumerator's value, so the names must stay in the order of Unit.
    static const char* const names[] = {"in", "mm", "psi", "kPa", "MPa", "bar"};
    return names[static_cast<int>(u)];
}

// The shortest decimal that reads back to x, as digits * 10^exponent: the
// decimal a field's value stands for.
struct Decimal {
    std::string digits;  // a whole number, sign included
    long exponent = 0;
};
// Raises the number of digits until the text reads back as x; 17 are enough for any finite double.
// For 25.4 the loop stops at p = 3 with 2.54e+01, which gives the digits 254 and the exponent 1 -
// 2 = -1.
Decimal decimalOf(double x) {
    char b[64];
    int p = 1;
    for (; p <= 17; ++p) {
        std::snprintf(b, sizeof b, "%.*e", p - 1, x);
        if (std::strtod(b, nullptr) == x) break;
    }
    std::string s = b;
    const std::size_t e = s.find('e');
    Decimal d;
    for (char c : s.substr(0, e))
        if (c != '.') d.digits += c;
    d.exponent = std::stol(s.substr(e + 1)) - (p - 1);
    return d;
}

// (the decimal of x) * factor * num / den, rounded once to a double: every
// step but the last is exact at this precision, and the last division's
// quotient is exact too whenever it is a tie of the double rounding.
double exactly(double x, double factor, const char* num, const char* den) {
    constexpr mpfr_prec_t kBits = 4096;
    mpfr_t top, bottom, ten;
    // The argument list is variable, so its end must be a null of the pointer type mpfr_ptr; a
    // plain 0 could be passed with another size.
    mpfr_inits2(kBits, top, bottom, ten, static_cast<mpfr_ptr>(nullptr));
    const Decimal d = decimalOf(x);
    // Starts from the decimal digits and not from x, because the double nearest to 25.4 is not
    // 25.4 itself.
    mpfr_set_str(top, d.digits.c_str(), 10, MPFR_RNDN);
    mpfr_mul_d(top, top, factor, MPFR_RNDN);
    mpfr_set_str(bottom, num, 10, MPFR_RNDN);
    mpfr_mul(top, top, bottom, MPFR_RNDN);
    mpfr_set_str(bottom, den, 10, MPFR_RNDN);
    mpfr_ui_pow_ui(ten, 10, static_cast<unsigned long>(std::labs(d.exponent)), MPFR_RNDN);
    // A negative power of ten has no finite binary form, so it goes into the divisor as a whole
    // number: 254 * 10^-1 is kept as 254 over 10.
    if (d.exponent >= 0) mpfr_mul(top, top, ten, MPFR_RNDN);
    else mpfr_mul(bottom, bottom, ten, MPFR_RNDN);
    mpfr_div(top, top, bottom, MPFR_RNDN);
    // The one rounding to double precision; an earlier one could move the result by a last bit and
    // report a correct column as wrong.
    const double result = mpfr_get_d(top, MPFR_RNDN);
    mpfr_clears(top, bottom, ten, static_cast<mpfr_ptr>(nullptr));
    return result;
}

// A value in inches or psi: the field's decimal times 10/254 (25.4 mm to the
// inch) or 1000/6894.757293168361 (per kPa), rounded once.
double inMethodUnit(double x, Unit u) {
    // The factors are ratios of whole numbers, so nothing is rounded before the division. 25.4 mm
    // becomes 254 * 10 / (254 * 10) = 1 inch. The numerators for MPa and bar are 1000 and 100
    // times the one for kPa, and inches and psi pass unchanged.
    switch (u) {
        case Unit::mm: return exactly(x, 1, "10", "254");
        case Unit::kPa: return exactly(x, 1, "1000000000000000", "6894757293168361");
        case Unit::MPa: return exactly(x, 1, "1000000000000000000", "6894757293168361");
        case Unit::bar: return exactly(x, 1, "100000000000000000", "6894757293168361");
        default: return x;
    }
}
// Plain double arithmetic is enough in this direction: the product only serves to print a
// plausible field, and the expected value is worked out afresh from that text.
double fromMethodUnit(double x, Unit u) {
    switch (u) {
        case Unit::mm: return x * 25.4;
        case Unit::kPa: return x * 6.894757293168361;
        case Unit::MPa: return x * 0.006894757293168361;
        case Unit::bar: return x * 0.06894757293168361;
        default: return x;
    }
}

// (pct / 100) * t with pct as its decimal and t as its double, rounded once.
double depthOfPercent(double pct, double t) { return exactly(pct, t, "1", "100"); }

// Takes the value without looking at the outcome, so it is meant for the number texts built here.
double valueOf(const std::string& text) { return readNumber(text).value; }

// Drops the zero before the point, so 0.72 is written as .72; a whole 0 without decimals has no
// "0." in front and stays.
std::string printed(double v, int decimals) {
    char b[64];
    std::snprintf(b, sizeof b, "%.*f", decimals, v);
    std::string s = b;
    if (s.rfind("0.", 0) == 0) s.erase(0, 1);
    return s;
}

// The significant digits of a number text ("0.0125" has 3, "1.5D+03" 2).
int significantDigits(const std::string& text) {
    // Zeros after the first other digit are held back and count only once another nonzero digit
    // follows: 120.50 has 4 digits, 100 has 1.
    int n = 0, pendingZeros = 0;
    bool started = false;
    for (char c : text) {
        if (c == 'E' || c == 'e' || c == 'D' || c == 'd') break;
        if (c < '0' || c > '9') continue;
        if (c == '0' && !started) continue;
        started = true;
        if (c == '0') { ++pendingZeros; continue; }
        n += pendingZeros + 1;
        pendingZeros = 0;
    }
    // A text of zeros alone would count 0, but it still needs one digit to be written.
    return std::max(n, 1);
}

bool readsBackTo(const std::string& text, double v) {
    NumberReading r = readNumber(text);
    // Compares the bits, so that 0 and -0 count as different, which == would not notice.
    return r.outcome == NumberReading::Outcome::accepted && std::memcmp(&r.value, &v, sizeof v) == 0;
}

// A derived column's text: the expected value read back, and no shorter text that does.
void checkDerived(std::size_t record, const std::string& column, const std::string& text, double expected,
                  const Report& report) {
    char b[400];
    std::snprintf(b, sizeof b, "%.17g", expected);
    if (!readsBackTo(text, expected)) {
        report(record, "derived column " + column + " reads back", b, text);
        return;
    }
    // Tries each smaller number of digits: for a text with three, the expected value is printed
    // with one and with two. If one of these reads back to the same double, the column was longer
    // than needed.
    for (int p = 1; p < significantDigits(text); ++p) {
        std::snprintf(b, sizeof b, "%.*g", p, expected);
        if (readsBackTo(b, expected)) {
            report(record, "derived column " + column + " is the shortest text", b, text);
            return;
        }
    }
}

struct Pipe {
    double MAOP, D, t, SMYS, F;  // psi and inches
};

Pipe randomPipe(Random& r) {
    // Braced initializers are evaluated from left to right, so the random draws come in a fixed
    // order and one seed gives the same pipe again.
    Pipe p{0, r.uniform(4, 48), r.uniform(0.15, 1.0), std::round(r.uniform(25000, 80000)), 0};
    p.F = std::round(r.uniform(40, 80)) / 100;
    // Sets the pressure in proportion to the pipe: SMYS 52000, t 0.25, F 0.72 and D 20 give 936,
    // so MAOP falls between about 281 and 1076, on both sides of the design pressure.
    const double design = std::floor(2 * p.SMYS * p.t * p.F / p.D + 0.5);
    p.MAOP = design * r.uniform(0.3, 1.15);
    return p;
}

// The options go in front of the list's path on the command line. The delimiter serves for writing
// the list and for splitting the output, and `quoted` also decides between CRLF and LF.
struct ListFile {
    std::string name;
    std::vector<std::string> header;
    std::vector<std::vector<std::string>> rows;
    std::vector<std::string> options;
    char delimiter = ',';
    bool quoted = true;
};

void writeList(const std::string& path, const ListFile& list) {
    std::ofstream out(path, std::ios::binary);
    auto line = [&](const std::vector<std::string>& fields) {
        for (std::size_t i = 0; i < fields.size(); ++i) {
            if (i) out << list.delimiter;
            // Fields go out as they are, without doubling quotes, so a builder must not put a
            // quote in one, nor the delimiter in an unquoted one.
            if (list.quoted) out << '"' << fields[i] << '"';
            else out << fields[i];
        }
        out << (list.quoted ? "\r\n" : "\n");
    };
    line(list.header);
    for (const auto& row : list.rows) line(row);
}

// What the list's rows stand for, to check the derived columns against.
struct Expected {
    bool girthWeld = false;
    std::optional<double> values[7];  // by field order: MAOP, D, t, SMYS, F, d, L
    std::string direct[7];            // the text of a value that is not derived
};

// A tally: a girth weld with the wall once per joint, then the joint's
// anomalies, whose own wall field is mostly empty. Lengths in mm, pressures
// in MPa or bar, depths in percent of the wall (sometimes with their own "%").
ListFile tally(Random& r, std::size_t records, std::vector<Expected>& expected) {
    ListFile list{"tally", {"Feature type", "OD [mm]", "WT [mm]", "SMYS [MPa]", "MAOP [bar]", "Max. depth [%t]", "Length [mm]"}, {}, {}};
    const std::string factor = printed(std::round(r.uniform(40, 80)) / 100, 2);
    list.options = {"--factor", factor};
    Pipe pipe = randomPipe(r);
    const std::string od = printed(fromMethodUnit(pipe.D, Unit::mm), 1), smys = printed(fromMethodUnit(pipe.SMYS, Unit::MPa), 1);
    const std::string maop = printed(fromMethodUnit(pipe.MAOP, Unit::bar), 2);
    double wall = 0;
    while (expected.size() < records) {
        // The first row is always a weld, so `wall` is set before any anomaly needs it; after that
        // about one row in four starts a new joint.
        if (expected.empty() || r.chance(0.25)) {  // a new joint: its girth weld gives the wall
            const std::string wt = printed(fromMethodUnit(r.uniform(0.15, 1.0), Unit::mm), 2);
            // Converted back from the printed text, since rounding to two decimals has already
            // changed the random wall.
            wall = inMethodUnit(valueOf(wt), Unit::mm);
            list.rows.push_back({"Girth weld", od, wt, smys, maop, "", ""});
            Expected weld;
            weld.girthWeld = true;
            expected.push_back(weld);
            continue;
        }
        Expected e;
        std::string wt;
        double t = wall;
        // The anomaly's own wall counts for that row alone; `wall` stays as it is, and the rows
        // after it go on with the weld's.
        if (r.chance(0.15)) {  // an anomaly with its own wall
            wt = printed(fromMethodUnit(r.uniform(0.15, 1.0), Unit::mm), 3);
            t = inMethodUnit(valueOf(wt), Unit::mm);
        }
        std::string pct = printed(r.uniform(0, 95), r.below(3));
        const std::string length = printed(r.uniform(1, 1500), 1);
        e.values[0] = inMethodUnit(valueOf(maop), Unit::bar);
        e.values[1] = inMethodUnit(valueOf(od), Unit::mm);
        e.values[2] = t;
        e.values[3] = inMethodUnit(valueOf(smys), Unit::MPa);
        e.values[4] = valueOf(factor);
        // The percentage refers to the wall chosen for this row: with a wall of 25.4 mm, t is 1
        // and a depth of 40 gives 0.4 inch.
        e.values[5] = depthOfPercent(valueOf(pct), t);
        e.values[6] = inMethodUnit(valueOf(length), Unit::mm);
        // The sign is added after the value has been worked out, so valueOf sees the bare number.
        if (r.chance(0.3)) pct += "%";
        list.rows.push_back({r.chance(0.5) ? "Metal loss" : "Corrosion", od, wt, smys, maop, pct, length});
        expected.push_back(e);
    }
    return list;
}

// A defect list: the pipe from options (in random number forms and in the
// units the unit options give), d and L in the default length unit.
ListFile optionsList(Random& r, std::size_t records, std::vector<Expected>& expected) {
    const Unit length = r.chance(0.5) ? Unit::mm : Unit::in;
    const Unit pressures[] = {Unit::psi, Unit::kPa, Unit::MPa, Unit::bar};
    const Unit pressure = pressures[r.below(4)];
    Pipe pipe = randomPipe(r);
    // Inches get two more decimals than millimetres, since the same length is a much smaller
    // number in inches.
    const int decimals = length == Unit::mm ? 1 : 3;
    const std::string maop = printed(fromMethodUnit(std::round(pipe.MAOP), pressure), pressure == Unit::psi ? 0 : 2);
    const std::string D = printed(fromMethodUnit(pipe.D, length), decimals);
    const std::string t = printed(fromMethodUnit(pipe.t, length), decimals + 1);
    // In psi the strength is written in hexadecimal, 52000 as &HCB20. randomPipe has rounded it to
    // a whole number, so the cast loses nothing.
    const std::string smys = pressure == Unit::psi ? "&H" + [&] { char b[16]; std::snprintf(b, sizeof b, "%X", static_cast<unsigned>(pipe.SMYS)); return std::string(b); }()
                                                   : printed(fromMethodUnit(pipe.SMYS, pressure), 1);
    const std::string F = printed(pipe.F, 2) + (r.chance(0.5) ? "#" : "");
    ListFile list{"options", {"Depth", "Length"}, {},
                  {"--maop", maop, "--diameter", D, "--wall", t, "--smys", smys, "--factor", F,
                   "--length-unit", nameOf(length), "--pressure-unit", nameOf(pressure)}};
    for (std::size_t i = 0; i < records; ++i) {
        const std::string d = printed(fromMethodUnit(pipe.t * r.uniform(0, 0.9), length), decimals + 1);
        const std::string L = printed(fromMethodUnit(r.uniform(0.5, 60), length), decimals);
        Expected e;
        const double values[7] = {inMethodUnit(valueOf(maop), pressure), inMethodUnit(valueOf(D), length),
                                  inMethodUnit(valueOf(t), length),      inMethodUnit(valueOf(smys), pressure),
                                  valueOf(F),                            inMethodUnit(valueOf(d), length),
                                  inMethodUnit(valueOf(L), length)};
        for (std::size_t k = 0; k < 7; ++k) e.values[k] = values[k];
        // If no column is derived for depth or length, collect types these texts as they stand; if
        // one is, it is checked like the others.
        e.direct[5] = d, e.direct[6] = L;
        list.rows.push_back({d, L});
        expected.push_back(e);
    }
    return list;
}

// Applied only to the fields as they are written; the expected values are taken from the texts
// with a point, which readNumber is given.
std::string withComma(std::string s) {
    for (char& c : s)
        if (c == '.') c = ',';
    return s;
}

// A European export: ";" between fields, a decimal comma, no quotes, the
// wall in every row in mm, the depth in percent, pressures in bar and MPa.
ListFile european(Random& r, std::size_t records, std::vector<Expected>& expected) {
    ListFile list{"european", {"Nominal thickness [mm]", "Outside diameter [mm]", "SMYS [MPa]", "MAOP [bar]",
                               "Design factor", "Depth (%)", "Axial length [mm]"}, {}, {"--delimiter", ";", "--decimal-comma"}};
    // The fields are unquoted and hold decimal commas, so a comma between them would split the
    // numbers.
    list.delimiter = ';';
    list.quoted = false;
    Pipe pipe = randomPipe(r);
    const std::string wt = printed(fromMethodUnit(pipe.t, Unit::mm), 2), od = printed(fromMethodUnit(pipe.D, Unit::mm), 1);
    const std::string smys = printed(fromMethodUnit(pipe.SMYS, Unit::MPa), 0);
    const std::string maop = printed(fromMethodUnit(pipe.MAOP, Unit::bar), 1), F = printed(pipe.F, 2);
    for (std::size_t i = 0; i < records; ++i) {
        const std::string pct = printed(r.uniform(1, 90), 1), length = printed(r.uniform(5, 900), 0);
        Expected e;
        // The same double serves as the wall and as the base of the percentage, so both
        // expectations rest on one rounding.
        const double t = inMethodUnit(valueOf(wt), Unit::mm);
        const double values[7] = {inMethodUnit(valueOf(maop), Unit::bar), inMethodUnit(valueOf(od), Unit::mm), t,
                                  inMethodUnit(valueOf(smys), Unit::MPa), valueOf(F), depthOfPercent(valueOf(pct), t),
                                  inMethodUnit(valueOf(length), Unit::mm)};
        for (std::size_t k = 0; k < 7; ++k) e.values[k] = values[k];
        list.rows.push_back({withComma(wt), withComma(od), withComma(smys), withComma(maop), withComma(F),
                             withComma(pct), withComma(length)});
        expected.push_back(e);
    }
    return list;
}

// The output goes beside the list under the same name with .out added. If it cannot be read, the
// result has no records, which collect then reports as a wrong count.
std::vector<std::vector<std::string>> runList(const std::string& binary, const ListFile& list, const std::string& path,
                                              const Report& report) {
    writeList(path, list);
    std::vector<std::string> args = {binary, "assess", "--quiet"};
    args.insert(args.end(), list.options.begin(), list.options.end());
    args.insert(args.end(), {path, "-o", path + ".out"});
    int status = runCommand(args);
    // These lists hold no refused fields, so 0 is the only status expected.
    if (status != 0) report(0, list.name + " list: exit status of pipeval assess", "0", std::to_string(status));
    std::ifstream in(path + ".out", std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return csvRecords(text, list.delimiter);
}

void collect(const ListFile& list, const std::vector<Expected>& expected,
             const std::vector<std::vector<std::string>>& out, std::size_t& recordNumber, const Report& report,
             std::vector<DerivedCase>& cases) {
    // Rows are paired by position alone, so with a different count no pair could be relied on, and
    // the list is reported once as a whole.
    if (out.size() != expected.size() + 1) {
        report(recordNumber, list.name + " list: output records (header included)", std::to_string(expected.size() + 1),
               std::to_string(out.size()));
        return;
    }
    // recordNumber runs on across all lists and counts welds too, because the increment also
    // happens after a continue.
    for (std::size_t i = 0; i < expected.size(); ++i, ++recordNumber) {
        Row row;
        for (std::size_t c = 0; c < out[0].size() && c < out[i + 1].size(); ++c) row[out[0][c]] = out[i + 1][c];
        // A weld has nothing to assess: its row must say "skipped", and it makes no case for the
        // interactive program.
        if (expected[i].girthWeld) {
            if (row["status"] != "skipped") report(recordNumber, list.name + " girth weld status", "skipped", row["status"]);
            continue;
        }
        DerivedCase c{{}, row, list.name};
        for (std::size_t k = 0; k < 7; ++k) {
            auto derived = row.find(kFieldNames[k]);
            if (derived == row.end() && !expected[i].direct[k].empty()) {  // straight from its column
                c.typed[k] = expected[i].direct[k];
                continue;
            }
            // A value that is neither given directly nor derived is reported, and its typed field
            // stays empty.
            if (derived == row.end() || derived->second.empty()) {
                report(recordNumber, list.name + " derived column " + kFieldNames[k], "a value", "none");
                continue;
            }
            checkDerived(recordNumber, list.name + " " + kFieldNames[k], derived->second, *expected[i].values[k], report);
            // The program's own text is typed, so the screen works with the same number as the
            // batch and any difference comes from the assessment.
            c.typed[k] = derived->second;
        }
        cases.push_back(std::move(c));
    }
}

}  // namespace

std::vector<DerivedCase> assessDerivedLayouts(const std::string& binary, std::size_t count, std::uint64_t seed,
                                              const std::string& scratch, const Report& report) {
    // Mixing in a constant other than zero starts this generator from a different value than the
    // plain seed, and the same seed still gives the same lists.
    Random r{seed ^ 0xD1B54A32D192ED03ull};
    std::vector<DerivedCase> cases;
    std::size_t recordNumber = 0;
    // Goes by the cases collected and not by the rows written, since the welds of a tally give
    // none and further lists then make up the number.
    for (int file = 0; cases.size() < count; ++file) {
        std::vector<Expected> expected;
        // At most 200 rows a list. The one added matters at the end: with a single case left, a
        // tally of one row would be just its weld, while two rows leave room for an anomaly. The
        // other layouts can therefore give one case more than asked.
        const std::size_t records = std::min<std::size_t>(200, count - cases.size() + 1);
        ListFile list = file % 3 == 0   ? tally(r, records, expected)
                        : file % 3 == 1 ? optionsList(r, records, expected)
                                        : european(r, records, expected);
        // The running number keeps lists of the same layout from overwriting each other, so all of
        // them can be looked at afterwards.
        const std::string path = scratch + "/" + list.name + std::to_string(file) + ".csv";
        collect(list, expected, runList(binary, list, path, report), recordNumber, report, cases);
    }
    return cases;
}

}  // namespace pipeval::agreement
