#include "engine/repeated_roots.h"

#include <array>
#include <bit>
#include <cstdint>
#include <memory>

namespace pipeval {

namespace {

// A direct-mapped table of results: a new result takes the slot of its index.
// A slot keeps the working value and the failure apart, which is all a
// Working holds, so that a table of thousands of them stays small.
template <typename Key, std::size_t Size>
class ResultTable {
public:
    template <typename Evaluate>
    Working lookUp(const Key& key, std::size_t index, Evaluate evaluate) {
        Slot& slot = slots_[index % Size];
        if (!slot.filled || !(slot.key == key)) {
            const Working result = evaluate();
            slot = {key, result.value(), result.fault(), true};
        }
        return slot.fault != 0 ? Working::failure(slot.fault) : Working::exact(slot.value);
    }

private:
    using Value = decltype(Working(0.0).value());
    struct Slot {
        Key key{};
        Value value{};
        int fault = 0;
        bool filled = false;
    };
    std::array<Slot, Size> slots_{};
};

std::uint64_t bitsOf(double x) { return std::bit_cast<std::uint64_t>(x); }
std::size_t spread(std::uint64_t bits) { return static_cast<std::size_t>((bits * 0x9E3779B97F4A7C15ULL) >> 40); }

// The factors are whole thousandths, mostly up to 4: those take a slot each.
constexpr std::size_t kFactorSlots = 4096;
std::size_t factorIndex(double x) {
    if (x >= 0 && x < kFactorSlots / 1000.0) return static_cast<std::size_t>(x * 1000 + 0.5);
    return spread(bitsOf(x));
}

struct TwoBits {
    std::uint64_t first, second;
    bool operator==(const TwoBits&) const = default;
};

}  // namespace

// Each thread's own table, made on its first use: a thread that never
// assesses (the pool has more) carries none.
template <typename Table>
Table& tableOfThisThread() {
    thread_local std::unique_ptr<Table> table;
    if (!table) table = std::make_unique<Table>();
    return *table;
}

Working rootOfSquarePlusOne(double x) {
    auto& table = tableOfThisThread<ResultTable<std::uint64_t, kFactorSlots>>();
    return table.lookUp(bitsOf(x), factorIndex(x), [x] { return power(power(x, 2) + 1, 0.5); });
}

Working rootOfProduct(double D, double t) {
    auto& table = tableOfThisThread<ResultTable<TwoBits, 256>>();
    const TwoBits key{bitsOf(D), bitsOf(t)};
    return table.lookUp(key, spread(key.first ^ (key.second * 0x2545F4914F6CDD1DULL)),
                        [D, t] { return power(Working(D) * t, 0.5); });
}

}  // namespace pipeval
