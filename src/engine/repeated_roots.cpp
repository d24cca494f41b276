#include "engine/repeated_roots.h"

#include <array>
#include <bit>
#include <cstdint>

namespace pipeval {

namespace {

// A direct-mapped table of 2^Bits results: a new result takes its slot.
template <typename Key, int Bits>
class ResultTable {
public:
    template <typename Evaluate>
    Working lookUp(const Key& key, std::uint64_t hash, Evaluate evaluate) {
        Slot& slot = slots_[hash >> (64 - Bits)];
        if (!slot.filled || !(slot.key == key)) slot = {key, evaluate(), true};
        return slot.value;
    }

private:
    struct Slot {
        Key key{};
        Working value = 0.0;
        bool filled = false;
    };
    std::array<Slot, std::size_t{1} << Bits> slots_{};
};

std::uint64_t bitsOf(double x) { return std::bit_cast<std::uint64_t>(x); }
std::uint64_t spread(std::uint64_t bits) { return bits * 0x9E3779B97F4A7C15ULL; }

struct TwoBits {
    std::uint64_t first, second;
    bool operator==(const TwoBits&) const = default;
};

}  // namespace

Working rootOfSquarePlusOne(double x) {
    thread_local ResultTable<std::uint64_t, 12> table;
    const std::uint64_t key = bitsOf(x);
    return table.lookUp(key, spread(key), [x] { return power(power(x, 2) + 1, 0.5); });
}

Working rootOfProduct(double D, double t) {
    thread_local ResultTable<TwoBits, 10> table;
    const TwoBits key{bitsOf(D), bitsOf(t)};
    return table.lookUp(key, spread(key.first ^ spread(key.second)), [D, t] { return power(Working(D) * t, 0.5); });
}

}  // namespace pipeval
