// The engine's assess on many threads at once gives, record for record, what
// it gives on one thread: the figures bit for bit, their texts, the flags and
// the failure. Built with ThreadSanitizer by scripts/test (PIPEVAL_TSAN), where
// a data race in the engine or the number code fails the run.
#include <atomic>
#include <barrier>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "agreement/typed_records.h"
#include "engine/outcome.h"
#include "engine/arithmetic_setup.h"

using namespace pipeval;

namespace {

bool sameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

bool sameFigure(const Figure& a, const Figure& b) { return sameBits(a.value, b.value) && a.text.view() == b.text.view(); }

bool sameOutcome(const Outcome& a, const Outcome& b) {
    return a.depthOver80 == b.depthOver80 && a.depthUnder10 == b.depthUnder10 && sameFigure(a.P, b.P) &&
           sameFigure(a.Psafe, b.Psafe) && sameFigure(a.A, b.A) && sameBits(a.shownA, b.shownA) &&
           a.shortDefect == b.shortDefect && a.safeAtMAOP == b.safeAtMAOP && a.reduce == b.reduce &&
           a.maopAboveP == b.maopAboveP && sameBits(a.dAllow, b.dAllow) && sameFigure(a.depthAllowed, b.depthAllowed) &&
           sameFigure(a.depthAllowedA, b.depthAllowedA) && a.lengthInfinite == b.lengthInfinite &&
           sameBits(a.aAllow, b.aAllow) && sameFigure(a.lengthAllowed, b.lengthAllowed) &&
           sameFigure(a.lengthAllowedA, b.lengthAllowedA) && a.failedAt == b.failedAt &&
           a.failure.step == b.failure.step && a.failure.errorNumber == b.failure.errorNumber;
}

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
                if (!sameOutcome(assess(inputs[i]), alone[i])) ++differing;
            }
        });
    }
    for (std::thread& t : pool) t.join();
    for (const Outcome& o : alone) failed += !o.ok();
    std::printf("%zu records (%zu ending in a run-time error) on %u threads: %zu outcomes differ from one thread's\n",
                inputs.size(), failed.load(), threads, differing.load());
    return differing == 0 ? 0 : 1;
}
