// Random typed records for the agreement runs.
#include "typed_records.h"

#include <cmath>
#include <cstdio>
#include <map>
#include <utility>

#include "engine/outcome.h"
#include "numeric/number_reader.h"
#include "support/random.h"

namespace pipeval::agreement {

namespace {

using testing_support::Random;

using Values = std::array<double, 7>;
enum : std::size_t { MAOP, D, T, SMYS, F, DEPTH, L };

std::string printed(const char* format, double v) {
    char b[64];
    std::snprintf(b, sizeof b, format, v);
    return b;
}

double roundedTo(double v, int decimals) { return std::stod(printed(("%." + std::to_string(decimals) + "f").c_str(), v)); }

// Near enough the engine's P to place MAOP; the products in the wider format.
double designPressure(const Values& v) {
    return static_cast<double>(std::floor(2.0L * v[SMYS] * v[T] * v[F] / v[D] + 0.5L));
}

// A pipe and a defect as inspection data gives them: D and t to three
// decimals, SMYS whole, F two decimals, MAOP 30-110 % of P, d up to the wall,
// L up to 60 in.
Values realistic(Random& r) {
    Values v{};
    v[D] = roundedTo(r.uniform(2, 48), 3);
    v[T] = roundedTo(r.uniform(0.1, 1.2), 3);
    v[SMYS] = std::round(r.uniform(24000, 80000));
    v[F] = roundedTo(r.uniform(0.3, 0.8), 2);
    double p = designPressure(v);
    v[MAOP] = r.chance(0.2) ? roundedTo(p * r.uniform(0.3, 1.2), 1) : std::round(p * r.uniform(0.3, 1.15));
    v[DEPTH] = roundedTo(v[T] * r.uniform(0, 1.0), 4);
    v[L] = roundedTo(r.uniform(0, 60), 2);
    return v;
}

// One field of a realistic record moved to a boundary of the calculations.
Values edge(Random& r) {
    Values v = realistic(r);
    double p = designPressure(v);
    switch (r.below(16)) {
        case 0: v[r.below(7)] = 0; break;
        case 1: v[r.below(7)] *= -1; break;
        case 2: v[DEPTH] = roundedTo(v[T] * 0.8, 6); break;                        // at 80 % of the wall
        case 3: v[DEPTH] = roundedTo(v[T] * 0.1, 6); break;                        // at 10 %
        case 4: v[L] = roundedTo(4 / 0.893 * std::sqrt(v[D] * v[T]), 3); break;    // A near 4
        case 5: v[MAOP] = std::round(p * r.uniform(1.0, 1.2)); break;              // MAOP above P
        case 6: v[MAOP] = std::round(p * 1.1) + r.uniform(-2, 2); break;           // near K_FLOW*P
        case 7: v[r.below(7)] = r.chance(0.5) ? 1e300 : -1e300; break;
        case 8: v[r.below(7)] = r.chance(0.5) ? 1.7976931348623157e308 : 4.9406564584124654e-324; break;
        case 9: v[DEPTH] = roundedTo(v[T] * r.uniform(1, 2), 4); break;            // deeper than the wall
        case 10: v[MAOP] = p + 0.5; break;                                         // half psi above P
        case 11: v[DEPTH] = 0; v[MAOP] = std::round(p * r.uniform(1.0, 1.2)); break;
        case 12: v[D] = 0; if (r.chance(0.5)) v[SMYS] = 0; break;                  // 0/x and 0/0
        case 13: v[r.below(7)] = std::ldexp(1.0, static_cast<int>(r.below(2000)) - 1000); break;
        case 14:  // R = 0 in the allowable length: 1 - depthTerm is 0.75 exactly
            v[T] = 1, v[DEPTH] = 0.375, v[MAOP] = 0.75 * static_cast<double>(1.1f) * designPressure(v);
            break;
        case 15: v[DEPTH] = 0, v[MAOP] = static_cast<double>(1.1f) * p; break;  // R = 0 with depthTerm 0
    }
    return v;
}

// Extreme magnitudes and signs: the source of the rarer failures.
Values extreme(Random& r) {
    Values v = realistic(r);
    for (std::size_t i = 0; i < 7; ++i) {
        if (!r.chance(0.4)) continue;
        double magnitude = std::pow(10.0, r.uniform(-310, 308.25));
        v[i] = r.chance(0.3) ? -magnitude : magnitude;
    }
    return v;
}

// A record whose factor A, allowable depth or allowable length lies within
// about 1e-7 of the largest double: K_MILLI is 4.75e-8 above 0.001, so a value
// there, truncated or rounded to thousandths again for printing, can leave
// the double range while the value itself fits.
Values nearLargest(Random& r) {
    Values v{};
    const double big = 1.7976931348623157e308 * (1 - r.uniform(0, 1e-7));
    switch (r.below(3)) {
        case 0:  // A: L = A*sqrt(D*t)/K_A_COEFF with D*t = 0.01
            v = {1000, 0.1, 0.1, 52000, 0.72, 0.01, big * 0.1 / 0.893f};
            break;
        case 1: {  // a long defect's depth (1 - MAOP/(P*K_FLOW))*t, negative and uncapped
            v = {0, -1e10, -1e10, 52000, 0.72, -1, 1e20};
            double p = designPressure(v);
            v[MAOP] = (1 - big / 1e10) * (p * 1.1f);
            break;
        }
        case 2: {  // the length sqrt(D*t)*K_LEN_MILLI*4*K_MILLI with an allowable factor of 4
            double root = big / (1.12f * 4);
            v = {0, root, root, 52000, 0.72, 0, 1};
            double p = designPressure(v);
            v[MAOP] = p * 0.65;  // finite length, negative R: the factor is capped at 4
            v[DEPTH] = root * 0.5;
            break;
        }
    }
    return v;
}

// The shortest "%.*g" text that reads back to v, or 17 digits.
std::string shortestText(double v) {
    for (int digits = 1; digits <= 17; ++digits) {
        std::string s = printed(("%." + std::to_string(digits) + "g").c_str(), v);
        NumberReading reading = readNumber(s);
        if (reading.outcome == NumberReading::Outcome::accepted && reading.value == v) return s;
    }
    return printed("%.17g", v);
}

std::string withoutLeadingZero(std::string s) {
    if (s.rfind("0.", 0) == 0) return s.substr(1);
    if (s.rfind("-0.", 0) == 0) return "-" + s.substr(2);
    return s;
}

std::string exponentForm(double v, Random& r) {
    static const char* const marks[] = {"E", "e", "D", "d"};
    std::string s = printed("%.6e", v);
    std::size_t e = s.find('e');
    return s.substr(0, e) + marks[r.below(4)] + s.substr(e + 1);
}

std::string integerForm(double v, Random& r) {
    long long n = static_cast<long long>(v);
    char b[40];
    switch (r.below(5)) {
        case 0: std::snprintf(b, sizeof b, "&H%llX", n); break;
        case 1: std::snprintf(b, sizeof b, "&h%llx", n); break;
        case 2: std::snprintf(b, sizeof b, "&O%llo", n); break;
        case 3: std::snprintf(b, sizeof b, "%lld%%", n); break;
        default: std::snprintf(b, sizeof b, "%lld#", n); break;
    }
    return b;
}

std::string withSpaceInside(std::string s) {
    if (s.size() < 2 || s[0] == '&') return s;
    return s.substr(0, 1) + " " + s.substr(1);
}

// A text for v in one of the forms an operator types.
std::string typedText(double v, Random& r) {
    const bool smallWhole = v == std::floor(v) && v >= 0 && v < 32768;
    switch (r.below(10)) {
        case 0: return exponentForm(v, r);
        case 1: return smallWhole ? integerForm(v, r) : shortestText(v);
        case 2: return withSpaceInside(shortestText(v));
        case 3: return (v >= 0 ? "+" : "") + shortestText(v);
        case 4: return " " + shortestText(v) + " ";
        case 5: return shortestText(v) + "#";
        case 6: return printed("%.17g", v);
        default: return withoutLeadingZero(shortestText(v));
    }
}

// The form is only a way of typing: a text that the reader refuses, or that
// it reads as another value, falls back to the plain shortest text.
std::string acceptedText(double v, Random& r) {
    std::string s = typedText(v, r);
    NumberReading reading = readNumber(s);
    if (reading.outcome == NumberReading::Outcome::accepted && reading.value == v) return s;
    return shortestText(v);
}

// Values beyond the double range (from the products above) become the largest double.
double finite(double v) {
    if (std::isnan(v)) return 0;
    if (std::isinf(v)) return std::copysign(1.7976931348623157e308, v);
    return v;
}

TypedRecord typed(const Values& v, Random& r) {
    TypedRecord record;
    for (std::size_t i = 0; i < 7; ++i) record[i] = acceptedText(finite(v[i]), r);
    return record;
}

Inputs inputsOf(const Values& v) { return {v[MAOP], v[D], v[T], v[SMYS], v[F], v[DEPTH], v[L]}; }

// Records that end at each stage with each error number: candidates from the
// extreme and near-largest families, kept by where the engine stops, a few
// of each kind.
std::vector<Values> failingRecords(Random& r, std::size_t perKind) {
    std::map<std::pair<int, int>, std::vector<Values>> byKind;
    for (int attempt = 0; attempt < 400000; ++attempt) {
        Values v = r.chance(0.05) ? nearLargest(r) : r.chance(0.5) ? extreme(r) : edge(r);
        for (double& x : v) x = finite(x);
        Outcome o = assess(inputsOf(v));
        if (o.ok()) continue;
        auto& kind = byKind[{static_cast<int>(o.failedAt), o.failure.errorNumber}];
        if (kind.size() < perKind) kind.push_back(v);
    }
    std::vector<Values> all;
    for (auto& [kind, values] : byKind) all.insert(all.end(), values.begin(), values.end());
    return all;
}

}  // namespace

std::array<double, 7> readValues(const TypedRecord& record) {
    std::array<double, 7> v{};
    for (std::size_t i = 0; i < 7; ++i) v[i] = readNumber(acceptedText(record[i])).value;
    return v;
}

std::string refusedText(const std::string& field) {
    const std::size_t end = field.find('\n');
    return end == std::string::npos ? "" : field.substr(0, end);
}

std::string acceptedText(const std::string& field) {
    const std::size_t end = field.find('\n');
    return end == std::string::npos ? field : field.substr(end + 1);
}

void refuseSomeFields(std::vector<TypedRecord>& records, std::uint64_t seed) {
    static const char* const refused[] = {"0.3x", "abc", "1e400", "-1e309", "12.5%", "&H10000%", "&HFFFFFFFFF",
                                          "1..2", "--1", "&", "1e5e5", ".5.", "7 x", "&O99", "1,5"};
    Random r{seed ^ 0x5DEECE66Dull};
    for (TypedRecord& record : records) {
        if (!r.chance(0.02)) continue;
        std::string text = refused[r.below(std::size(refused))];
        if (readNumber(text).outcome == NumberReading::Outcome::accepted) continue;
        std::string& field = record[r.below(7)];
        field = text + "\n" + field;
    }
}

std::vector<TypedRecord> generateRecords(std::size_t count, std::uint64_t seed) {
    Random r{seed};
    std::vector<Values> failing = failingRecords(r, 4 + count / 2000);
    std::vector<TypedRecord> records;
    records.reserve(count);
    std::size_t nextFailing = 0;
    while (records.size() < count) {
        const double u = r.uniform(0, 1);
        Values v;
        if (u < 0.06 && !failing.empty()) v = failing[nextFailing++ % failing.size()];
        else if (u < 0.12) v = extreme(r);
        else if (u < 0.40) v = edge(r);
        else v = realistic(r);
        records.push_back(typed(v, r));
    }
    return records;
}

}  // namespace pipeval::agreement
