#pragma once
// A sort on threads of its own: pieces sorted side by side, then merged in
// pairs, round by round. Its threads' start and end order the work, so
// ThreadSanitizer sees all of it. The order must be total (no two elements
// equal under it): then the result is the one std::sort gives.
#include <algorithm>
#include <cstddef>
#include <iterator>
#include <thread>
#include <vector>

namespace pipeval::compare {

template <typename It, typename Less>
void sortOnThreads(It first, It last, Less less, unsigned jobs) {
    constexpr std::ptrdiff_t kLeast = 1 << 15;  // a piece worth a thread
    const std::ptrdiff_t n = last - first;
    std::ptrdiff_t pieces = std::min<std::ptrdiff_t>(jobs != 0 ? jobs : std::thread::hardware_concurrency(), n / kLeast);
#if defined(PIPEVAL_BATCH_SERIAL)
    pieces = 1;
#endif
    if (pieces <= 1) {
        std::sort(first, last, less);
        return;
    }
    std::vector<It> bounds;
    for (std::ptrdiff_t k = 0; k <= pieces; ++k) bounds.push_back(first + n * k / pieces);
    auto onThreads = [](std::size_t count, auto work) {
        std::vector<std::thread> threads;
        for (std::size_t k = 1; k < count; ++k) threads.emplace_back(work, k);
        work(std::size_t{0});
        for (std::thread& t : threads) t.join();
    };
    onThreads(bounds.size() - 1, [&](std::size_t k) { std::sort(bounds[k], bounds[k + 1], less); });
    while (bounds.size() > 2) {
        // Pieces 2k and 2k + 1 merge into one; an odd last piece stays.
        const std::size_t pairs = (bounds.size() - 1) / 2;
        onThreads(pairs, [&](std::size_t k) { std::inplace_merge(bounds[2 * k], bounds[2 * k + 1], bounds[2 * k + 2], less); });
        std::vector<It> merged;
        for (std::size_t k = 0; k < bounds.size(); k += 2) merged.push_back(bounds[k]);
        if (merged.back() != bounds.back()) merged.push_back(bounds.back());
        bounds = std::move(merged);
    }
}

}  // namespace pipeval::compare
