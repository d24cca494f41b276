// The cost of the methods beside the classic one: each method per record
// against the engine's classic assessment of the same records, and the
// effective-area method over profiles of 10 to 1 000 stations against a
// floor doing the least work a sub-length needs (its z, one square root, one
// division), all in the same run. scripts/bench-methods prints the ratios.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "engine/arithmetic_setup.h"
#include "engine/methods/effective_area.h"
#include "engine/methods/evaluate.h"
#include "engine/outcome.h"

namespace {

using namespace pipeval;
using namespace pipeval::methods;

std::vector<MethodInputs> records() {
    std::mt19937_64 rng(1);
    auto uniform = [&](double a, double b) { return std::uniform_real_distribution<double>(a, b)(rng); };
    std::vector<MethodInputs> out(1000);
    for (MethodInputs& m : out) {
        m.in.D = uniform(8, 48);
        m.in.t = uniform(0.2, 0.75);
        m.in.SMYS = uniform(35000, 70000);
        m.in.F = 0.72;
        m.in.MAOP = 2 * m.in.SMYS * m.in.t * m.in.F / m.in.D * uniform(0.5, 1);
        m.in.d = m.in.t * uniform(0.1, 0.8);
        m.in.L = uniform(0.5, 40);
        m.SMTS = m.in.SMYS * 1.3;
    }
    return out;
}

void classicAssess(benchmark::State& state) {
    setUpArithmetic();
    const auto rs = records();
    for (auto _ : state)
        for (const MethodInputs& r : rs) benchmark::DoNotOptimize(assess(r.in));
    state.SetItemsProcessed(state.iterations() * static_cast<long>(rs.size()));
}
BENCHMARK(classicAssess)->Name("record/classic (engine assess)");

void oneMethod(benchmark::State& state, Method m) {
    const auto rs = records();
    for (auto _ : state)
        for (const MethodInputs& r : rs) benchmark::DoNotOptimize(evaluateMethod(m, r));
    state.SetItemsProcessed(state.iterations() * static_cast<long>(rs.size()));
}
BENCHMARK_CAPTURE(oneMethod, modified, Method::modified)->Name("record/modified");
BENCHMARK_CAPTURE(oneMethod, dnv, Method::dnv)->Name("record/dnv");
BENCHMARK_CAPTURE(oneMethod, pcorrc, Method::pcorrc)->Name("record/pcorrc");

void rectangle(benchmark::State& state) {
    const auto rs = records();
    for (auto _ : state)
        for (const MethodInputs& r : rs) benchmark::DoNotOptimize(rectangleMethod(r, r.in.d, r.in.L));
    state.SetItemsProcessed(state.iterations() * static_cast<long>(rs.size()));
}
BENCHMARK(rectangle)->Name("record/effective-area (two stations)");

// A corroded stretch of 100 in: n stations, depths wandering up to 60 % of the wall.
std::vector<Station> profile(std::size_t n) {
    std::mt19937_64 rng(2);
    std::vector<Station> p(n);
    double depth = 0.1;
    for (std::size_t k = 0; k < n; ++k) {
        depth = std::clamp(depth + std::uniform_real_distribution<double>(-0.02, 0.02)(rng), 0.0, 0.225);
        p[k] = {100.0 * static_cast<double>(k) / static_cast<double>(n - 1), depth};
    }
    return p;
}

MethodInputs pipeOfProfile() {
    MethodInputs m;
    m.in = {1000, 24, .375, 52000, .72, 0, 0};
    return m;
}

void effectiveAreaProfile(benchmark::State& state) {
    const auto p = profile(static_cast<std::size_t>(state.range(0)));
    const MethodInputs pipe = pipeOfProfile();
    for (auto _ : state) benchmark::DoNotOptimize(effectiveAreaMethod(pipe, p));
    const auto n = static_cast<long>(p.size());
    state.SetItemsProcessed(state.iterations() * n * (n - 1) / 2);  // sub-lengths
}
BENCHMARK(effectiveAreaProfile)->Name("profile/effective-area")->Arg(10)->Arg(100)->Arg(1000);

// The floor: per sub-length its length, z, one square root and one division.
void subLengthFloor(benchmark::State& state) {
    const auto p = profile(static_cast<std::size_t>(state.range(0)));
    const double Dt = 24 * .375;
    for (auto _ : state) {
        double least = INFINITY;
        for (std::size_t i = 0; i + 1 < p.size(); ++i)
            for (std::size_t j = i + 1; j < p.size(); ++j) {
                const double L = p[j].x - p[i].x;
                least = std::min(least, p[j].depth / std::sqrt(1 + (L * L) / Dt));
            }
        benchmark::DoNotOptimize(least);
    }
    const auto n = static_cast<long>(p.size());
    state.SetItemsProcessed(state.iterations() * n * (n - 1) / 2);
}
BENCHMARK(subLengthFloor)->Name("profile/floor")->Arg(10)->Arg(100)->Arg(1000);

}  // namespace

BENCHMARK_MAIN();
