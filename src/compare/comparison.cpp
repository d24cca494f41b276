/*
 * Compares two inspection runs and works out the order in which their records are listed. In
 * compareRuns each step feeds the next: the weld alignment lets old anomalies be placed on the new
 * line, the places feed the matching, the matching feeds the growth model, and each growth feeds a
 * remaining life. outputOrder stands apart, taking plain distances and rows and merging the old
 * records among the new ones.
 */
#include "compare/comparison.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <numeric>
#include <tuple>

#include <thread>

#include "compare/sort_on_threads.h"
#include "engine/arithmetic_setup.h"

namespace pipeval::compare {

void inChunks(std::size_t n, unsigned jobs, const std::function<void(std::size_t, std::size_t)>& range) {
    auto chunk = [&](std::size_t from, std::size_t to) {
        // Done inside the chunk so that it runs on the thread that does the work, the calling one
        // included.
        setUpArithmetic();
        range(from, to);
    };
#if defined(PIPEVAL_BATCH_SERIAL)
    (void)jobs;
    chunk(0, n);
#else
    // Threads of their own that take chunks in turn: their start and end
    // are what orders the work, plainly (ThreadSanitizer sees them too).
    constexpr std::size_t kChunk = 2048;
    // One thread more than the full chunks in n, so small inputs start few: n = 5000 gives at most
    // 5000 / 2048 + 1 = 3. The outer max also covers hardware_concurrency() returning 0.
    const unsigned threads = std::max(1u, std::min(jobs != 0 ? jobs : std::thread::hardware_concurrency(),
                                                   static_cast<unsigned>(n / kChunk + 1)));
    std::atomic<std::size_t> nextChunk{0};
    auto work = [&] {
        // fetch_add hands each start to one thread, so ranges don't overlap; for n = 5000 they are
        // 0-2048, 2048-4096 and 4096-5000. The counter may run past n, which just ends the loop.
        for (std::size_t from; (from = nextChunk.fetch_add(kChunk)) < n;) chunk(from, std::min(n, from + kChunk));
    };
    std::vector<std::thread> workers;
    for (unsigned t = 1; t < threads; ++t) workers.emplace_back(work);
    work();
    for (std::thread& w : workers) w.join();
#endif
}

Comparison compareRuns(const Run& oldRun, const Run& newRun, const CompareOptions& options) {
    Comparison c;
    c.alignment = alignWelds(oldRun.welds, newRun.welds, options.joints);
    const Stretch stretch(c.alignment);
    std::vector<double> placed;
    placed.reserve(oldRun.anomalies.size());
    c.oldPlaces.reserve(oldRun.anomalies.size());
    for (const Anomaly& a : oldRun.anomalies) {
        c.oldPlaces.push_back(stretch.place(a.distance));
        placed.push_back(c.oldPlaces.back().distance);
    }
    c.matching = matchAnomalies(oldRun.anomalies, placed, newRun.anomalies, options.match, options.jobs);

    const GrowthModel model(options.growth, oldRun.anomalies, newRun.anomalies, c.matching);
    const std::size_t n = newRun.anomalies.size();
    // Sized before the threads start: each then writes only its own elements, and nothing
    // reallocates under them.
    c.growth.resize(n);
    c.life.resize(n);
    inChunks(n, options.jobs, [&](std::size_t from, std::size_t to) {
        for (std::size_t i = from; i != to; ++i) {
            c.growth[i] = model.of(static_cast<std::uint32_t>(i));
            c.life[i] = remainingLife(newRun.anomalies[i].inputs, c.growth[i].rate, c.growth[i].lengthRate, options.life);
        }
    });
    c.pairRates = model.pairRates();
    return c;
}

std::vector<OrderedRecord> outputOrder(const std::vector<double>& newRowDistances,
                                       const std::vector<OldRecordPlace>& oldRecords, unsigned jobs) {
    constexpr double kFirst = -std::numeric_limits<double>::infinity();
    const auto nNew = static_cast<std::uint32_t>(newRowDistances.size());
    std::vector<double> key(nNew);
    // Rows without a distance take the last one seen, so no key is NaN and the sort below has a
    // valid order. Distances none, 5, none, 3 give the keys -infinity, 5, 5, 3.
    double carried = kFirst;
    for (std::uint32_t i = 0; i < nNew; ++i) {
        if (!std::isnan(newRowDistances[i])) carried = newRowDistances[i];
        key[i] = carried;
    }
    std::vector<std::uint32_t> byKey(nNew);
    std::iota(byKey.begin(), byKey.end(), 0u);
    sortOnThreads(byKey.begin(), byKey.end(),
                  [&](std::uint32_t a, std::uint32_t b) { return std::tie(key[a], a) < std::tie(key[b], b); }, jobs);

    // Each old record after a new one (-1: before them all), merged ones first.
    struct Attached {
        std::int64_t after;
        int group;
        double place;
        std::uint32_t row;
    };
    std::vector<Attached> attached;
    attached.reserve(oldRecords.size());
    // Old records without a place before any placed one inherit this start, and so come ahead of
    // every new record.
    Attached previous{-1, 1, kFirst, 0};
    for (const OldRecordPlace& r : oldRecords) {
        Attached a = previous;
        if (r.besideRow != kNoIndex) {
            a = {r.besideRow, 0, std::isnan(r.distance) ? kFirst : r.distance, r.row};
        } else if (!std::isnan(r.distance)) {
            // The entry before the upper bound is the last row with the greatest key not above the
            // distance. With the keys -infinity, 5, 5, 3, a record at 5 goes after row 2 and one
            // at 4 after row 3.
            const auto it = std::upper_bound(byKey.begin(), byKey.end(), r.distance,
                                             [&](double v, std::uint32_t i) { return v < key[i]; });
            a = {it == byKey.begin() ? -1 : static_cast<std::int64_t>(*std::prev(it)), 1, r.distance, r.row};
        }
        // A record without a place keeps the previous one's position, group and place, so its row
        // alone decides that it sorts behind.
        a.row = r.row;
        attached.push_back(a);
        previous = a;
    }
    // The rows of the old records differ, so the order is total.
    sortOnThreads(attached.begin(), attached.end(), [](const Attached& a, const Attached& b) {
        return std::tie(a.after, a.group, a.place, a.row) < std::tie(b.after, b.group, b.place, b.row);
    }, jobs);

    std::vector<OrderedRecord> order;
    order.reserve(nNew + oldRecords.size());
    std::size_t next = 0;
    // `attached` is sorted by `after`, so one cursor moving forward serves every new row. Each
    // `after` has to be -1 or a row below nNew to be reached.
    auto oldsAfter = [&](std::int64_t after) {
        for (; next < attached.size() && attached[next].after == after; ++next) order.push_back({true, attached[next].row});
    };
    oldsAfter(-1);
    for (std::uint32_t i = 0; i < nNew; ++i) {
        order.push_back({false, i});
        oldsAfter(i);
    }
    return order;
}

}  // namespace pipeval::compare
