// Micro-benchmarks of the batch's number work on a metric list: the exact
// conversion of a field to inches or of a percentage of the wall to a depth,
// and the shortest text the reader reads back, on the values such a list
// brings (fields of a few digits in mm and their 16- and 17-digit inches).
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "batch/shortest_text.h"
#include "batch/units.h"
#include "numeric/number_reader.h"

namespace {

using namespace pipeval;
using namespace pipeval::batch;

// Fields as a tally gives them: walls to 2 decimals, lengths to 1 (mm).
std::vector<double> fieldsInMm(int places, double lo, double hi) {
    std::mt19937_64 random(1);
    std::uniform_real_distribution<double> u(lo, hi);
    std::vector<double> v(4096);
    for (double& x : v) {
        char text[32];
        std::snprintf(text, sizeof text, "%.*f", places, u(random));
        x = readNumber(text).value;
    }
    return v;
}

void toInches(benchmark::State& state) {
    const auto fields = fieldsInMm(2, 4, 25);
    std::size_t i = 0;
    for (auto _ : state) benchmark::DoNotOptimize(toMethodUnit(fields[i++ % fields.size()], Unit::mm));
}

void percentOfWall(benchmark::State& state) {
    const auto pct = fieldsInMm(1, 1, 90);
    const double wall = toMethodUnit(9.53, Unit::mm);
    std::size_t i = 0;
    for (auto _ : state) benchmark::DoNotOptimize(depthOfPercent(pct[i++ % pct.size()], wall));
}

void shortestOf(benchmark::State& state, bool converted) {
    auto values = fieldsInMm(2, 4, 25);
    if (converted)
        for (double& x : values) x = toMethodUnit(x, Unit::mm);
    std::size_t i = 0;
    for (auto _ : state) benchmark::DoNotOptimize(shortestText(values[i++ % values.size()]));
}

BENCHMARK(toInches);
BENCHMARK(percentOfWall);
BENCHMARK_CAPTURE(shortestOf, field in mm, false);
BENCHMARK_CAPTURE(shortestOf, field in inches, true);

}  // namespace

BENCHMARK_MAIN();
