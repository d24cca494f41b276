// A double's free-format text, read back by the number reader: the reader's
// octal powers of ten give the correctly rounded double for nearly every text,
// and never miss it by more than one double.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>

#include "fuzz/round_trip.h"

namespace pipeval {
namespace {

using fuzzing::RoundTrip;
using fuzzing::roundTrip;
using fuzzing::ulpsApart;

struct Tally {
    long trips = 0;
    long differing = 0;
    long long largestUlps = 0;

    void add(double value) {
        const RoundTrip trip = roundTrip(value);
        ++trips;
        if (std::isinf(trip.correctlyRounded)) {
            EXPECT_EQ(trip.reading.outcome, NumberReading::Outcome::overflow) << trip.text;
            return;
        }
        ASSERT_EQ(trip.reading.outcome, NumberReading::Outcome::accepted) << trip.text;
        if (trip.readBack() == trip.correctlyRounded) return;
        ++differing;
        largestUlps = std::max(largestUlps, ulpsApart(trip.readBack(), trip.correctlyRounded));
    }
};

std::uint64_t splitmix(std::uint64_t& state) {
    std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

TEST(NumberRoundTrip, AnyDoubleComesBackWithinOneDouble) {
    Tally tally;
    std::uint64_t state = 1;
    while (tally.trips < 100000) {
        std::uint64_t bits = splitmix(state);
        double value;
        std::memcpy(&value, &bits, sizeof value);
        if (std::isfinite(value)) tally.add(value);
    }
    EXPECT_LE(tally.largestUlps, 1);
    EXPECT_LT(tally.differing, tally.trips / 1000) << tally.differing << " of " << tally.trips;
    std::printf("round trips of any double %ld: %ld differ from the nearest double\n", tally.trips, tally.differing);
}

// Values of everyday size, as typed at the prompts and printed on the result screen.
TEST(NumberRoundTrip, EverydayValuesComeBackWithinOneDouble) {
    Tally tally;
    std::uint64_t state = 2;
    for (int i = 0; i < 100000; ++i) {
        const double mantissa = static_cast<double>(splitmix(state) >> 11) * 0x1p-53;
        const int decade = static_cast<int>(splitmix(state) % 17) - 8;
        tally.add(mantissa * std::pow(10.0, decade));
    }
    EXPECT_LE(tally.largestUlps, 1);
    EXPECT_LT(tally.differing, tally.trips / 1000) << tally.differing << " of " << tally.trips;
    std::printf("round trips of everyday values %ld: %ld differ from the nearest double\n", tally.trips, tally.differing);
}

}  // namespace
}  // namespace pipeval
