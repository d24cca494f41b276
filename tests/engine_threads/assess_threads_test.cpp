// The engine's assess on many threads at once gives, record for record, what
// it gives on one thread: the whole Outcome (the figures, their texts, the
// flags and the failure; Outcome's == compares every member). Built with ThreadSanitizer by scripts/test (the tsan preset), where
// a data race in the engine or the number code fails the run.
#include <atomic>
#include <barrier>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "agreement/typed_records.h"
#include "engine/outcome.h"
#include "engine/arithmetic_setup.h"

using namespace pipeval;

namespace {

Inputs inputsOf(const agreement::TypedRecord& r) {
    std::array<double, 7> v = agreement::readValues(r);
    return {v[0], v[1], v[2], v[3], v[4], v[5], v[6]};
}

}  // namespace

int main(int argc, char** argv) {
    const std::size_t count = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 4000;
    const unsigned threads = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 8;
    setUpArithmetic();
    std::vector<Inputs> inputs;
    for (const agreement::TypedRecord& r : agreement::generateRecords(count, 7)) inputs.push_back(inputsOf(r));
    std::vector<Outcome> alone;
    for (const Inputs& in : inputs) alone.push_back(assess(in));

    std::atomic<std::size_t> differing{0}, failed{0};
    std::barrier start(static_cast<std::ptrdiff_t>(threads));
    std::vector<std::thread> pool;
    for (unsigned k = 0; k < threads; ++k) {
        pool.emplace_back([&, k] {
            setUpArithmetic();  // every thread that assesses sets up its own arithmetic
            start.arrive_and_wait();
            // Each thread starts at another place, so that different records run at once.
            for (std::size_t j = 0; j < inputs.size(); ++j) {
                const std::size_t i = (j + k * inputs.size() / threads) % inputs.size();
                if (!(assess(inputs[i]) == alone[i])) ++differing;
            }
        });
    }
    for (std::thread& t : pool) t.join();
    for (const Outcome& o : alone) failed += !o.ok();
    std::printf("%zu records (%zu ending in a run-time error) on %u threads: %zu outcomes differ from one thread's\n",
                inputs.size(), failed.load(), threads, differing.load());
    return differing == 0 ? 0 : 1;
}
