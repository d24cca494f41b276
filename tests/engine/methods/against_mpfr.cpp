// The methods beside the classic one against a high-precision reference: each
// method's own equation as it is published (not the rearranged forms the
// engine evaluates), its decimal constants exact, in MPFR at 256 bits, on
// random records. Every figure of the double implementation must lie within
// a few units in the last place of the reference (a few more where the
// equation itself amplifies a rounding: pcorrc's exponent); the state (computed, not
// applicable, invalid), the validity, the verdict and the ERF to three
// decimals must be the same. A verdict or ERF whose reference lies within the
// tolerance of its boundary is counted apart, not compared.
//
//   pipeval_methods_against_mpfr [--records N] [--seed S]
//
// N records per method (default 20 000). Exit status 0 when all agree.
#include <mpfr.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "engine/methods/dnv.h"
#include "engine/methods/effective_area.h"
#include "engine/methods/modified.h"
#include "engine/methods/pcorrc.h"

namespace pipeval::methods {
namespace {

constexpr mpfr_prec_t kPrecision = 256;

// A reference number: an MPFR value at kPrecision, rounded to nearest.
class Real {
public:
    Real() { mpfr_init2(v_, kPrecision); mpfr_set_zero(v_, 1); }
    Real(double d) { mpfr_init2(v_, kPrecision); mpfr_set_d(v_, d, MPFR_RNDN); }  // exact
    Real(const Real& o) { mpfr_init2(v_, kPrecision); mpfr_set(v_, o.v_, MPFR_RNDN); }
    Real& operator=(const Real& o) { mpfr_set(v_, o.v_, MPFR_RNDN); return *this; }
    ~Real() { mpfr_clear(v_); }
    static Real decimal(const char* text) {
        Real r;
        mpfr_set_str(r.v_, text, 10, MPFR_RNDN);
        return r;
    }
    mpfr_ptr get() { return v_; }
    mpfr_srcptr get() const { return v_; }
    double toDouble() const { return mpfr_get_d(v_, MPFR_RNDN); }

private:
    mpfr_t v_;
};

using Binary = int (*)(mpfr_ptr, mpfr_srcptr, mpfr_srcptr, mpfr_rnd_t);
Real apply(Binary f, const Real& a, const Real& b) {
    Real r;
    f(r.get(), a.get(), b.get(), MPFR_RNDN);
    return r;
}
Real operator+(const Real& a, const Real& b) { return apply(mpfr_add, a, b); }
Real operator-(const Real& a, const Real& b) { return apply(mpfr_sub, a, b); }
Real operator*(const Real& a, const Real& b) { return apply(mpfr_mul, a, b); }
Real operator/(const Real& a, const Real& b) { return apply(mpfr_div, a, b); }
Real operator-(const Real& a) { Real r; mpfr_neg(r.get(), a.get(), MPFR_RNDN); return r; }
bool operator<(const Real& a, const Real& b) { return mpfr_less_p(a.get(), b.get()); }
bool operator<=(const Real& a, const Real& b) { return mpfr_lessequal_p(a.get(), b.get()); }
Real sqrt(const Real& a) { Real r; mpfr_sqrt(r.get(), a.get(), MPFR_RNDN); return r; }
Real exp(const Real& a) { Real r; mpfr_exp(r.get(), a.get(), MPFR_RNDN); return r; }
Real abs(const Real& a) { Real r; mpfr_abs(r.get(), a.get(), MPFR_RNDN); return r; }
bool positive(const Real& a) { return mpfr_sgn(a.get()) > 0; }
bool negative(const Real& a) { return mpfr_sgn(a.get()) < 0; }
bool isZero(const Real& a) { return mpfr_zero_p(a.get()); }

// |x - reference| in units of the last place of a double at the reference.
double ulpsFrom(double x, const Real& reference) {
    if (isZero(reference)) return x == 0 ? 0 : INFINITY;
    Real difference = abs(Real(x) - reference);
    // ulp of a double in the reference's binade: 2^(e - 53), reference = m*2^e, m in [1/2, 1).
    const long e = std::max<long>(mpfr_get_exp(reference.get()), -1021);
    mpfr_div_2si(difference.get(), difference.get(), e - 53, MPFR_RNDN);
    return difference.toDouble();
}

// The reference's figures for one record.
struct Reference {
    MethodState state = MethodState::computed;
    Real Pf, Psafe, factor;
    // How much the figures amplify the rounding of an intermediate beyond
    // the rest: pcorrc's x*w (below); 0 for the other methods.
    double condition = 0;
    bool withinLimits = true;
    // effective area
    Real eaStart, eaEnd, eaArea;
    Real least, runnerUp;  // the least and second least S_ij/S, to tell a tie
};

Reference invalidReference() {
    Reference r;
    r.state = MethodState::invalid;
    return r;
}

struct Record {
    MethodInputs inputs;
    std::vector<Station> profile;
};

// M = sqrt(1 + 0.6275*z - 0.003375*z^2) for z <= 50, 0.032*z + 3.3 above.
Real referenceM(const Real& z) {
    if (z <= Real(50)) return sqrt(Real(1) + Real::decimal("0.6275") * z - Real::decimal("0.003375") * z * z);
    return Real::decimal("0.032") * z + Real::decimal("3.3");
}

Reference referenceModified(const Record& rec) {
    const Inputs& in = rec.inputs.in;
    const Real D = in.D, t = in.t, d = in.d, L = in.L;
    const Real S = Real(in.SMYS) + Real(10000);
    const Real z = L * L / (D * t);
    const Real M = referenceM(z);
    const Real k = Real::decimal("0.85");
    const Real numerator = Real(1) - k * d / t;
    const Real denominator = Real(1) - k * (d / t) / M;
    if (t < d || !positive(denominator)) return invalidReference();
    Reference r;
    r.Pf = Real(2) * S * t / D * numerator / denominator;
    r.Psafe = Real(in.F) * r.Pf;
    r.factor = M;
    r.withinLimits = d <= Real::decimal("0.8") * t;
    return r;
}

Reference referenceDnv(const Record& rec) {
    const Inputs& in = rec.inputs.in;
    const Real D = in.D, t = in.t, d = in.d, L = in.L, SMTS = *rec.inputs.SMTS;
    const Real ratio = L / sqrt(D * t);
    const Real Q = sqrt(Real(1) + Real::decimal("0.31") * ratio * ratio);
    const Real numerator = Real(1) - d / t;
    const Real denominator = Real(1) - (d / t) / Q;
    if (negative(numerator) || !positive(denominator)) return invalidReference();
    Reference r;
    r.Pf = Real(2) * t * SMTS * numerator / ((D - t) * denominator);
    r.Psafe = Real(rec.inputs.dnvModelFactor) * Real(in.F) * r.Pf;
    r.factor = Q;
    r.withinLimits = d <= Real::decimal("0.85") * t;
    return r;
}

Reference referencePcorrc(const Record& rec) {
    const Inputs& in = rec.inputs.in;
    const Real D = in.D, t = in.t, d = in.d, L = in.L, SMTS = *rec.inputs.SMTS;
    const Real wall = t - d;
    if (!positive(wall)) return invalidReference();
    const Real x = Real::decimal("0.157") * L / sqrt(D / Real(2) * wall);
    const Real e = exp(-x);
    Reference r;
    r.Pf = Real(2) * t * SMTS / D * (Real(1) - (d / t) * (Real(1) - e));
    r.Psafe = Real(in.F) * r.Pf;
    // Pf is proportional to (t - d) + d*e: a relative error of x becomes x*w
    // times as large in Pf, w = d*e/((t - d) + d*e). Near d = t with x of a
    // few units that is 3 or 4: the equation's own condition, whatever form
    // it is evaluated in.
    r.condition = (x * (d * e / (wall + d * e))).toDouble();
    r.withinLimits = d < t;
    return r;
}

Reference referenceEffectiveArea(const Record& rec) {
    const Inputs& in = rec.inputs.in;
    const Real D = in.D, t = in.t;
    const Real S = Real(in.SMYS) + Real(10000);
    const auto& p = rec.profile;
    for (const Station& s : p)
        if (Real(in.t) < Real(s.depth)) return invalidReference();
    std::optional<Real> least, second;
    std::size_t first = 0, last = 0;
    Real leastM;
    for (std::size_t i = 0; i + 1 < p.size(); ++i) {
        Real area;
        for (std::size_t j = i + 1; j < p.size(); ++j) {
            area = area + (Real(p[j].x) - Real(p[j - 1].x)) * (Real(p[j - 1].depth) + Real(p[j].depth)) / Real(2);
            const Real L = Real(p[j].x) - Real(p[i].x);
            if (!positive(L)) continue;
            const Real M = referenceM(L * L / (D * t));
            const Real a = area / (t * L);
            const Real Sij = (Real(1) - a) / (Real(1) - a / M);  // over S
            // A step (two stations at one position) repeats a sub-length:
            // the runner-up is the least of the other spans.
            const bool sameSpan = least && p[i].x == p[first].x && p[j].x == p[last].x;
            if (!least || Sij < *least) {
                if (!sameSpan) second = least;
                least = Sij;
                first = i;
                last = j;
                leastM = M;
            } else if (!sameSpan && (!second || Sij < *second)) {
                second = Sij;
            }
        }
    }
    Reference r;
    r.Pf = Real(2) * t / D * (S * *least);
    r.Psafe = Real(in.F) * r.Pf;
    r.factor = leastM;
    r.eaStart = p[first].x;
    r.eaEnd = p[last].x;
    Real area;
    for (std::size_t k = first; k < last; ++k)
        area = area + (Real(p[k + 1].x) - Real(p[k].x)) * (Real(p[k].depth) + Real(p[k + 1].depth)) / Real(2);
    r.eaArea = area;
    r.least = *least;
    r.runnerUp = second ? *second : Real(INFINITY);
    double deepest = 0;
    for (const Station& s : p) deepest = std::max(deepest, s.depth);
    r.withinLimits = Real(deepest) <= Real::decimal("0.8") * t;
    return r;
}

// Random records: pipes of 4 to 48 in with walls of 0.1 to 1 in (and at most
// D/8), grades of 35 to 80 ksi with SMTS 1.1 to 1.7 times SMYS, design
// factors 0.4 to 0.8, MAOP 0.3 to 1.2 times the design pressure; depths up to
// the wall (one in ten beyond 0.8t, one in a hundred beyond the wall),
// lengths from 0.01 to 400 in, log-uniform, across both branches of M.
class Records {
public:
    explicit Records(unsigned long seed) : rng_(seed) {}

    Record next(bool withProfile) {
        Record r;
        Inputs& in = r.inputs.in;
        in.D = uniform(4, 48);
        in.t = uniform(0.1, std::min(1.0, in.D / 8));
        in.SMYS = uniform(35000, 80000);
        r.inputs.SMTS = in.SMYS * uniform(1.1, 1.7);
        in.F = uniform(0.4, 0.8);
        in.MAOP = 2 * in.SMYS * in.t * in.F / in.D * uniform(0.3, 1.2);
        const double share = uniform(0, 1);
        in.d = in.t * (share < 0.01 ? uniform(1, 1.2) : share < 0.1 ? uniform(0.8, 1) : uniform(0, 0.8));
        in.L = std::exp(uniform(std::log(0.01), std::log(400)));
        if (withProfile) r.profile = profile(in.L, in.d);
        return r;
    }

private:
    double uniform(double a, double b) { return std::uniform_real_distribution<double>(a, b)(rng_); }

    // 2 to 12 stations over [x0, x0 + L], depths up to d; now and then a step.
    std::vector<Station> profile(double L, double d) {
        const int n = std::uniform_int_distribution<int>(2, 12)(rng_);
        const double x0 = uniform(0, 1000);
        std::vector<double> xs(n);
        for (double& x : xs) x = x0 + uniform(0, L);
        std::sort(xs.begin(), xs.end());
        std::vector<Station> stations;
        for (double x : xs) {
            stations.push_back({x, uniform(0, d)});
            if (uniform(0, 1) < 0.1) stations.push_back({x, uniform(0, d)});
        }
        return stations;
    }

    std::mt19937_64 rng_;
};

struct Tally {
    const char* name;
    long records = 0, computed = 0, invalid = 0, outsideLimits = 0;
    double worstPf = 0, worstPsafe = 0, worstFactor = 0, worstArea = 0, worstEnds = 0, worstCondition = 0;
    long nearVerdict = 0, nearErf = 0, ties = 0;
    long failures = 0;

    void fail(const char* what, const Record& r, const std::string& detail) {
        if (failures++ < 10) {
            const Inputs& in = r.inputs.in;
            std::fprintf(stderr, "%s: %s: MAOP %.17g D %.17g t %.17g SMYS %.17g F %.17g d %.17g L %.17g SMTS %.17g%s\n",
                         name, what, in.MAOP, in.D, in.t, in.SMYS, in.F, in.d, in.L,
                         r.inputs.SMTS.value_or(0), detail.c_str());
        }
    }
};

// Few enough units in the last place that each figure's roundings explain
// them; kUlpsPerCondition more for each unit of a figure's condition.
constexpr double kUlpTolerance = 8;
constexpr double kUlpsPerCondition = 4;

// ERF to three decimals, half away from zero, of the double quotient as the
// batch writes it; of the exact quotient for the reference.
long long erfThousandths(double MAOP, double Psafe) {
    const double erf = MAOP / Psafe;
    return std::llround(static_cast<long double>(erf) * 1000.0L);
}

void compare(Tally& tally, const Record& rec, const MethodResult& got, const Reference& want) {
    ++tally.records;
    if (got.state != want.state) {
        tally.fail("state differs", rec, " got " + std::to_string(static_cast<int>(got.state)) + " " +
                                              std::string(got.reason));
        return;
    }
    if (!got.computed()) {
        ++tally.invalid;
        return;
    }
    ++tally.computed;
    if (!want.withinLimits) ++tally.outsideLimits;
    if (got.withinLimits != want.withinLimits) tally.fail("validity differs", rec, "");

    const double tolerance = kUlpTolerance + kUlpsPerCondition * want.condition;
    tally.worstCondition = std::max(tally.worstCondition, want.condition);
    auto check = [&](const char* what, double x, const Real& ref, double& worst) {
        const double u = ulpsFrom(x, ref);
        worst = std::max(worst, u);
        if (!(u <= tolerance)) {
            char detail[96];
            std::snprintf(detail, sizeof detail, " %s %.17g, %.3g ulps from %.17g", what, x, u, ref.toDouble());
            tally.fail("figure beyond the tolerance", rec, detail);
        }
    };
    check("Pf", got.Pf, want.Pf, tally.worstPf);
    check("Psafe", got.Psafe, want.Psafe, tally.worstPsafe);
    if (got.factor != 0 || !isZero(want.factor)) check("factor", got.factor, want.factor, tally.worstFactor);

    const double MAOP = rec.inputs.in.MAOP;
    // Within the tolerance of the boundary, either side may be right.
    const Real margin = abs(Real(MAOP) - want.Psafe) / want.Psafe;
    if (margin.toDouble() <= 2 * kUlpTolerance * 0x1p-53) ++tally.nearVerdict;
    else if (got.reduce(MAOP) != (want.Psafe < Real(MAOP))) tally.fail("verdict differs", rec, "");

    if (positive(want.Psafe)) {
        Real scaled = Real(MAOP) / want.Psafe * Real(1000);
        Real rounded;
        mpfr_round(rounded.get(), scaled.get());
        const Real fromHalf = abs(abs(scaled - rounded) - Real(0.5));
        if (fromHalf.toDouble() <= 4 * kUlpTolerance * 0x1p-53 * scaled.toDouble()) ++tally.nearErf;
        else if (erfThousandths(MAOP, got.Psafe) != static_cast<long long>(rounded.toDouble()))
            tally.fail("ERF differs", rec, "");
    }

    if (!rec.profile.empty()) {
        check("ea_area", got.eaArea, want.eaArea, tally.worstArea);
        const Real gap = (want.runnerUp - want.least) / want.least;
        if (gap.toDouble() <= 2 * kUlpTolerance * 0x1p-53) {
            ++tally.ties;
        } else {
            check("ea_start", got.eaStart, want.eaStart, tally.worstEnds);
            check("ea_end", got.eaEnd, want.eaEnd, tally.worstEnds);
        }
    }
}

void report(const Tally& t) {
    std::printf("%-15s %8ld records: %8ld computed (%ld outside the limits), %6ld invalid; worst ulps: Pf %.2f, "
                "P_safe %.2f", t.name, t.records, t.computed, t.outsideLimits, t.invalid, t.worstPf, t.worstPsafe);
    if (t.worstFactor > 0) std::printf(", factor %.2f", t.worstFactor);
    if (t.worstArea > 0 || t.worstEnds > 0) std::printf(", ea_area %.2f, ea_start/end %.2f", t.worstArea, t.worstEnds);
    if (t.worstCondition > 0) std::printf(" (condition up to %.2f)", t.worstCondition);
    std::printf("; near a boundary: verdict %ld, ERF %ld", t.nearVerdict, t.nearErf);
    if (t.ties) std::printf(", tied sub-lengths %ld", t.ties);
    std::printf("; disagreements %ld\n", t.failures);
}

int run(long count, unsigned long seed) {
    Tally modified{"modified"}, area{"effective-area"}, dnv{"dnv"}, pcorrc{"pcorrc"};
    Records records(seed);
    for (long k = 0; k < count; ++k) {
        const Record r = records.next(false);
        compare(modified, r, modifiedMethod(r.inputs), referenceModified(r));
        compare(dnv, r, dnvMethod(r.inputs), referenceDnv(r));
        compare(pcorrc, r, pcorrcMethod(r.inputs), referencePcorrc(r));
        const Record p = records.next(true);
        compare(area, p, effectiveAreaMethod(p.inputs, p.profile), referenceEffectiveArea(p));
    }
    std::printf("tolerance %.0f ulps (and %.0f per unit of a figure's condition), seed %lu\n", kUlpTolerance,
                kUlpsPerCondition, seed);
    for (const Tally* t : {&modified, &area, &dnv, &pcorrc}) report(*t);
    const long failures = modified.failures + area.failures + dnv.failures + pcorrc.failures;
    return failures == 0 ? 0 : 1;
}

}  // namespace
}  // namespace pipeval::methods

int main(int argc, char** argv) {
    long records = 20000;
    unsigned long seed = 1;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--records") == 0) records = std::atol(argv[i + 1]);
        else if (std::strcmp(argv[i], "--seed") == 0) seed = std::strtoul(argv[i + 1], nullptr, 10);
        else {
            std::fprintf(stderr, "usage: %s [--records N] [--seed S]\n", argv[0]);
            return 2;
        }
    }
    return pipeval::methods::run(records, seed);
}
