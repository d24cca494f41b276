// The number reader on any line of 0 to 255 bytes: a value or a refusal, never
// undefined behaviour, and the same answer for the same number written with
// spaces around it or letters in the other case. The first 8 bytes, as a
// double, also go through the free-format text and back.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "console/line_editor.h"
#include "numeric/number_reader.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/round_trip.h"

namespace {

using pipeval::NumberReading;
using Outcome = NumberReading::Outcome;

// Reported when the process ends: how often the reader's octal powers of ten
// gave another double than the correctly rounded one, and by how much at most.
struct RoundTripCounts {
    long long trips = 0;
    long long exact = 0;        // read back as the value itself
    long long differing = 0;    // another double than the text's nearest one
    long long largestUlps = 0;
    ~RoundTripCounts() {
        if (trips > 0)
            std::fprintf(stderr, "round trips %lld: %lld give the value back, %lld differ from the nearest double "
                                 "(at most %lld ulp)\n", trips, exact, differing, largestUlps);
    }
} counts;

bool sameReading(const NumberReading& a, const NumberReading& b) {
    if (a.outcome != b.outcome) return false;
    return std::memcmp(&a.value, &b.value, sizeof a.value) == 0;  // -0 apart from +0
}

std::string otherCase(std::string_view line) {
    std::string out(line);
    for (char& c : out) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        else if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

void checkLine(std::string_view line) {
    const NumberReading reading = pipeval::readNumber(line);
    switch (reading.outcome) {
        case Outcome::accepted:
            FUZZ_CHECK(std::isfinite(reading.value), "line '%.*s'", static_cast<int>(line.size()), line.data());
            break;
        case Outcome::refused:
        case Outcome::overflow:
        case Outcome::typeMismatch:
            FUZZ_CHECK(reading.value == 0.0, "refused line '%.*s' carries a value", static_cast<int>(line.size()),
                       line.data());
            break;
        default:
            FUZZ_CHECK(false, "outcome %d", static_cast<int>(reading.outcome));
    }
    FUZZ_CHECK(sameReading(reading, pipeval::readNumber(otherCase(line))), "case changes '%.*s'",
               static_cast<int>(line.size()), line.data());
    if (line.size() + 2 <= pipeval::kMaxLineLength) {
        const std::string spaced = " " + std::string(line) + " ";
        FUZZ_CHECK(sameReading(reading, pipeval::readNumber(spaced)), "spaces around change '%.*s'",
                   static_cast<int>(line.size()), line.data());
    }
}

void checkRoundTrip(double value) {
    if (!std::isfinite(value)) return;  // never printed: a print item refuses it
    const pipeval::fuzzing::RoundTrip trip = pipeval::fuzzing::roundTrip(value);
    ++counts.trips;
    if (std::isinf(trip.correctlyRounded)) {
        // 16 digits of the largest doubles can round past the overflow threshold.
        FUZZ_CHECK(trip.reading.outcome == Outcome::overflow, "text %s", trip.text.c_str());
        return;
    }
    FUZZ_CHECK(trip.reading.outcome == Outcome::accepted, "text %s refused", trip.text.c_str());
    if (trip.readBack() == value) ++counts.exact;
    if (trip.readBack() != trip.correctlyRounded) {
        ++counts.differing;
        long long apart = pipeval::fuzzing::ulpsApart(trip.readBack(), trip.correctlyRounded);
        if (apart > counts.largestUlps) counts.largestUlps = apart;
        FUZZ_CHECK(apart <= 1, "text %s reads as %a, nearest %a", trip.text.c_str(), trip.readBack(),
                   trip.correctlyRounded);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::size_t length = size < pipeval::kMaxLineLength ? size : pipeval::kMaxLineLength;
    checkLine(std::string_view(reinterpret_cast<const char*>(data), length));
    if (size >= sizeof(double)) {
        double value;
        std::memcpy(&value, data, sizeof value);
        checkRoundTrip(value);
    }
    return 0;
}
