// A double's free-format text, read back by the number reader: the reader's
// octal powers of ten give the correctly rounded double for nearly every text,
// and never miss it by more than one double.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>

#include "fuzz/round_trip.h"
#include "support/random.h"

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

TEST(NumberRoundTrip, AnyDoubleComesBackWithinOneDouble) {
    Tally tally;
    testing_support::Random random(1);
    while (tally.trips < 100000) {
        std::uint64_t bits = random.next();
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
    testing_support::Random random(2);
    for (int i = 0; i < 100000; ++i) {
        const double mantissa = random.unit();
        const int decade = static_cast<int>(random.below(17)) - 8;
        tally.add(mantissa * std::pow(10.0, decade));
    }
    EXPECT_LE(tally.largestUlps, 1);
    EXPECT_LT(tally.differing, tally.trips / 1000) << tally.differing << " of " << tally.trips;
    std::printf("round trips of everyday values %ld: %ld differ from the nearest double\n", tally.trips, tally.differing);
}

}  // namespace
}  // namespace pipeval
